/*
 * Joins the overlay's lines into one text image, cached by its content, and paints it over a
 * translucent box sized to fit. The installer offers this painter to the engine and leaves one
 * that is already set in place.
 */
#include "ui/debug_overlay_painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/debug_overlay.h"
#include "ui/camera.h"
#include "ui/text_engine.h"

namespace ui {
namespace {
constexpr float kTextUnits = 22;  // layout units, so the overlay reads the same at any size
constexpr float kMarginPx = 6;

uint64_t Fnv1a(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}
}  // namespace

void PaintDebugOverlay(engine::RenderDevice& device, std::span<const std::string> lines) {
    if (lines.empty() || !TextEngine::Get().Available()) return;
    // A view 2560 device pixels high has 2 pixels per layout unit, so 22 units give 44; the floor
    // of 10 keeps the text from shrinking further in small windows.
    const int px =
        std::max(10, static_cast<int>(std::lround(kTextUnits * Camera::PixelsPerUnit())));
    // Size and text both go into the key, so a resized window or a changed line asks for another
    // image.
    std::string key = "debug-overlay|" + std::to_string(px);
    for (const std::string& line : lines) (key += '\n') += line;
    const TextImage img = TextCache::Get(device, Fnv1a(key), key, [&] {
        std::vector<TextLine> text(lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            text[i].runs.push_back({lines[i], engine::Color::White()});
        TextRequest req;
        req.lines = &text;
        req.pixel_size = px;
        req.alignment = 0;
        return TextEngine::Get().Render(device, req);
    });
    if (!img.texture) return;
    const float w = static_cast<float>(img.width), h = static_cast<float>(img.height);
    device.FillRect({0, 0, w + 2 * kMarginPx, h + 2 * kMarginPx}, {0, 0, 0, 0.6f});
    engine::Quad quad;
    quad.dst = {kMarginPx, kMarginPx, w, h};
    device.Draw(img.texture, quad);
}

void InstallDebugOverlayPainter() {
    if (!engine::DebugOverlay::HasPainter()) engine::DebugOverlay::SetPainter(&PaintDebugOverlay);
}

}  // namespace ui
