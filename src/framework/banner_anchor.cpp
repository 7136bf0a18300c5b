/*
 * Turns the banner's height in pixels into a vertical anchor offset in layout units. Awake finds
 * the anchor and settles the ratio; Apply then recomputes the offset on enabling and on each
 * physics step, but writes it only when it differs enough from the present one.
 */
#include "framework/banner_anchor.h"

#include <cmath>

#include "engine/object.h"
#include "framework/zelm_defines.h"
#include "ui/anchor.h"
#include "ui/camera.h"

namespace {

float UnitsPerPixel() {
    const float ppu = ui::Camera::PixelsPerUnit();
    return ppu > 0 ? 1.0f / ppu : 1.0f;
}

}  // namespace

void SetAnchorPixelOffset(ui::Anchor* anchor, engine::Vec2 pixels) {
    if (!anchor) return;
    const float k = UnitsPerPixel();
    // Every edge moves by the same amount: the anchored widget shifts, its size stays.
    const int dx = static_cast<int>(std::lround(pixels.x * k));
    const int dy = static_cast<int>(std::lround(pixels.y * k));
    anchor->left = anchor->right = dx;
    anchor->bottom = anchor->top = dy;
}

engine::Vec2 AnchorPixelOffset(const ui::Anchor* anchor) {
    if (!anchor) return {};
    const float k = UnitsPerPixel();
    // Left and bottom are enough, because SetAnchorPixelOffset gives opposite edges the same
    // value.
    return {static_cast<float>(anchor->left) / k, static_cast<float>(anchor->bottom) / k};
}

void BannerAnchor::Awake() {
    if (!anchor) anchor = gameObject()->GetComponent<ui::Anchor>();
    if (isScreenRatio) {
        const engine::Vec2 view = ui::Camera::ViewSize();
        // Changes the ratio in place, so it must happen once: a 1080 by 1920 view turns 1 into
        // 0.5625.
        if (view.y > 0) ratio *= view.x / view.y;
    }
}

void BannerAnchor::Apply() {
    const float h =
        static_cast<float>(isBannerTop ? -ZelmDefines::banner_height : ZelmDefines::banner_height);
    posY = ratio * h;
    pos.y = posY;
    if (!anchor) return;
    const engine::Vec2 now = AnchorPixelOffset(anchor);
    const float dx = now.x - pos.x, dy = now.y - pos.y;
    // Offsets are whole layout units, so compare at that grain to avoid rewriting every step.
    const float grain = 1.0f / UnitsPerPixel();
    // Squared form of "less than half a layout unit": at 2 pixels per unit, a difference under 1
    // pixel is left alone.
    if (dx * dx + dy * dy < grain * grain * 0.25f) return;
    SetAnchorPixelOffset(anchor, pos);
    anchor->SetEnabled(true);
}
