#pragma once
// Sprites by name from the built atlases (<assets>/atlas/index.json). The index is read
// on first use (headless too: sizes and frame lists need it); the pictures are loaded
// into the drawing device only when something is drawn.
#include <string>
#include <string_view>
#include <vector>

#include "engine/render.h"

namespace ui {

struct SpriteInfo {
    int atlas = 0;
    int x = 0, y = 0, w = 0, h = 0;  // atlas pixels
    float pivot_x = 0.5f, pivot_y = 0.5f;
    int border[4] = {0, 0, 0, 0};  // left, top, right, bottom (atlas pixels)
    float scale = 1.0f;            // atlas pixels per layout unit
};

class Atlas {
public:
    // nullptr when the name is unknown.
    static const SpriteInfo* Find(std::string_view name);
    // Names prefix + number, ordered by the number ("char_3_fly_0", "char_3_fly_1", ...).
    static std::vector<std::string> Frames(std::string_view prefix);
    // The device texture of an atlas; loads it on first use on this device.
    static engine::TextureId TextureOf(engine::RenderDevice& device, int atlas);
    // Forgets everything (tests that switch assets folders).
    static void Reset();
    // Forgets the device textures only (the device is going away).
    static void ForgetTextures();
};

}  // namespace ui
