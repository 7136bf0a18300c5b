#pragma once
// A panel groups widgets: a depth for the whole group, an alpha, and optional clipping
// (scroll views clip to their panel).
#include <cstdint>

#include "engine/component.h"
#include "engine/math.h"

namespace ui {

class Panel : public engine::Component {
public:
    Panel();
    int depth = 0;
    float alpha = 1.0f;
    bool clipping = false;
    engine::Vec2 clip_size{720, 1280};  // layout units, centred on the panel plus clip_offset
    engine::Vec2 clip_offset{0, 0};
    float FinalAlpha() const;  // times parent panels
    bool WantsUpdate() const override { return false; }

    // The clip area in world units (its own only, not the parents').
    engine::Rect ClipRect() const;
    // The visible area: the clip area cut by every clipping parent; false when nothing clips.
    bool VisibleRect(engine::Rect& out) const;
    Panel* ParentPanel() const;
    uint64_t creationOrder() const { return seq_; }

private:
    uint64_t seq_;
};

}  // namespace ui
