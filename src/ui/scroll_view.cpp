/*
 * Turns drags, wheel steps and springs into moves of the scroll view's object, which go through
 * MoveRelative so the clip stays in place. Drag collects frame_drag_, and TrackDragSpeed turns it
 * into momentum_ while the press lasts. LateUpdate then serves one state per frame, in the order
 * press, spring, momentum, rest. DragScrollView forwards pointer events from objects inside the
 * view, and CenterOnChild picks a child and hands its target to SpringTo.
 */
#include "ui/scroll_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/input.h"
#include "engine/object.h"
#include "engine/time.h"
#include "ui/camera.h"
#include "ui/panel.h"
#include "ui/widget.h"

namespace ui {

namespace {
constexpr float kStillSpeed = 2.0f;  // units per second below which momentum stops

float Len(engine::Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

engine::Rect Union(const engine::Rect& a, const engine::Rect& b) {
    float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    float x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

// An inactive object hides its whole subtree, while skip_own leaves out just that object's own
// widget. The first rectangle replaces out instead of joining it, so the caller's starting value
// doesn't stretch the result; with no widget found, that value stays.
void WidgetBounds(const engine::GameObject* o, const engine::GameObject* skip_own, bool& any,
                  engine::Rect& out) {
    if (!o->activeSelf()) return;
    if (o != skip_own)
        if (auto* w = o->GetComponent<Widget>(); w && w->Enabled()) {
            engine::Rect r = w->WorldRect();
            out = any ? Union(out, r) : r;
            any = true;
        }
    for (auto& ch : o->children()) WidgetBounds(ch.get(), skip_own, any, out);
}
}  // namespace

Panel* ScrollView::panel() const {
    return gameObject() ? gameObject()->GetComponent<Panel>() : nullptr;
}

engine::Vec3 ScrollView::Axes(engine::Vec3 v) const {
    if (movement == Movement::Horizontal) return {v.x, 0, 0};
    if (movement == Movement::Vertical) return {0, v.y, 0};
    return {v.x, v.y, 0};
}

// Scales near zero read as 1 so callers can divide by the result.
engine::Vec3 ScrollView::ParentScale() const {
    const engine::GameObject* parent = gameObject()->parent();
    engine::Vec3 s = parent ? parent->lossyScale() : engine::Vec3{1, 1, 1};
    return {std::abs(s.x) > 1e-6f ? s.x : 1, std::abs(s.y) > 1e-6f ? s.y : 1, 1};
}

engine::Rect ScrollView::Bounds() const {
    engine::Vec3 p = gameObject()->position();
    if (contentBounds) {
        const engine::Vec3 s = gameObject()->lossyScale();
        return {contentBounds->x * s.x + p.x, contentBounds->y * s.y + p.y,
                contentBounds->w * std::abs(s.x), contentBounds->h * std::abs(s.y)};
    }
    bool any = false;
    engine::Rect r{p.x, p.y, 0, 0};
    WidgetBounds(gameObject(), gameObject(), any, r);
    return r;
}

bool ScrollView::isMoving() const {
    return pressed_ || spring_.has_value() || Len(momentum_) > kStillSpeed;
}

// The position is in the parent's units and the clip offset in the object's own, hence two
// divisors. Under a parent scaled 0.5, with an own scale of 1, a delta of 10 adds 20 to the
// position and takes 20 from the offset, so ClipRect returns the same area as before.
void ScrollView::MoveRelative(engine::Vec3 delta) {
    engine::GameObject& o = *gameObject();
    const engine::Vec3 ps = ParentScale();
    o.SetLocalPosition(o.localPosition() + engine::Vec3{delta.x / ps.x, delta.y / ps.y, delta.z});
    if (Panel* p = panel()) {
        engine::Vec3 s = o.lossyScale();
        p->clip_offset =
            p->clip_offset - engine::Vec2{delta.x / (s.x ? s.x : 1), delta.y / (s.y ? s.y : 1)};
    }
}

engine::Vec3 ScrollView::ConstrainOffset() const {
    Panel* p = panel();
    if (!p) return {};
    engine::Rect clip = p->ClipRect();
    engine::Rect b = Bounds();
    // With a clip of 0..100, content 300 long starting at 20 needs -20, and starting at -250 it
    // ends at 50 and needs +50. Content 40 long fits, so it goes to 0 on x but to 60 on y, where
    // the top is the start.
    auto axis = [](float lo, float size, float clip_lo, float clip_size, bool from_top) {
        if (size <= clip_size) {
            // Fits: rests at the start edge (left, or top).
            return from_top ? (clip_lo + clip_size) - (lo + size) : clip_lo - lo;
        }
        if (lo > clip_lo) return clip_lo - lo;
        if (lo + size < clip_lo + clip_size) return (clip_lo + clip_size) - (lo + size);
        return 0.0f;
    };
    engine::Vec3 d{axis(b.x, b.w, clip.x, clip.w, false), axis(b.y, b.h, clip.y, clip.h, true), 0};
    return Axes(d);
}

// Returns true when a correction was made or a spring started; less than 0.01 units counts as
// inside.
bool ScrollView::RestrictWithinBounds(bool instant) {
    engine::Vec3 d = ConstrainOffset();
    if (Len(d) < 0.01f) return false;
    if (instant) {
        MoveRelative(d);
        momentum_ = {};
    } else {
        // The offset is in world units but a spring target is a local position.
        const engine::Vec3 ps = ParentScale();
        SpringTo(gameObject()->localPosition() + engine::Vec3{d.x / ps.x, d.y / ps.y, 0}, 13.0f);
    }
    return true;
}

void ScrollView::ResetPosition() {
    Panel* p = panel();
    momentum_ = {};
    spring_.reset();
    if (!p) return;
    engine::Rect clip = p->ClipRect();
    engine::Rect b = Bounds();
    MoveRelative(Axes({clip.x - b.x, (clip.y + clip.h) - (b.y + b.h), 0}));
}

// Replaces any running spring, whose onFinished is then never called. Clearing moving_reported_
// lets onStoppedMoving fire again after the move.
void ScrollView::SpringTo(engine::Vec3 target, float strength, std::function<void()> onFinished) {
    momentum_ = {};
    spring_ = Spring{target, strength, std::move(onFinished)};
    moving_reported_ = false;
}

void ScrollView::Press(bool pressed) {
    if (pressed) {
        pressed_ = true;
        dragging_ = false;
        // Touching the view stops a glide or spring at once, and a spring stopped this way doesn't
        // call its onFinished.
        momentum_ = drag_speed_ = frame_drag_ = {};
        spring_.reset();
        return;
    }
    bool was_dragging = dragging_;
    // Must come before Recenter, which reads the momentum to predict where the content will stop.
    if (was_dragging) TrackDragSpeed(engine::Time::UnscaledDeltaTime());  // this frame's moves
    pressed_ = false;
    dragging_ = false;
    if (dragEffect == DragEffect::None) momentum_ = {};
    if (was_dragging) {
        if (onDragFinished) onDragFinished();
        // Centring takes precedence over the bounds. MomentumAndSpring isn't corrected here,
        // because LateUpdate springs it back.
        if (centerOnChild && centerOnChild->IsActiveAndEnabled()) {
            centerOnChild->Recenter();
        } else if (restrictWithinPanel && dragEffect != DragEffect::MomentumAndSpring) {
            RestrictWithinBounds(true);
        }
    }
    moving_reported_ = false;
}

// Only axes the view can scroll are compared, so an Unrestricted view has to fit on both.
bool ScrollView::Fits() const {
    Panel* p = panel();
    if (!p) return false;
    engine::Rect b = Bounds();
    engine::Rect clip = p->ClipRect();
    return (movement != Movement::Vertical ? b.w <= clip.w : true) &&
           (movement != Movement::Horizontal ? b.h <= clip.h : true);
}

void ScrollView::Drag(engine::Vec2 delta) {
    if (!pressed_) Press(true);  // a drag without a press (a scripted one) still scrolls
    if (disableDragIfFits && Fits()) return;
    // onDragStarted waits for the first real drag, so a plain tap doesn't raise it.
    if (!dragging_) {
        dragging_ = true;
        if (onDragStarted) onDragStarted();
    }
    engine::Vec3 d = Axes({delta.x, delta.y, 0});
    // Beyond the edge the content follows only half as far: it feels elastic.
    if (restrictWithinPanel) {
        // The offset points back inside, so a drag with the opposite sign leads further out.
        // Content pulled 20 too far right gives c.x = -20: a drag of +10 moves it 5, while -10
        // moves it the full 10.
        engine::Vec3 c = ConstrainOffset();
        if ((c.x > 0 && d.x < 0) || (c.x < 0 && d.x > 0)) d.x *= 0.5f;
        if ((c.y > 0 && d.y < 0) || (c.y < 0 && d.y > 0)) d.y *= 0.5f;
    }
    MoveRelative(d);
    // Measured per frame, not per event: how often the pointer reports must not matter.
    if (dragEffect != DragEffect::None) frame_drag_ = frame_drag_ + d;
}

void ScrollView::TrackDragSpeed(float dt) {
    // Without elapsed time frame_drag_ is kept, so its distance counts in the next measurement.
    if (dt <= 0) return;
    const engine::Vec3 v = frame_drag_ * (1.0f / dt);
    frame_drag_ = {};
    // Smoothed over time, so the speed of a steady drag reads the same at any frame rate and
    // holding still bleeds it off.
    const float k = 1.0f - std::exp(-dt / kDragSpeedSmoothing);
    // After 0.05 s of a steady 1000 units per second, k adds up to 0.63: the speed reads about 632
    // and the momentum 316.
    drag_speed_ = drag_speed_ + (v - drag_speed_) * k;
    momentum_ = drag_speed_ * kReleaseCarry;
}

// Climbs from the hit object to the nearest active view. On each object a DragScrollView is asked
// first, as its target may be a view elsewhere; one without an active target doesn't stop the
// climb.
ScrollView* ScrollView::WheelTarget(engine::GameObject* hit) {
    for (engine::GameObject* o = hit; o; o = o->parent()) {
        if (auto* d = o->GetComponent<DragScrollView>())
            if (ScrollView* sv = d->Target()) return sv;
        if (auto* sv = o->GetComponent<ScrollView>(); sv && sv->IsActiveAndEnabled()) return sv;
    }
    return nullptr;
}

void ScrollView::Wheel(float steps) {
    if (steps == 0 || pressed_ || (disableDragIfFits && Fits())) return;
    const float later = -steps;  // towards the end of the content
    if (centerOnChild && centerOnChild->IsActiveAndEnabled()) {
        // A fraction that rounds to 0, such as 0.3 of a notch, still moves one child.
        const int n = static_cast<int>(std::lround(later));
        centerOnChild->Step(n != 0 ? n : (later > 0 ? 1 : -1));
        return;
    }
    momentum_ = {};
    spring_.reset();
    // Later content sits right of a row and below a column: the content moves the other way.
    const float d = later * kWheelStep;
    // One notch down is steps = -1, so d = 120: a column moves up by 120 and a row moves left by
    // 120.
    MoveRelative(Axes({-d, d, 0}));
    // The wheel has no elastic edge; an overshoot is taken back within the same call.
    if (restrictWithinPanel) RestrictWithinBounds(true);
    moving_reported_ = false;
}

void ScrollView::LateUpdate() {
    float dt = engine::Time::UnscaledDeltaTime();
    if (dt <= 0) return;
    // Handled ahead of the states below, so a spring started by the wheel takes its first step in
    // this frame. Of nested views only the one WheelTarget returns reacts.
    if (const float steps = engine::Input::WheelSteps(); steps != 0 && Camera::TouchOn())
        if (WheelTarget(Camera::HitTest(engine::Input::PointerWindowPos())) == this) Wheel(steps);
    if (pressed_) {
        TrackDragSpeed(dt);
        return;
    }
    if (spring_) {
        engine::Vec3 pos = gameObject()->localPosition();
        // Exponential easing covers the same share of the way in a given time at any frame rate:
        // strength 8 covers about 55% in 0.1 s.
        float k = 1.0f - std::exp(-spring_->strength * dt);
        engine::Vec3 next = pos + (spring_->target - pos) * k;
        // Easing alone only creeps closer, so the last half unit is jumped; the equality test
        // below relies on it.
        if (Len(spring_->target - next) < 0.5f) next = spring_->target;
        const engine::Vec3 ps = ParentScale();
        // The step is in local units and MoveRelative expects world units, so it is scaled up
        // first.
        MoveRelative({(next.x - pos.x) * ps.x, (next.y - pos.y) * ps.y, 0});
        if (next == spring_->target) {
            // The callback is moved out and the spring cleared before the call, so that onFinished
            // can start a new spring without losing it.
            auto done = std::move(spring_->onFinished);
            spring_.reset();
            if (done) done();
        }
        return;
    }
    if (Len(momentum_) > kStillSpeed) {
        MoveRelative(momentum_ * dt);
        momentum_ = momentum_ * std::exp(-momentumDamping * dt);
        if (onMomentumMove) onMomentumMove();
        if (restrictWithinPanel && dragEffect == DragEffect::MomentumAndSpring && !centerOnChild &&
            Len(ConstrainOffset()) > 0.01f) {
            // This comes on top of the normal damping. Once the speed is down to 20 units per
            // second, a spring takes over and brings the content back.
            momentum_ = momentum_ * std::exp(-dt * 25.0f);  // the edge pulls hard
            if (Len(momentum_) <= kStillSpeed * 10) RestrictWithinBounds(false);
        }
        return;
    }
    momentum_ = {};
    // A centred list rests where its centre-on-child put it, even past an edge.
    if (restrictWithinPanel && dragEffect == DragEffect::MomentumAndSpring && !centerOnChild &&
        RestrictWithinBounds(false))
        return;
    if (!moving_reported_) {
        // Set before the callback, so a move started inside it can clear the flag and be reported
        // in its turn.
        moving_reported_ = true;
        if (onStoppedMoving) onStoppedMoving();
    }
}

// --- DragScrollView ---

ScrollView* DragScrollView::Target() {
    if (!scrollView) scrollView = gameObject()->GetComponentInParent<ScrollView>();
    return scrollView && scrollView->IsActiveAndEnabled() ? scrollView : nullptr;
}

void DragScrollView::OnPress(bool pressed) {
    // On the view's own object nothing is forwarded, because ScrollView has its own OnPress and
    // OnDrag and would otherwise handle the event twice.
    if (ScrollView* sv = Target(); sv && sv->gameObject() != gameObject()) sv->Press(pressed);
}

void DragScrollView::OnDrag(engine::Vec2 delta) {
    if (ScrollView* sv = Target(); sv && sv->gameObject() != gameObject()) sv->Drag(delta);
}

// --- CenterOnChild ---

ScrollView* CenterOnChild::FindScrollView() {
    if (!scroll_view_ || scroll_view_->Destroyed())
        scroll_view_ = gameObject()->GetComponentInParent<ScrollView>();
    // Each lookup also registers this component with the view, which is how a released drag
    // reaches Recenter.
    if (scroll_view_) scroll_view_->centerOnChild = this;
    return scroll_view_;
}

void CenterOnChild::OnEnable() {
    FindScrollView();
    // Waiting for LateUpdate lets children that are placed after enabling be measured where they
    // end up.
    pending_recenter_ = true;
}

void CenterOnChild::LateUpdate() {
    if (!pending_recenter_) return;
    pending_recenter_ = false;
    // A child chosen by CenterOn before this first frame keeps its place.
    if (!centeredObject()) Recenter();
}

void CenterOnChild::Recenter() {
    pending_recenter_ = false;
    ScrollView* sv = FindScrollView();
    if (!sv || !sv->panel()) return;
    engine::Rect clip = sv->panel()->ClipRect();
    engine::Vec3 centre{clip.x + clip.w / 2, clip.y + clip.h / 2, 0};
    // Where the content will come to rest with the momentum it has now.
    engine::Vec3 drift = sv->currentMomentum() * (1.0f / std::max(0.1f, sv->momentumDamping));
    engine::Vec3 pick = centre - drift;
    engine::GameObject* best = nullptr;
    float best_d = std::numeric_limits<float>::max();
    for (auto& ch : gameObject()->children()) {
        if (!ch->activeInHierarchy()) continue;
        engine::Vec3 p = ch->position();
        // Distance across the scroll direction is ignored, and on a tie the earlier child wins.
        float dx = sv->movement == ScrollView::Movement::Vertical ? 0 : p.x - pick.x;
        float dy = sv->movement == ScrollView::Movement::Horizontal ? 0 : p.y - pick.y;
        float d = dx * dx + dy * dy;
        if (d < best_d) {
            best_d = d;
            best = ch.get();
        }
    }
    if (best) CenterOn(best);
}

void CenterOnChild::Step(int by) {
    ScrollView* sv = FindScrollView();
    if (!sv || by == 0) return;
    // The active children in scroll order: left to right, or top to bottom.
    std::vector<engine::GameObject*> order;
    for (auto& ch : gameObject()->children())
        if (ch->activeInHierarchy()) order.push_back(ch.get());
    if (order.empty()) return;
    const bool across = sv->movement == ScrollView::Movement::Horizontal;
    std::stable_sort(order.begin(), order.end(), [across](auto* a, auto* b) {
        return across ? a->position().x < b->position().x : a->position().y > b->position().y;
    });
    engine::GameObject* now = centeredObject();
    auto it = std::find(order.begin(), order.end(), now);
    // With no centred child, counting starts at the first, so Step(1) goes to the second. The
    // clamp stops at both ends, where the child already centred isn't centred again.
    const int at = it == order.end() ? 0 : static_cast<int>(it - order.begin());
    const int next = std::clamp(at + by, 0, static_cast<int>(order.size()) - 1);
    if (order[next] != now) CenterOn(order[next]);
}

void CenterOnChild::CenterOn(engine::GameObject* child) {
    pending_recenter_ = false;
    ScrollView* sv = FindScrollView();
    if (!sv || !sv->panel() || !child) return;
    engine::Rect clip = sv->panel()->ClipRect();
    engine::Vec3 p = child->position();
    // World distance from the clip's centre: a child at x = 500 with the centre at 360 gives 140,
    // so the view has to move by -140.
    engine::Vec3 offset{p.x - (clip.x + clip.w / 2), p.y - (clip.y + clip.h / 2), 0};
    if (sv->movement == ScrollView::Movement::Horizontal) offset.y = 0;
    if (sv->movement == ScrollView::Movement::Vertical) offset.x = 0;
    // The clip stays put while the content slides, so moving the scroll view's object by
    // -offset (world units) brings the child to the middle.
    const engine::GameObject* parent = sv->gameObject()->parent();
    const engine::Vec3 ps = parent ? parent->lossyScale() : engine::Vec3{1, 1, 1};
    engine::Vec3 target =
        sv->gameObject()->localPosition() -
        engine::Vec3{offset.x / (ps.x != 0 ? ps.x : 1), offset.y / (ps.y != 0 ? ps.y : 1), 0};
    // Recorded before the spring starts, so centeredObject() names the new child while it is still
    // on its way.
    centered_ = child;
    centered_watch_ = child->Watch();
    // The spring belongs to the scroll view and can outlive this component, so the watch is tested
    // before any member is read.
    auto watch = Watch();
    sv->SpringTo(target, springStrength, [this, watch] {
        if (watch.Alive() && onFinished) onFinished();
    });
    // Tells of the choice at once; onFinished follows when the spring arrives, or not at all if it
    // is interrupted.
    if (onCenter) onCenter(child);
}

}  // namespace ui
