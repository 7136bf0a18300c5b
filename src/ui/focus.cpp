/*
 * Moves a keyboard and controller focus between the things a finger could press, and presses the
 * focused one by sending pointer events through the camera. Dispatch is the per-frame path: it
 * reads the keys, collects the stops afresh from the scene, checks the focus against them, moves
 * it, glides the ring and starts or ends a press. One shared State carries the focus, the saved
 * focuses, the key repeat and the ring from frame to frame. Objects in it are kept with lifetime
 * watches, because they can be destroyed in between.
 */
#include "ui/focus.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>

#include "engine/input.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/draw_context.h"
#include "ui/input.h"
#include "ui/panel.h"
#include "ui/scroll_view.h"
#include "ui/sprite.h"
#include "ui/ui_registry.h"

namespace ui {
namespace {

using engine::GameObject;
using engine::Rect;
using engine::Vec2;

// Held direction keys repeat after this long, this often (seconds of real time).
constexpr float kRepeatDelay = 0.42f, kRepeatEvery = 0.11f;
// Stops whose middles lie this close in height read as one row.
constexpr float kRowTolerance = 24.0f;
// The ring stands this far outside the stop and breathes by this much.
constexpr float kRingPad = 10.0f, kRingPulse = 4.0f, kRingPulseHz = 1.1f;
constexpr float kRingGlideRate = 18.0f;  // per second; higher reaches the new stop sooner
constexpr size_t kSavedMax = 8;

// A snapshot of one focus target. It holds bare pointers, so it serves only the call that
// collected it; what must last longer is stored as a Watched.
struct Stop {
    GameObject* object = nullptr;
    Rect rect{};                     // world units
    ScrollView* list = nullptr;      // the scroll view it sits in, if any
    ScrollView* scroller = nullptr;  // a scroll view that is a stop of its own
    bool first = false;
    bool centred = false;  // the entry a snapping list shows in its middle
};

// The pointer may be compared at any time but followed only after Alive(), since the object can be
// gone by then.
struct Watched {
    GameObject* object = nullptr;
    engine::LifetimeWatch watch;
    bool Alive() const { return object && watch.Alive(); }
};

// The finger that the keys hold down: which key or button keeps it there, and the point where it
// went down, which is also where it comes up.
struct HeldPress {
    bool down = false;
    engine::Key key = engine::Key::Unknown;
    engine::Pad pad = engine::Pad::Unknown;
    Vec2 pixels{};
};

struct State {
    Watched current;
    Watched traced;              // the focus last written to the trace
    std::vector<Watched> saved;  // focus covered by a popup or left with its menu
    // Separate from the focus itself: hiding the ring after a touch leaves current set, so the
    // next key can bring the ring back at the same place.
    bool shown = false;
    bool reduce_motion = false;
    HeldPress press;
    // The held direction and when it fires again.
    Focus::Move held_move = Focus::Move::Down;
    bool held = false;
    float held_for = 0, next_repeat = 0;
    Rect ring{};  // world units, gliding towards the focus
    bool ring_placed = false;
    float clock = 0;
    Sprite* box = nullptr;
    Sprite* round = nullptr;
    engine::LifetimeWatch box_watch, round_watch;
};
State g;
std::vector<Focusable*> g_focusables;

Vec2 Middle(const Rect& r) {
    return {r.x + r.w / 2, r.y + r.h / 2};
}

// The collider comes first because it is what a touch meets. Without an enabled one the widget's
// rect serves, and without a widget an empty rect at the object's position.
Rect RectOf(GameObject* o) {
    if (auto* c = o->GetComponent<engine::Collider2D>(); c && c->IsActiveAndEnabled())
        return c->WorldBounds();
    if (auto* w = o->GetComponent<Widget>()) return w->WorldRect();
    Vec2 p = o->position().xy();
    return {p.x, p.y, 0, 0};
}

// The walk starts at the object itself, so an object counts as within itself.
bool Within(const GameObject* o, const GameObject* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

bool Visible(ScrollView* sv, Rect& out) {
    Panel* p = sv->panel();
    return p && p->VisibleRect(out);
}

// Whether a finger can reach the scroll view's window (its middle is not under a popup).
bool ListReachable(ScrollView* sv, std::map<ScrollView*, bool>& cache) {
    // Entries of one list share the answer for the length of a collection, which saves a hit test
    // for each of them.
    if (auto it = cache.find(sv); it != cache.end()) return it->second;
    bool ok = false;
    Rect v;
    if (sv->IsActiveAndEnabled() && Visible(sv, v)) {
        const Camera* cam = nullptr;
        for (Camera* c : detail::Cameras())
            if (c->eventReceiver && (c->cullingMask & LayerBit(sv->gameObject()->layer)) &&
                (!cam || c->depth > cam->depth))
                cam = c;
        if (cam) {
            Vec2 m = Middle(v);
            GameObject* taker = Camera::HitTest(cam->WorldToScreen({m.x, m.y, 0}));
            // The list is reachable when the object taking the touch sits inside it, or when that
            // object's wheel target is this list.
            ok = taker && (Within(taker, sv->gameObject()) || ScrollView::WheelTarget(taker) == sv);
        }
    }
    cache[sv] = ok;
    return ok;
}

// Without an enabled collider no touch could land on the object, so the keys pass it by as well.
bool Takes(GameObject* o) {
    auto* c = o->GetComponent<engine::Collider2D>();
    if (!c || !c->IsActiveAndEnabled()) return false;
    if (auto* f = o->GetComponent<Focusable>(); f && f->skip) return false;
    return true;
}

// Appends the stops of one root. The static lists are refilled on each call and keep their
// capacity, so a nested call would overwrite the outer one's.
void CollectFrom(GameObject& root, std::vector<Stop>& out) {
    static std::vector<Button*> buttons;
    static std::vector<Input*> inputs;
    static std::vector<ScrollView*> views;
    buttons.clear();
    inputs.clear();
    views.clear();
    root.GetComponentsInChildren<Button>(buttons);
    root.GetComponentsInChildren<Input>(inputs);
    root.GetComponentsInChildren<ScrollView>(views);
    std::map<ScrollView*, bool> reachable;
    // The vector may already hold another root's stops; the later passes work only on those added
    // from here on.
    const size_t from = out.size();
    auto consider = [&](engine::Component* c) {
        GameObject* o = c->gameObject();
        if (!c->IsActiveAndEnabled() || !Takes(o)) return;
        Stop s{.object = o, .rect = RectOf(o)};
        if (auto* f = o->GetComponent<Focusable>()) s.first = f->first;
        s.list = o->GetComponentInParent<ScrollView>();
        // An entry that is covered together with the middle of its list fails both tests, which
        // keeps the keys out of a menu behind a popup.
        if (Camera::AimAt(o).reaches) {
            out.push_back(s);
        } else if (s.list && ListReachable(s.list, reachable)) {
            out.push_back(s);  // scrolled out of the window: the keys scroll it back
        }
    };
    for (Button* b : buttons)
        if (b->isEnabled()) consider(b);
    // An object with both a Button and an Input is handled by the button pass alone, so it cannot
    // be listed twice.
    for (Input* i : inputs)
        if (!i->gameObject()->GetComponent<Button>()) consider(i);
    // Marks the entries belonging to the object in the middle of a snapping list; Default and
    // TabOrder use the mark to let one entry stand for the list.
    for (Stop& s : std::span(out).subspan(from)) {
        if (!s.list || !s.list->centerOnChild) continue;
        GameObject* c = s.list->centerOnChild->centeredObject();
        s.centred = c && Within(s.object, c);
    }
    // A list with nothing to press in it is a stop itself: the keys scroll it.
    for (ScrollView* sv : views) {
        if (!sv->IsActiveAndEnabled()) continue;
        // Entries scrolled out of the window were collected too, so they also keep their list from
        // becoming a stop.
        bool has_entries = std::any_of(out.begin() + static_cast<long>(from), out.end(),
                                       [sv](const Stop& s) { return s.list == sv; });
        Rect v, b = sv->Bounds();
        if (has_entries || !Visible(sv, v) || !ListReachable(sv, reachable)) continue;
        const bool vertical = sv->movement != ScrollView::Movement::Horizontal;
        // The one unit of slack ignores rounding: content 600.5 high in a window of 600 counts as
        // fitting.
        if ((vertical ? b.h : b.w) <= (vertical ? v.h : v.w) + 1) continue;  // all in view
        out.push_back({.object = sv->gameObject(), .rect = v, .scroller = sv});
    }
}

// Reading order: rows from the top, each row left to right.
void SortReading(std::vector<Stop>& stops) {
    // World y points up, so the greater y comes first. This pass must precede the row split, which
    // expects heights in falling order.
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        return Middle(a.rect).y > Middle(b.rect).y;
    });
    size_t row = 0;
    for (size_t i = 1; i <= stops.size(); ++i) {
        // Each height is compared with the first stop of the row, not with its neighbour, so a
        // slanting line of stops cannot grow into one row. With a row starting at 500, a stop at
        // 480 joins it and one at 470 starts the next. The extra round at i == size closes the
        // last row.
        if (i < stops.size() &&
            Middle(stops[row].rect).y - Middle(stops[i].rect).y <= kRowTolerance)
            continue;
        std::stable_sort(
            stops.begin() + static_cast<long>(row), stops.begin() + static_cast<long>(i),
            [](const Stop& a, const Stop& b) { return Middle(a.rect).x < Middle(b.rect).x; });
        row = i;
    }
}

std::vector<Stop> CollectStops() {
    std::vector<Stop> stops;
    engine::World& world = engine::World::Get();
    CollectFrom(world.SceneRoot(), stops);
    // Both roots go into one list before sorting, so persistent stops take their place by position
    // and not after the scene's.
    CollectFrom(world.PersistentRoot(), stops);
    SortReading(stops);
    return stops;
}

// The result points into the given vector, so it is valid only while that vector lives unchanged.
const Stop* Find(const std::vector<Stop>& stops, const GameObject* o) {
    for (const Stop& s : stops)
        if (s.object == o) return &s;
    return nullptr;
}

// Where the focus starts on a screen: a marked stop, else the biggest (a screen's main
// action), a snapping list's middle entry standing for its list.
const Stop* Default(const std::vector<Stop>& stops) {
    const Stop* best = nullptr;
    float best_area = -1;
    for (const Stop& s : stops) {
        if (s.first) return &s;
        if (s.list && s.list->centerOnChild && !s.centred) continue;
        const float area = s.scroller ? 0 : s.rect.w * s.rect.h;
        // A stop must be larger by more than one square unit to win, so among equals the earlier
        // in reading order stays. Since best_area starts at -1, a scroller, counted as 0, is never
        // picked here and gets the focus only through the fallback to the front stop.
        if (area > best_area + 1) {
            best = &s;
            best_area = area;
        }
    }
    return best ? best : (stops.empty() ? nullptr : &stops.front());
}

void TraceFocus() {
    GameObject* o = g.current.Alive() ? g.current.object : nullptr;
    // Tracing goes by change of object, so selecting the same one again writes nothing. The watch
    // keeps a new object at a reused address from passing for the old one.
    if (!o || (g.traced.Alive() && g.traced.object == o)) return;
    g.traced = {o, o->Watch()};
    engine::Trace::Emit("focus", {{"path", ObjectPath(o)}});
}

void ScrollIntoView(const Stop& s) {
    ScrollView* sv = s.list;
    if (!sv) return;
    // A snapping list decides its own position, so it is told which entry to centre and is not
    // moved by an offset.
    if (CenterOnChild* c = sv->centerOnChild; c && c->IsActiveAndEnabled()) {
        // The entry is the child of the snapping table that holds the stop.
        for (GameObject* o = s.object; o && o->parent(); o = o->parent())
            if (o->parent() == c->gameObject()) {
                if (c->centeredObject() != o) c->CenterOn(o);
                return;
            }
        return;
    }
    Rect v;
    if (!Visible(sv, v)) return;
    const Rect& r = s.rect;
    // The smallest shift that brings the stop inside the window. A stop from 700 to 800 across a
    // window from 0 to 720 gives d.x = -80, moving the content left.
    engine::Vec3 d{};
    if (sv->movement != ScrollView::Movement::Vertical) {
        if (r.x < v.x)
            d.x = v.x - r.x;
        else if (r.x + r.w > v.x + v.w)
            d.x = v.x + v.w - (r.x + r.w);
    }
    if (sv->movement != ScrollView::Movement::Horizontal) {
        if (r.y + r.h > v.y + v.h)
            d.y = v.y + v.h - (r.y + r.h);
        else if (r.y < v.y)
            d.y = v.y - r.y;
    }
    if (d.x == 0 && d.y == 0) return;
    // Leftover momentum or a running spring would go on moving the content after this shift, so
    // both are ended first.
    sv->StopMomentum();
    sv->DisableSpring();
    sv->MoveRelative(d);
    if (sv->restrictWithinPanel) sv->RestrictWithinBounds(true);
}

void Select(const Stop& s) {
    GameObject* before = g.current.Alive() ? g.current.object : nullptr;
    // Leaving a text field ends typing in it. A field that is selected but was not the focus is
    // left alone.
    if (before != s.object)
        if (Input* i = Input::selection; i && i->gameObject() == before) i->Deselect();
    g.current = {s.object, s.object->Watch()};
    ScrollIntoView(s);
    // Reaching a text field is enough to start typing in it; no separate press is needed.
    if (auto* i = s.object->GetComponent<Input>(); i && !i->isSelected()) i->Select();
    TraceFocus();
}

// The nearest stop from `from` in a direction: ahead of it, favouring those in line.
const Stop* Nearest(const std::vector<Stop>& stops, const Stop& from, Focus::Move move) {
    const Vec2 c = Middle(from.rect);
    const Vec2 dir = move == Focus::Move::Up     ? Vec2{0, 1}
                     : move == Focus::Move::Down ? Vec2{0, -1}
                     : move == Focus::Move::Left ? Vec2{-1, 0}
                                                 : Vec2{1, 0};
    const bool across = dir.x != 0;
    const Stop* best = nullptr;
    float best_score = 0;
    for (const Stop& s : stops) {
        if (s.object == from.object) continue;
        const Vec2 m = Middle(s.rect);
        // The distance along the direction of travel. Stops behind or level, within one unit, are
        // no candidates, so a stop cannot be reached by moving away from it.
        const float ahead = (m.x - c.x) * dir.x + (m.y - c.y) * dir.y;
        if (ahead <= 1) continue;
        // Sideways distance, zero when the two overlap across the direction of travel.
        float lo = across ? s.rect.y : s.rect.x, hi = lo + (across ? s.rect.h : s.rect.w);
        float flo = across ? from.rect.y : from.rect.x,
              fhi = flo + (across ? from.rect.h : from.rect.w);
        // The gap between the two spans: 0 to 50 against 80 to 120 gives 30, and overlapping spans
        // give 0.
        float side = std::max({0.0f, lo - fhi, flo - hi});
        // Being out of line costs 2.5 times its distance. A stop 100 ahead with a gap of 40 scores
        // 200 and loses to one 150 ahead in line.
        const float score = ahead + 2.5f * side;
        if (!best || score < best_score) {
            best = &s;
            best_score = score;
        }
    }
    return best;
}

// Whether a list that is a stop can still scroll that way (else the keys leave it).
bool ScrollsOn(ScrollView* sv, Focus::Move move) {
    // Content must stick out of the window by more than one unit on the side asked for. Once it
    // does not, Go looks for the nearest stop instead.
    Rect v, b = sv->Bounds();
    if (!Visible(sv, v)) return false;
    switch (move) {
        case Focus::Move::Up:
            return b.y + b.h > v.y + v.h + 1;
        case Focus::Move::Down:
            return b.y < v.y - 1;
        case Focus::Move::Left:
            return b.x < v.x - 1;
        case Focus::Move::Right:
            return b.x + b.w > v.x + v.w + 1;
        default:
            return false;
    }
}

// Tab order: a list stands once, by the entry focused in it (else its middle or first one).
std::vector<const Stop*> TabOrder(const std::vector<Stop>& stops) {
    std::vector<const Stop*> order;
    // Maps a list to its place in the order. Later entries may replace the one standing there, but
    // the place stays that of the list's first entry.
    std::map<ScrollView*, size_t> slot;
    for (const Stop& s : stops) {
        if (!s.list) {
            order.push_back(&s);
            continue;
        }
        auto it = slot.find(s.list);
        if (it == slot.end()) {
            slot[s.list] = order.size();
            order.push_back(&s);
            continue;
        }
        const Stop* held = order[it->second];
        const bool focused = g.current.Alive() && s.object == g.current.object;
        const bool held_focused = g.current.Alive() && held->object == g.current.object;
        // The focused entry beats the centred one, which beats the first. The focused one must
        // win, because Go looks for the focus in this order to know where it stands.
        if (!held_focused && (focused || (s.centred && !held->centred))) order[it->second] = &s;
    }
    return order;
}

// Ensures that the focus is one of the given stops, or is empty when there are none. A living
// focus that is no longer a stop is saved so that it can return once it is reachable again.
void Validate(const std::vector<Stop>& stops) {
    if (g.current.Alive() && Find(stops, g.current.object)) return;
    if (g.current.Alive()) {
        // The same object is not saved twice in a row, and beyond kSavedMax the oldest entry is
        // dropped.
        if (g.saved.empty() || g.saved.back().object != g.current.object)
            g.saved.push_back(g.current);
        if (g.saved.size() > kSavedMax) g.saved.erase(g.saved.begin());
    }
    g.current = {};
    std::erase_if(g.saved, [](const Watched& w) { return !w.Alive(); });
    for (size_t i = g.saved.size(); i-- > 0;) {
        if (const Stop* s = Find(stops, g.saved[i].object)) {
            // The search runs from the newest entry back, and the match goes together with all
            // saved after it: with A, B, C saved and B found, only A remains.
            g.saved.resize(i);
            Select(*s);
            return;
        }
    }
    if (const Stop* s = Default(stops)) Select(*s);
}

void Go(const std::vector<Stop>& stops, Focus::Move move) {
    const Stop* from = g.current.Alive() ? Find(stops, g.current.object) : nullptr;
    if (!from) return;
    if (move == Focus::Move::Next || move == Focus::Move::Previous) {
        std::vector<const Stop*> order = TabOrder(stops);
        if (order.size() < 2) return;
        auto it = std::find_if(order.begin(), order.end(),
                               [from](const Stop* s) { return s->object == from->object; });
        long i = it == order.end() ? 0 : it - order.begin();
        const long n = static_cast<long>(order.size());
        // Adding n - 1 steps back without a negative index: from 0 of 5 stops, Previous gives 4.
        // Next from the last wraps to 0.
        i = (i + (move == Focus::Move::Next ? 1 : n - 1)) % n;
        Select(*order[static_cast<size_t>(i)]);
        return;
    }
    // A list that is a stop uses the arrow keys for scrolling until it reaches its end; only then
    // do they leave it.
    if (from->scroller && ScrollsOn(from->scroller, move)) {
        const bool back = move == Focus::Move::Up || move == Focus::Move::Left;
        from->scroller->Wheel(back ? 1.0f : -1.0f);
        return;
    }
    if (const Stop* to = Nearest(stops, *from, move)) Select(*to);
}

// The direction asked for this frame, if any, and whether it is held on from before.
bool DirectionPressed(Focus::Move& move) {
    using engine::Input;
    using engine::Key;
    using engine::Pad;
    // Shift pressed and let go within one frame (a slow frame) still counts for its Tab.
    const bool shift = Input::GetKey(Key::Shift) || Input::GetKeyDown(Key::Shift);
    struct Binding {
        Focus::Move move;
        Key key;
        Pad pad;
    };
    const Binding bindings[] = {
        {Focus::Move::Up, Key::Up, Pad::Up},
        {Focus::Move::Down, Key::Down, Pad::Down},
        {Focus::Move::Left, Key::Left, Pad::Left},
        {Focus::Move::Right, Key::Right, Pad::Right},
        {shift ? Focus::Move::Previous : Focus::Move::Next, Key::Tab, Pad::Unknown},
    };
    // A new press fires at once and restarts the repeat. When several go down in one frame, the
    // first in table order wins.
    for (const Binding& b : bindings) {
        if (Input::GetKeyDown(b.key) || Input::GetPadDown(b.pad)) {
            g.held = true;
            g.held_move = b.move;
            g.held_for = 0;
            g.next_repeat = kRepeatDelay;
            move = b.move;
            return true;
        }
    }
    if (!g.held) return false;
    bool still = false;
    // Tab keeps the repeat alive whether Shift is still down or not, and the repeat goes on in the
    // direction it had when Tab was pressed.
    for (const Binding& b : bindings)
        if (b.move == g.held_move || (b.key == Key::Tab && (g.held_move == Focus::Move::Next ||
                                                            g.held_move == Focus::Move::Previous)))
            still = still || Input::GetKey(b.key) || Input::GetPad(b.pad);
    if (!still) {
        g.held = false;
        return false;
    }
    // Unscaled time keeps the repeat running at the same pace when game time is slowed or stopped.
    g.held_for += engine::Time::UnscaledDeltaTime();
    if (g.held_for < g.next_repeat) return false;
    // Repeats fall due at 0.42, 0.53, 0.64 seconds and so on, with at most one per call, so a long
    // frame cannot skip over several stops at once.
    g.next_repeat += kRepeatEvery;
    move = g.held_move;
    return true;
}

// The owner must also be reachable by a touch: when something covers the jump button, the keys go
// back to moving the focus.
bool JumpKeysTaken() {
    for (Focusable* f : g_focusables)
        if (f->ownsJumpKeys && f->IsActiveAndEnabled() && Camera::AimAt(f->gameObject()).reaches)
            return true;
    return false;
}

// The ring glides to the focus each frame (drawn or not, so a screenshot shows it settled).
void Glide(float dt) {
    GameObject* o = g.current.Alive() ? g.current.object : nullptr;
    if (!o) return;
    const Rect target = RectOf(o);
    // The first placement goes straight to the target, as there is no earlier position to glide
    // from; reduced motion does so each time.
    if (!g.ring_placed || g.reduce_motion) {
        g.ring = target;
        g.ring_placed = true;
        return;
    }
    // Exponential easing makes the glide independent of the frame rate: at 1/60 second k is about
    // 0.26, and two such steps cover as much as one of 1/30.
    const float k = 1.0f - std::exp(-kRingGlideRate * dt);
    g.ring = {g.ring.x + (target.x - g.ring.x) * k, g.ring.y + (target.y - g.ring.y) * k,
              g.ring.w + (target.w - g.ring.w) * k, g.ring.h + (target.h - g.ring.h) * k};
}

void ReleaseHeldPress() {
    if (!g.press.down) return;
    // Cleared before the Up goes out, so a handler that leads back here finds nothing left to
    // release.
    g.press.down = false;
    Camera::Touch({engine::PointerEvent::Type::Up, g.press.pixels});
}

}  // namespace

void Focusable::OnEnable() {
    // Guards against a second entry for the same component.
    if (std::find(g_focusables.begin(), g_focusables.end(), this) == g_focusables.end())
        g_focusables.push_back(this);
}
void Focusable::OnDisable() {
    std::erase(g_focusables, this);
}

// The top-most ancestor is left out of the path: a "play" inside "menu" directly under the root
// gives "menu/play". A null object gives an empty string.
std::string ObjectPath(const GameObject* o) {
    if (!o) return {};
    std::string path = o->name();
    for (const GameObject* p = o->parent(); p && p->parent(); p = p->parent())
        path = p->name() + "/" + path;
    return path;
}

// The order of steps matters: a held press is ended before any early return, so it cannot stay
// stuck when the ring is hidden, and the focus is validated before it is moved or pressed.
void Focus::Dispatch() {
    // The static initialiser runs once, so the unload hook is registered a single time however
    // often this is called.
    static const bool hooked = [] {
        // A new scene (a run, a retry) starts with the ring hidden until a key asks for it,
        // so a run's first jump does not show it.
        engine::SceneManager::AddUnloadHook([] {
            g.current = {};
            g.saved.clear();
            g.shown = false;
            g.held = false;
            g.press = {};
        });
        return true;
    }();
    (void)hooked;
    using engine::Input;
    using engine::Key;
    using engine::Pad;
    const float dt = engine::Time::UnscaledDeltaTime();
    g.clock += dt;

    for (const engine::PointerEvent& ev : Input::PointerEvents())
        if (ev.type == engine::PointerEvent::Type::Down) g.shown = false;
    if (Input::WheelSteps() != 0) g.shown = false;

    // A press the keys hold ends when they come up.
    if (g.press.down) {
        const bool held =
            g.press.key != Key::Unknown ? Input::GetKey(g.press.key) : Input::GetPad(g.press.pad);
        if (!held) ReleaseHeldPress();
    }

    // A text field picked by the mouse or opened selected is where the keys are.
    ui::Input* typing = ui::Input::selection;
    GameObject* field = typing ? typing->gameObject() : nullptr;
    bool any_key = false;
    for (Key k : {Key::Up, Key::Down, Key::Left, Key::Right, Key::Tab, Key::Enter, Key::Space})
        any_key = any_key || Input::GetKeyDown(k);
    for (Pad b : {Pad::A, Pad::Up, Pad::Down, Pad::Left, Pad::Right})
        any_key = any_key || Input::GetPadDown(b);
    // Leaves before the stops are collected, which walks both object trees and makes hit tests.
    if (!g.shown && !any_key) return;
    // In a run (the jump button takes touches) the keys jump and pause: no ring, no focus.
    if (JumpKeysTaken()) {
        g.shown = false;
        g.held = false;
        return;
    }

    Move move{};
    // Must run once per frame, since it also advances the repeat timer.
    const bool moved = DirectionPressed(move);
    bool activate = false;
    Key act_key = Key::Unknown;
    Pad act_pad = Pad::Unknown;
    // While a text field is selected, Enter and Space belong to the typing and press nothing.
    if (!field && Input::GetKeyDown(Key::Enter)) act_key = Key::Enter;
    if (!field && Input::GetKeyDown(Key::Space)) act_key = Key::Space;
    if (Input::GetPadDown(Pad::A)) act_pad = Pad::A;
    activate = act_key != Key::Unknown || act_pad != Pad::Unknown;

    if (!g.shown && !moved && !activate) return;

    std::vector<Stop> stops = CollectStops();
    const bool reveal = !g.shown;
    g.shown = true;
    // Makes the ring appear on the focus instead of gliding in from where it was last seen.
    if (reveal) g.ring_placed = false;
    // Done before Validate, so that a selected field wins over both the old focus and the default.
    if (const Stop* f = field ? Find(stops, field) : nullptr;
        f && (!g.current.Alive() || g.current.object != field))
        Select(*f);
    Validate(stops);
    if (reveal) {
        Glide(dt);
        return;  // the first key only shows where the focus is
    }
    if (moved) Go(stops, move);
    Glide(dt);
    if (activate && g.current.Alive() && !g.press.down) {
        GameObject* o = g.current.object;
        const Stop* s = Find(stops, o);
        // Looked up again because the move may have changed the focus. A scrolling list has
        // nothing to press.
        if (s && !s->scroller) {
            // Aimed only now, since moving the focus may have scrolled its list and shifted the
            // object on screen.
            const Camera::Aim aim = Camera::AimAt(o);
            if (aim.reaches) {
                if (auto* i = o->GetComponent<ui::Input>(); i && i->isSelected()) return;
                // Only the Down is sent here; the Up follows when the key or button is let go, so
                // holding the key holds the button.
                g.press = {true, act_key, act_pad, aim.pixels};
                Camera::Touch({engine::PointerEvent::Type::Down, aim.pixels});
            }
        }
    }
}

engine::GameObject* Focus::Current() {
    return g.current.Alive() ? g.current.object : nullptr;
}

bool Focus::RingShown() {
    return g.shown && Current();
}

std::vector<engine::GameObject*> Focus::Stops() {
    std::vector<engine::GameObject*> out;
    for (const Stop& s : CollectStops()) out.push_back(s.object);
    return out;
}

// As with the keys, a step taken while the ring is hidden only shows the focus; the next one moves
// it.
void Focus::Step(Move move) {
    std::vector<Stop> stops = CollectStops();
    const bool was_shown = g.shown;
    g.shown = true;
    Validate(stops);
    if (was_shown) Go(stops, move);
}

namespace {
// Of the event cameras drawing the object's layer, the one with the greatest depth; on a tie the
// first stays.
const Camera* CameraShowing(const GameObject* o) {
    const Camera* cam = nullptr;
    for (Camera* c : detail::Cameras())
        if (c->eventReceiver && (c->cullingMask & LayerBit(o->layer)) &&
            (!cam || c->depth > cam->depth))
            cam = c;
    return cam;
}

Rect Grow(const Rect& r, float by) {
    return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by};
}
}  // namespace

// Reports the settled ring: it uses the focus's own rect with the fixed padding, without glide or
// pulse. World y points up, so the top-left corner is at y + h.
engine::Rect Focus::RingPixels() {
    GameObject* o = RingShown() ? Current() : nullptr;
    const Camera* cam = o ? CameraShowing(o) : nullptr;
    if (!cam) return {};
    Rect r = Grow(RectOf(o), kRingPad);
    Vec2 tl = cam->WorldToScreen({r.x, r.y + r.h, 0});
    const float ppu = Camera::PixelsPerUnit();
    return {tl.x, tl.y, r.w * ppu, r.h * ppu};
}

void Focus::DrawRing(engine::RenderDevice& device) {
    GameObject* o = RingShown() ? Current() : nullptr;
    const Camera* cam = o ? CameraShowing(o) : nullptr;
    if (!cam) return;
    const Rect target = RectOf(o);
    // With no ring placed yet, a glide of zero time puts it directly on the target.
    if (!g.ring_placed) Glide(0);
    // Nearly square stops get the round ring: 100 by 90 differs by 10, under the limit of 12,
    // while 100 by 85 gets the box.
    const bool round = std::abs(target.w - target.h) < 0.12f * std::max(target.w, target.h);
    Sprite* look = round && g.round_watch.Alive() ? g.round : nullptr;
    // The box stands in for a missing round sprite, but not the other way about.
    if (!look && g.box_watch.Alive()) look = g.box;
    if (!look) return;
    const float pulse =
        g.reduce_motion ? 0 : kRingPulse * std::sin(g.clock * kRingPulseHz * 6.2831853f);
    // The pulse swings by 4 units around the padding of 10, so the ring stands between 6 and 14
    // units outside.
    const Rect r = Grow(g.ring, kRingPad + pulse);
    GameObject* go = look->gameObject();
    go->SetPosition({r.x + r.w / 2, r.y + r.h / 2, 0});
    const engine::Vec3 s = go->lossyScale();
    look->pivot = Pivot::Center;
    // Dimensions are in the sprite's own units, so its scale is divided out: a ring 200 wide at
    // scale 0.5 needs 400. The floor of 0.01 prevents a division by zero.
    look->SetDimensions(static_cast<int>(std::lround(r.w / std::max(0.01f, std::abs(s.x)))),
                        static_cast<int>(std::lround(r.h / std::max(0.01f, std::abs(s.y)))));
    DrawContext ctx(device, *cam);
    look->Draw(ctx);
}

// The sprites are not owned here; the watches tell DrawRing when one has been destroyed.
void Focus::SetRing(Sprite* box, Sprite* round) {
    g.box = box;
    g.round = round;
    g.box_watch = box ? box->Watch() : engine::LifetimeWatch{};
    g.round_watch = round ? round->Watch() : engine::LifetimeWatch{};
}

void Focus::SetReduceMotion(bool on) {
    g.reduce_motion = on;
}

// Keeps the ring sprites and the motion setting and forgets the rest, including a held press, for
// which no Up is sent. The list of focusables lies outside State and stays as it is.
void Focus::Reset() {
    Sprite* box = g.box;
    Sprite* round = g.round;
    engine::LifetimeWatch bw = g.box_watch, rw = g.round_watch;
    const bool calm = g.reduce_motion;
    g = State{};
    g.box = box;
    g.round = round;
    g.box_watch = bw;
    g.round_watch = rw;
    g.reduce_motion = calm;
}

}  // namespace ui
