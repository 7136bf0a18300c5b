#pragma once
// What a widget draws through: the device, the camera's mapping from world units to
// device pixels, the current clip and a few counters for the frame-cost figures.
#include "engine/math.h"
#include "engine/render.h"

namespace ui {

class Camera;

class DrawContext {
public:
    DrawContext(engine::RenderDevice& device, const Camera& camera);
    engine::RenderDevice& device;
    float ppu;                 // device pixels per layout unit
    engine::Vec2 view_center;  // world position of the view's centre
    engine::Vec2 screen;       // device pixels

    // World rect (y up) to a device-pixel rect (y down).
    engine::Rect ToScreen(const engine::Rect& world) const;
    engine::Vec2 ToScreen(engine::Vec2 world) const;
    // Draws unless the quad is entirely outside the view or the current clip.
    void Draw(engine::TextureId texture, const engine::Quad& quad);
    // Clip in device pixels; nullptr: none.
    void SetClip(const engine::Rect* pixels);
    const engine::Rect* Clip() const { return has_clip_ ? &clip_ : nullptr; }

    int draws = 0, texture_switches = 0;

private:
    engine::TextureId last_texture_ = 0;
    engine::Rect clip_{};
    bool has_clip_ = false;
};

}  // namespace ui
