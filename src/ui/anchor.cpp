/*
 * Places an object by a camera's view, every frame or just once. LateUpdate calls Apply, which
 * either resizes a widget between the view's edges or puts the object at one point of the view
 * plus an offset. Both ways end in MoveTo, which skips moves too small to matter.
 */
#include "ui/anchor.h"

#include <cmath>

#include "engine/object.h"
#include "ui/camera.h"
#include "ui/widget.h"

namespace ui {

namespace {
engine::Vec2 SideFraction(Anchor::Side s) {
    switch (s) {
        case Anchor::Side::Center:
            return {0.5f, 0.5f};
        case Anchor::Side::Top:
            return {0.5f, 1};
        case Anchor::Side::Bottom:
            return {0.5f, 0};
        case Anchor::Side::Left:
            return {0, 0.5f};
        case Anchor::Side::Right:
            return {1, 0.5f};
        case Anchor::Side::TopLeft:
            return {0, 1};
        case Anchor::Side::TopRight:
            return {1, 1};
        case Anchor::Side::BottomLeft:
            return {0, 0};
        case Anchor::Side::BottomRight:
            return {1, 0};
    }
    return {0.5f, 0.5f};
}
// Anchors run every frame: leave a settled object alone (setting a world position costs).
void MoveTo(engine::GameObject& o, engine::Vec3 world) {
    // Only x and y are compared; Apply passes the object's own z back, so nothing is lost.
    engine::Vec3 now = o.position();
    if (std::abs(now.x - world.x) > 1e-4f || std::abs(now.y - world.y) > 1e-4f)
        o.SetPosition(world);
}

}  // namespace

// Not applied here: callers set the edges and offsets after adding the component; the
// first LateUpdate (before anything is drawn) or UpdateAnchor() places it.
void Anchor::OnEnable() {
    // Enabling again lets a runOnlyOnce anchor place itself once more.
    done_ = false;
}

void Anchor::LateUpdate() {
    if (runOnlyOnce && done_) return;
    Apply();
}

void Anchor::Apply() {
    Camera* cam = target ? target : Camera::Main();
    // done_ is still false here, so a runOnlyOnce anchor without a camera tries again next frame.
    if (!cam || !gameObject()) return;
    done_ = true;
    engine::Rect v = cam->ViewRect();
    engine::GameObject& o = *gameObject();
    engine::Vec3 pos = o.position();
    Widget* w = o.GetComponent<Widget>();
    if (stretch && w) {
        engine::Rect cur = w->WorldRect();
        // Edges that are not anchored keep their present world position. With a view from x -360,
        // 720 wide, left -10 and right 10 give l = -370 and r = 370.
        float l = anchorLeft ? v.x + left : cur.x;
        float r = anchorRight ? v.x + v.w + right : cur.x + cur.w;
        float b = anchorBottom ? v.y + bottom : cur.y;
        float t = anchorTop ? v.y + v.h + top : cur.y + cur.h;
        engine::Vec3 s = o.lossyScale();
        // Width and height are in local units, so the world size is divided by the scale: 740 at
        // scale 2 becomes 370. The absolute value keeps a mirrored object's size positive, and a
        // scale near zero counts as 1 to avoid dividing by it.
        float sx = std::abs(s.x) > 1e-6f ? std::abs(s.x) : 1,
              sy = std::abs(s.y) > 1e-6f ? std::abs(s.y) : 1;
        w->width = static_cast<int>(std::lround((r - l) / sx));
        w->height = static_cast<int>(std::lround((t - b) / sy));
        engine::Vec2 f = PivotFraction(w->pivot);
        // The object's position is its pivot, so it goes to the pivot's place in the new
        // rectangle: fraction 0.5 gives -370 + 0.5 * 740 = 0.
        MoveTo(o, {l + f.x * (r - l), b + f.y * (t - b), pos.z});
        return;
    }
    engine::Vec2 f = SideFraction(side);
    MoveTo(o, {v.x + v.w * f.x + pixelOffset.x, v.y + v.h * f.y + pixelOffset.y, pos.z});
}

}  // namespace ui
