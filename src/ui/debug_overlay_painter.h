#pragma once
// Draws the engine's debug overlay lines with the toolkit's text engine: white text on a dark
// box in the top-left corner. Cameras install it when the first one is made.
#include <span>
#include <string>

#include "engine/render.h"

namespace ui {

void PaintDebugOverlay(engine::RenderDevice& device, std::span<const std::string> lines);
// Sets PaintDebugOverlay as the engine's overlay painter unless one is set already.
void InstallDebugOverlayPainter();

}  // namespace ui
