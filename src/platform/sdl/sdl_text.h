#pragma once
// Label text through SDL2_ttf: a font that covers Latin and Hangul, found through
// fontconfig (Nanum Gothic when installed, else DejaVu Sans for Latin), measured and
// rendered into textures of the drawing device. Nothing opens until text is measured
// or drawn, so runs that draw nothing pay nothing.
#include <memory>

#include "ui/text_engine.h"

namespace platform {

std::unique_ptr<ui::TextEngine> MakeSdlTextEngine();

}  // namespace platform
