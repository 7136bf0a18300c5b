/*
 * Maps world units to device pixels, draws widgets camera by camera and routes pointer events to
 * the object under them. The camera at the front of the shared list runs the frame: its hooks call
 * DispatchInput, which feeds Touch and then Focus, and DrawAll, which draws each view through a
 * DrawContext. HitTest ranks objects with the same DrawKey that DrawView sorts by, so a touch goes
 * to what is drawn on top. The press state, touch switch and scratch lists are shared by the
 * cameras without locks, so all of this belongs on one thread.
 */
#include "ui/camera.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

#include "engine/input.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/pointer.h"
#include "engine/world.h"
#include "ui/debug_overlay_painter.h"
#include "ui/draw_context.h"
#include "ui/focus.h"
#include "ui/input.h"
#include "ui/panel.h"
#include "ui/ui_registry.h"
#include "ui/widget.h"

namespace ui {

namespace {

bool g_touch_on = true;
// DrawAll counts into g_building and copies it to g_stats at the end, so a reader in the middle of
// a frame still sees the last whole one.
Camera::DrawStats g_stats, g_building;

// The portrait layout the game is designed for, used when nothing is drawn.
constexpr float kHeadlessWidth = 720.0f, kHeadlessHeight = 1280.0f;

// Stable like std::stable_sort, without the scratch buffer that allocates on every call (each
// frame, each tap): the lists are a handful of cameras.
template <typename Before>
void SortCameras(std::vector<Camera*>& v, Before before) {
    // The comparison must be strict. With "<=" equal neighbours would swap and cameras of the same
    // depth would lose their list order.
    for (size_t i = 1; i < v.size(); ++i)
        for (size_t j = i; j > 0 && before(v[j], v[j - 1]); --j) std::swap(v[j - 1], v[j]);
}

// Both sides of the result are above zero, with or without a device, which lets the conversions
// below divide by them.
engine::Vec2 DevicePixels() {
    if (auto* dev = engine::World::Get().Renderer()) {
        int w = dev->PixelWidth(), h = dev->PixelHeight();
        if (w > 0 && h > 0) return {static_cast<float>(w), static_cast<float>(h)};
    }
    return {kHeadlessWidth, kHeadlessHeight};
}

// Sort key of a drawn widget: panel depth, panel, widget depth, creation order.
struct DrawKey {
    int panel_depth = INT_MIN;
    uint64_t panel_seq = 0;
    int depth = INT_MIN;
    uint64_t seq = 0;
    // The panel outranks the widget's own depth: a widget of depth 0 in a panel of depth 1 lies
    // over one of depth 99 in a panel of depth 0. Comparing panel_seq before depth keeps panels of
    // equal depth from interleaving, so DrawView can set the clip once per panel.
    bool operator<(const DrawKey& o) const {
        return std::tie(panel_depth, panel_seq, depth, seq) <
               std::tie(o.panel_depth, o.panel_seq, o.depth, o.seq);
    }
};

// A widget without a panel sorts as if its panel had depth 0, so it still covers panels of
// negative depth.
DrawKey KeyOf(const Widget* w, const Panel* p) {
    return {p ? p->depth : 0, p ? p->creationOrder() : 0, w->depth, w->creationOrder()};
}

struct DrawItem {
    DrawKey key;
    Widget* widget;
    Panel* panel;
};

// Whether an object takes touches of its own (and so owns what is drawn below it).
bool TakesTouches(engine::GameObject* o) {
    auto* c = o->GetComponent<engine::Collider2D>();
    return c && c->Enabled();
}

// The draw key that stands for an object in hit tests: its own widget, else the top-most
// widget below it (a button whose sprite is a child), else its panel. Children that take
// touches themselves are left out: a list entry's Get button, drawn over the entry, must
// not lend the entry its height and so win the touch over itself.
bool HitKey(engine::GameObject* o, DrawKey& out) {
    if (auto* w = o->GetComponent<Widget>()) {
        out = KeyOf(w, w->OwnerPanel());
        return true;
    }
    bool found = false;
    for (auto& ch : o->children()) {
        if (!ch->activeSelf() || TakesTouches(ch.get())) continue;
        DrawKey k;
        if (HitKey(ch.get(), k) && (!found || out < k)) {
            out = k;
            found = true;
        }
    }
    return found;
}

// The one press in progress. The object is a raw pointer, so check Alive before using it.
// max_travel is the farthest distance from the start, not the current one: a finger that wanders
// off and comes back does not count as a click.
struct PressState {
    engine::GameObject* object = nullptr;
    engine::LifetimeWatch watch;
    engine::Vec2 start{}, last{};
    float max_travel = 0;
    bool dragging = false;
    bool Alive() const { return object && watch.Alive(); }
};
PressState g_press;

float Distance(engine::Vec2 a, engine::Vec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Pixel y grows downwards and world y upwards, hence the sign. At 2 pixels per unit a move of (10,
// 6) pixels becomes (5, -3) units.
engine::Vec2 PixelsToUnits(engine::Vec2 d) {
    float ppu = Camera::PixelsPerUnit();
    return {d.x / ppu, -d.y / ppu};
}

void PointerDown(engine::Vec2 px) {
    // The switch is tested for new presses only. A press begun before touch was turned off still
    // gets its moves and its release.
    if (!g_touch_on) return;
    engine::GameObject* target = Camera::HitTest(px);
    // A press anywhere but on the selected input field, empty space included, takes the selection
    // away.
    if (Input* focused = Input::selection; focused && (!target || target != focused->gameObject()))
        focused->Deselect();
    // Dropping the old press even when nothing was hit makes the moves and the release that follow
    // do nothing.
    g_press = {};
    if (!target) return;
    g_press.object = target;
    g_press.watch = target->Watch();
    g_press.start = g_press.last = px;
    engine::Pointer::Press(target);
}

void PointerMove(engine::Vec2 px) {
    if (!g_press.Alive()) return;
    g_press.max_travel = std::max(g_press.max_travel, Distance(px, g_press.start));
    engine::Vec2 delta = px - g_press.last;
    if (!g_press.dragging) {
        // Nothing is sent until the threshold is passed. With a threshold of 10, moves to 6 and
        // then 12 pixels from the start send nothing first and then one drag of 12, not 6.
        if (g_press.max_travel <= Camera::dragThreshold) return;
        g_press.dragging = true;
        delta = px - g_press.start;  // the drag starts with everything moved so far
    }
    g_press.last = px;
    if (delta.x != 0 || delta.y != 0) engine::Pointer::Drag(g_press.object, PixelsToUnits(delta));
}

void PointerUp(engine::Vec2 px) {
    if (!g_press.Alive()) {
        g_press = {};
        return;
    }
    // The release position counts as a last move, so travel that shows up only here can still rule
    // out the click.
    PointerMove(px);
    engine::GameObject* o = g_press.object;
    // Our thresholds decide the click, not the pointer's own default one.
    const bool click = g_press.max_travel <= Camera::clickThreshold;
    // Cleared before the release goes out, so a press begun during that call is not wiped
    // afterwards.
    g_press = {};
    engine::Pointer::Release(o, click);
}

}  // namespace

float Camera::PixelsPerUnit() {
    return DevicePixels().y / kLayoutHeight;
}

// The height in units is fixed and only the width follows the aspect ratio: at 720 by 1280 pixels
// it is 0.5625 of the height.
engine::Vec2 Camera::ViewSize() {
    engine::Vec2 px = DevicePixels();
    return {kLayoutHeight * px.x / px.y, kLayoutHeight};
}

engine::Rect Camera::ViewRect() const {
    engine::Vec2 size = ViewSize();
    engine::Vec3 c = gameObject() ? gameObject()->position() : engine::Vec3{};
    return {c.x - size.x / 2, c.y - size.y / 2, size.x, size.y};
}

// The camera's position lands in the middle of the screen. At 720 by 1280 pixels and 2 pixels per
// unit, with the camera at the origin, (10, 20) maps to (360 + 20, 640 - 40) = (380, 600).
engine::Vec2 Camera::WorldToScreen(engine::Vec3 world) const {
    engine::Vec2 px = DevicePixels();
    float ppu = px.y / kLayoutHeight;
    engine::Vec3 c = gameObject() ? gameObject()->position() : engine::Vec3{};
    return {(world.x - c.x) * ppu + px.x / 2, px.y / 2 - (world.y - c.y) * ppu};
}

// The inverse of WorldToScreen, except that depth is lost: z comes back as 0.
engine::Vec3 Camera::ScreenToWorld(engine::Vec2 pixels) const {
    engine::Vec2 px = DevicePixels();
    float ppu = px.y / kLayoutHeight;
    engine::Vec3 c = gameObject() ? gameObject()->position() : engine::Vec3{};
    return {c.x + (pixels.x - px.x / 2) / ppu, c.y + (px.y / 2 - pixels.y) / ppu, 0};
}

void Camera::SetTouch(bool on) {
    g_touch_on = on;
}
bool Camera::TouchOn() {
    return g_touch_on;
}

// Goes by the order in which cameras were enabled, not by depth. Without an event receiver it
// falls back to the first camera, and with none enabled it returns nullptr.
Camera* Camera::Main() {
    auto& cams = detail::Cameras();
    for (Camera* c : cams)
        if (c->eventReceiver) return c;
    return cams.empty() ? nullptr : cams.front();
}

void Camera::Awake() {
    InstallDebugOverlayPainter();
}

void Camera::OnEnable() {
    auto& cams = detail::Cameras();
    if (std::find(cams.begin(), cams.end(), this) == cams.end()) cams.push_back(this);
    // OnEnable runs again after each disable, while the hook stays registered. A second hook would
    // make the front camera handle the same input and draw twice in a frame.
    if (hooked_) return;
    hooked_ = true;
    // Every camera hooks in, but only the first enabled one does the frame's work, so the
    // cameras draw in depth order whichever of them was made first.
    engine::FrameHook hook;
    // The callbacks capture this, so the hook carries a watch on the camera's lifetime.
    hook.owner = Watch();
    hook.dispatch_input = [this] {
        if (IsActiveAndEnabled() && !detail::Cameras().empty() && detail::Cameras().front() == this)
            DispatchInput();
    };
    hook.draw = [this](engine::RenderDevice& device) {
        if (IsActiveAndEnabled() && !detail::Cameras().empty() && detail::Cameras().front() == this)
            DrawAll(device);
    };
    engine::World::Get().AddHook(std::move(hook));
}

// When the front camera leaves, the next one in the list takes over the frame's work.
void Camera::OnDisable() {
    std::erase(detail::Cameras(), this);
}

void Camera::DrawAll(engine::RenderDevice& device) {
    static std::vector<Camera*> order;
    // Sorts a copy, because Main and the hooks rely on the shared list staying in enable order.
    // Lower depths draw first and higher ones paint over them.
    order.assign(detail::Cameras().begin(), detail::Cameras().end());
    SortCameras(order, [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    g_building = {};
    for (Camera* c : order) c->DrawView(device);
    // The focus ring goes over all cameras and must not be cut by a panel's clip.
    device.SetClip(nullptr);
    Focus::DrawRing(device);
    g_stats = g_building;
}

const Camera::DrawStats& Camera::LastDrawStats() {
    return g_stats;
}

void Camera::DrawView(engine::RenderDevice& device) {
    static std::vector<DrawItem> items;
    items.clear();
    for (Widget* w : detail::Widgets()) {
        engine::GameObject* o = w->gameObject();
        if (!o || !(cullingMask & LayerBit(o->layer)) || !w->IsActiveAndEnabled()) continue;
        Panel* p = w->OwnerPanel();
        items.push_back({KeyOf(w, p), w, p});
    }
    std::sort(items.begin(), items.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.key < b.key; });

    DrawContext ctx(device, *this);
    if (clearBackground) device.FillRect({0, 0, ctx.screen.x, ctx.screen.y}, backgroundColor);
    const Panel* clip_panel = nullptr;
    bool first = true;
    for (const DrawItem& it : items) {
        // The items are sorted by panel, so the clip changes only where the panel does. The first
        // flag is needed because clip_panel starts as nullptr, which would look like "no change"
        // for a leading widget without a panel.
        if (first || it.panel != clip_panel) {
            first = false;
            clip_panel = it.panel;
            engine::Rect visible;
            if (clip_panel && clip_panel->VisibleRect(visible)) {
                engine::Rect px = ctx.ToScreen(visible);
                ctx.SetClip(&px);
            } else {
                ctx.SetClip(nullptr);
            }
        }
        it.widget->Draw(ctx);
    }
    // The next camera's background fill goes straight to the device and would otherwise be cut by
    // this view's last clip.
    ctx.SetClip(nullptr);
    g_building.widgets += static_cast<int>(items.size());
    g_building.draws += ctx.draws;
    g_building.texture_switches += ctx.texture_switches;
}

engine::GameObject* Camera::HitTest(engine::Vec2 pixels) {
    if (!g_touch_on) return nullptr;
    const engine::Vec2 screen = DevicePixels();
    // The right and bottom edges are outside: on a screen 720 pixels wide, x = 719 can hit and 720
    // cannot.
    if (pixels.x < 0 || pixels.y < 0 || pixels.x >= screen.x || pixels.y >= screen.y)
        return nullptr;
    static std::vector<Camera*> order;
    static std::vector<engine::Collider2D*> colliders;
    order.clear();
    for (Camera* c : detail::Cameras())
        if (c->eventReceiver) order.push_back(c);
    // Top-most camera first. The first camera with any hit decides, whatever keys the objects
    // under lower cameras have.
    SortCameras(order, [](const Camera* a, const Camera* b) { return a->depth > b->depth; });
    colliders.clear();
    if (!order.empty()) {
        engine::World& world = engine::World::Get();
        world.SceneRoot().GetComponentsInChildren<engine::Collider2D>(colliders);
        world.PersistentRoot().GetComponentsInChildren<engine::Collider2D>(colliders);
    }
    for (Camera* cam : order) {
        engine::Vec2 p = cam->ScreenToWorld(pixels).xy();
        engine::GameObject* best = nullptr;
        DrawKey best_key;
        for (engine::Collider2D* c : colliders) {
            engine::GameObject* o = c->gameObject();
            if (!c->IsActiveAndEnabled() || !(cam->cullingMask & LayerBit(o->layer))) continue;
            if (!c->WorldBounds().Contains(p)) continue;
            // Clipped away by a scroll view's panel: not touchable there.
            if (Panel* panel = o->GetComponentInParent<Panel>()) {
                engine::Rect visible;
                if (panel->VisibleRect(visible) && !visible.Contains(p)) continue;
            }
            DrawKey k;
            if (!HitKey(o, k)) {
                Panel* panel = o->GetComponentInParent<Panel>();
                // With no widget to stand for it, the object ranks behind the widgets of its
                // panel, and without a panel behind everything else.
                k = {panel ? panel->depth : INT_MIN, panel ? panel->creationOrder() : 0, INT_MIN,
                     0};
            }
            // On equal keys the collider found first stays.
            if (!best || best_key < k) {
                best = o;
                best_key = k;
            }
        }
        if (best) return best;
    }
    return nullptr;
}

// Works out where a tap meant for the object would land and who would take it. The result keeps
// its defaults when the object is null or inactive, or when no event camera shows its layer.
Camera::Aim Camera::AimAt(engine::GameObject* object) {
    Aim aim;
    if (!object || !object->activeInHierarchy()) return aim;
    // The camera that shows it: the top-most event camera drawing its layer.
    const Camera* cam = nullptr;
    for (Camera* c : detail::Cameras())
        if (c->eventReceiver && (c->cullingMask & LayerBit(object->layer)) &&
            (!cam || c->depth > cam->depth))
            cam = c;
    if (!cam) return aim;
    engine::Vec2 centre = object->position().xy();
    // The collider comes first because HitTest checks collider bounds, which may be centred away
    // from the object's position or its widget.
    if (auto* c = object->GetComponent<engine::Collider2D>(); c && c->IsActiveAndEnabled()) {
        engine::Rect r = c->WorldBounds();
        centre = {r.x + r.w / 2, r.y + r.h / 2};
    } else if (auto* w = object->GetComponent<Widget>()) {
        engine::Rect r = w->WorldRect();
        centre = {r.x + r.w / 2, r.y + r.h / 2};
    }
    aim.pixels = cam->WorldToScreen({centre.x, centre.y, 0});
    const engine::Vec2 screen = DevicePixels();
    aim.on_screen = aim.pixels.x >= 0 && aim.pixels.y >= 0 && aim.pixels.x < screen.x &&
                    aim.pixels.y < screen.y;
    aim.taker = HitTest(aim.pixels);
    // Walks up from the taker, so a hit on a child of the object counts as reaching it, while a
    // hit on its parent or a sibling does not.
    for (engine::GameObject* o = aim.taker; o && !aim.reaches; o = o->parent())
        aim.reaches = o == object;
    return aim;
}

void Camera::Touch(const engine::PointerEvent& ev) {
    switch (ev.type) {
        case engine::PointerEvent::Type::Down:
            PointerDown(ev.window_pos);
            break;
        case engine::PointerEvent::Type::Move:
            PointerMove(ev.window_pos);
            break;
        case engine::PointerEvent::Type::Up:
            PointerUp(ev.window_pos);
            break;
    }
}

void Camera::DispatchInput() {
    for (const engine::PointerEvent& ev : engine::Input::PointerEvents()) Touch(ev);
    // Runs after the pointer events, so it sees any selection change they made.
    Focus::Dispatch();
}

// Cameras pick objects by layer, so a child left on the old layer could be drawn and touched
// through another camera than its parent. Inactive children are moved too.
void SetLayerRecursively(engine::GameObject* object, int layer) {
    if (!object) return;
    object->layer = layer;
    for (auto& ch : object->children()) SetLayerRecursively(ch.get(), layer);
}

// --- DrawContext ---

DrawContext::DrawContext(engine::RenderDevice& dev, const Camera& camera)
    : device(dev),
      ppu(Camera::PixelsPerUnit()),
      view_center(camera.gameObject()->position().xy()),
      screen(DevicePixels()) {}

// The same mapping as Camera::WorldToScreen, but with the view taken when the context was made, so
// one pass stays consistent.
engine::Vec2 DrawContext::ToScreen(engine::Vec2 w) const {
    return {(w.x - view_center.x) * ppu + screen.x / 2, screen.y / 2 - (w.y - view_center.y) * ppu};
}

// World rects start at their bottom edge and screen rects at their top, so the corner to convert
// is y + h. For y = 10 and h = 20 that is 30.
engine::Rect DrawContext::ToScreen(const engine::Rect& r) const {
    engine::Vec2 tl = ToScreen(engine::Vec2{r.x, r.y + r.h});
    return {tl.x, tl.y, r.w * ppu, r.h * ppu};
}

// Keeps its own copy of the rect, since Draw culls against it later and the caller's may be a
// local. Clearing a clip that is not set is skipped.
void DrawContext::SetClip(const engine::Rect* px) {
    if (!px && !has_clip_) return;
    has_clip_ = px != nullptr;
    if (px) clip_ = *px;
    device.SetClip(px);
}

void DrawContext::Draw(engine::TextureId texture, const engine::Quad& q) {
    if (!texture || q.color.a <= 0.002f || q.dst.w == 0 || q.dst.h == 0) return;
    // Cull against the screen (or the clip); a rotated quad by its circle.
    float pad = q.angle != 0 ? std::hypot(q.dst.w, q.dst.h) / 2 : 0;
    float x0 = q.dst.x - pad, y0 = q.dst.y - pad, x1 = q.dst.x + q.dst.w + pad,
          y1 = q.dst.y + q.dst.h + pad;
    float cx0 = 0, cy0 = 0, cx1 = screen.x, cy1 = screen.y;
    if (has_clip_) {
        cx0 = clip_.x, cy0 = clip_.y, cx1 = clip_.x + clip_.w, cy1 = clip_.y + clip_.h;
    }
    // Width or height may be negative, which puts x1 left of x0 (x = 100, w = -40 gives 60), so
    // the edges are ordered before comparing.
    if (std::min(x0, x1) > cx1 || std::max(x0, x1) < cx0 || std::min(y0, y1) > cy1 ||
        std::max(y0, y1) < cy0)
        return;
    // Comes after the culling, so skipped quads count neither as draws nor as texture switches.
    if (texture != last_texture_) {
        ++texture_switches;
        last_texture_ = texture;
    }
    ++draws;
    device.Draw(texture, q);
}

}  // namespace ui
