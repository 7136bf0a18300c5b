#pragma once
// Keeps a widget glued to the edges of a camera's view, with pixel offsets (NGUI-style
// "anchor to the camera's object with offsets"): each edge follows the view's edge.
// Offsets are layout units: an edge sits at the view's edge plus its offset, so
// left -10 / right 10 reach 10 units beyond both sides.
#include "engine/component.h"
#include "engine/math.h"

namespace ui {

class Camera;

class Anchor : public engine::Component {
public:
    Camera* target = nullptr;  // default: Camera::Main()
    bool stretch = true;       // all four edges; false: keep size, follow side
    int left = 0, bottom = 0, right = 0,
        top = 0;  // offsets in layout units (right/top outward positive)
    enum class Side {
        Center,
        Top,
        Bottom,
        Left,
        Right,
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight
    };
    Side side = Side::Center;  // when not stretching
    // When stretching: which edges follow the view (the others stay where they are).
    bool anchorLeft = true, anchorBottom = true, anchorRight = true, anchorTop = true;
    // When not stretching: the object sits at the side's point plus this offset.
    engine::Vec2 pixelOffset{0, 0};
    bool runOnlyOnce = false;  // apply once, then stop following
    void LateUpdate() override;
    void OnEnable() override;
    void Apply();
    void UpdateAnchor() { Apply(); }

private:
    bool done_ = false;
};

}  // namespace ui
