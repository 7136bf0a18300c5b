#pragma once
// Widgets: anything drawn in a camera's view. Positions are the object's transform in
// layout units (y up; the view is 1280 units high). Draw order: camera depth, then the
// nearest Panel's depth, then widget depth, then creation order.
// Subclasses that override OnEnable/OnDisable must call the Widget versions: they keep
// the widget in the draw list.
#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/math.h"

namespace ui {

enum class Pivot { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };
// Where the pivot sits inside a box: (0, 0) lower-left, (1, 1) upper-right.
engine::Vec2 PivotFraction(Pivot pivot);

class Panel;

class Widget : public engine::Component {
public:
    Widget();
    int depth = 0;
    int width = 100, height = 100;  // layout units before the object's scale
    Pivot pivot = Pivot::Center;
    engine::Color color = engine::Color::White();  // tint; color.a multiplies alpha
    float alpha = 1.0f;

    void SetDimensions(int w, int h) {
        width = w;
        height = h;
    }
    // Own alpha times every parent panel's and widget-group's alpha.
    float FinalAlpha() const;
    // Corners of the widget in world units (lower-left x, y, w, h).
    engine::Rect WorldRect() const;
    // The same box relative to the object's own position, before its scale.
    engine::Rect LocalRect() const;
    Panel* OwnerPanel() const;
    bool WantsUpdate() const override { return false; }

    void OnEnable() override;
    void OnDisable() override;

    // Draws in device pixels; cameras call it in draw order.
    virtual void Draw(class DrawContext& ctx) { (void)ctx; }

    uint64_t creationOrder() const { return seq_; }

private:
    uint64_t seq_;
};

}  // namespace ui
