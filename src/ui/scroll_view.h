#pragma once
// A dragged view over content larger than its panel's clip. The scroll view sits on the
// clipping Panel's object and scrolls by moving that object while shifting the clip the
// other way, so the visible window stays put and the children slide under it.
//
// Per frame (real time, so a paused game still scrolls its lists):
//   | state                    | what moves                                           |
//   |--------------------------|------------------------------------------------------|
//   | pressed and dragged      | follows the pointer; half as far beyond the bounds;  |
//   |                          | its speed is measured per second, not per event      |
//   | released, momentum left  | glides and slows down; springs back inside bounds    |
//   | springing (SpringTo)     | eases to the target; onFinished of the spring there  |
//   | still                    | onStoppedMoving once                                 |
//
// The mouse wheel over a view (the view, or anything in it, takes the pointer there) scrolls
// it kWheelStep per notch, or one child per notch when a CenterOnChild picks the child.
// Deltas are world units (what the pointer moves); the view may sit under a scaled parent.
#include <functional>
#include <optional>

#include "engine/component.h"
#include "engine/math.h"

namespace ui {

class Panel;
class CenterOnChild;

class ScrollView : public engine::Component {
public:
    enum class Movement { Horizontal, Vertical, Unrestricted };
    enum class DragEffect { None, Momentum, MomentumAndSpring };
    Movement movement = Movement::Horizontal;
    DragEffect dragEffect = DragEffect::MomentumAndSpring;
    bool restrictWithinPanel = true;
    bool disableDragIfFits = false;
    float momentumDamping = 6.0f;  // per second; higher stops sooner

    std::function<void()> onDragStarted, onDragFinished, onMomentumMove, onStoppedMoving;
    // Content bounds in the scroll view's local units; when empty, the widgets below it.
    std::optional<engine::Rect> contentBounds;
    CenterOnChild* centerOnChild = nullptr;  // recentres when a drag ends

    Panel* panel() const;
    engine::Vec3 currentMomentum() const { return momentum_; }
    bool isDragging() const { return dragging_; }
    bool isMoving() const;

    // Content bounds in world units.
    engine::Rect Bounds() const;
    void MoveRelative(engine::Vec3 delta);  // moves the content by delta
    void MoveAbsolute(engine::Vec3 delta) { MoveRelative(delta); }
    void StopMomentum() { momentum_ = {}; }
    void DisableSpring() { spring_.reset(); }
    // Puts the content's top-left corner at the clip's top-left corner.
    void ResetPosition();
    // Moves the content back inside the clip (instantly, or by a spring).
    bool RestrictWithinBounds(bool instant);
    // Eases the scroll view's local position to target.
    void SpringTo(engine::Vec3 local_target, float strength = 8.0f,
                  std::function<void()> onFinished = {});
    bool isSpringing() const { return spring_.has_value(); }

    // Pointer input (also forwarded by DragScrollView from the content's colliders).
    void Press(bool pressed);
    void Drag(engine::Vec2 delta);
    // Wheel notches (positive: up, towards the start); LateUpdate feeds the pointer's.
    void Wheel(float steps);
    static constexpr float kWheelStep = 120.0f;
    // The scroll view that a wheel over this object turns, if any.
    static ScrollView* WheelTarget(engine::GameObject* hit);

    void OnPress(bool pressed) override { Press(pressed); }
    void OnDrag(engine::Vec2 delta) override { Drag(delta); }
    void LateUpdate() override;

private:
    engine::Vec3 ConstrainOffset() const;  // how far the content must move to be inside
    engine::Vec3 Axes(engine::Vec3 v) const;
    engine::Vec3 ParentScale() const;  // world units per local unit of the position
    bool Fits() const;
    bool pressed_ = false;
    bool dragging_ = false;
    bool moving_reported_ = true;
    void TrackDragSpeed(float dt);
    // A released drag glides on with this share of the finger's speed: one cell swiped
    // lands on the next entry, a flick carries further.
    static constexpr float kReleaseCarry = 0.5f;
    static constexpr float kDragSpeedSmoothing = 0.05f;  // seconds
    engine::Vec3 momentum_{};                            // units per second
    engine::Vec3 drag_speed_{};  // of the pointer while pressed, units per second
    engine::Vec3 frame_drag_{};  // dragged since the speed was last measured
    struct Spring {
        engine::Vec3 target;
        float strength;
        std::function<void()> onFinished;
    };
    std::optional<Spring> spring_;
};

// On colliders inside a scroll view: their drags scroll it (and presses stop it).
class DragScrollView : public engine::Component {
public:
    ScrollView* scrollView = nullptr;  // default: the nearest in the parents
    void OnPress(bool pressed) override;
    void OnDrag(engine::Vec2 delta) override;
    bool WantsUpdate() const override { return false; }
    ScrollView* Target();  // the scroll view it drives, while that is active
};

// Snaps a scroll view so one child of this object sits at the centre of the clip, when a
// drag ends (or on CenterOn). onCenter tells which child; onFinished fires when it is there.
class CenterOnChild : public engine::Component {
public:
    float springStrength = 8.0f;
    std::function<void(engine::GameObject* centered)> onCenter;
    std::function<void()> onFinished;

    engine::GameObject* centeredObject() const {
        return centered_watch_.Alive() ? centered_ : nullptr;
    }
    void Recenter();                           // the child nearest the centre (momentum included)
    void CenterOn(engine::GameObject* child);  // that child
    // The child `by` places after (negative: before) the centred one, along the scroll.
    void Step(int by);

    void OnEnable() override;
    void LateUpdate() override;

private:
    ScrollView* FindScrollView();
    ScrollView* scroll_view_ = nullptr;
    engine::GameObject* centered_ = nullptr;
    engine::LifetimeWatch centered_watch_;
    bool pending_recenter_ = false;
};

}  // namespace ui
