#pragma once
// Label text through SDL2_ttf: a font that covers Latin and Hangul, found through
// fontconfig (Nanum Gothic when installed, else DejaVu Sans for Latin), measured and
// rendered into textures of the drawing device. Nothing opens until text is measured
// or drawn, so runs that draw nothing pay nothing.
// A font file that opens but draws nothing (a truncated download, a damaged disk) is logged
// and the next font is tried.
#include <memory>
#include <string>
#include <vector>

#include "ui/text_engine.h"

namespace platform {

std::unique_ptr<ui::TextEngine> MakeSdlTextEngine();
// The same with the font files to try, in order, instead of asking fontconfig.
std::unique_ptr<ui::TextEngine> MakeSdlTextEngine(const std::vector<std::string>& font_files);

}  // namespace platform
