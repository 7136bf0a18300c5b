#include "app/ui_probe.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "engine/application.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/platform.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/label.h"
#include "ui/panel.h"
#include "ui/sprite.h"
#include "ui/texture.h"
#include "ui/ui_registry.h"
#include "ui/widget.h"

namespace dorvik {
namespace {

using engine::GameObject;
using engine::Rect;
using engine::Vec2;

// Screen rectangles here are in device pixels, top-left origin, y down.
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    bool Contains(Vec2 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
    Box Cut(const Box& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// Draw order of a widget: camera depth, then what the camera sorts by.
using Order = std::tuple<int, int, uint64_t, int, uint64_t>;

struct Drawn {
    Order order;
    GameObject* object;
    Box box;  // already cut by its scroll view's clip
};

ui::Camera* CameraFor(const GameObject* o) {
    ui::Camera* best = nullptr;
    for (ui::Camera* c : ui::detail::Cameras())
        if ((c->cullingMask & ui::LayerBit(o->layer)) && (!best || c->depth > best->depth))
            best = c;
    return best;
}

Box ToScreen(const ui::Camera& cam, const Rect& r) {
    Vec2 a = cam.WorldToScreen({r.x, r.y + r.h, 0});
    Vec2 b = cam.WorldToScreen({r.x + r.w, r.y, 0});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The part of the screen an object under this panel can show in (the whole screen when no
// scroll view clips it).
Box ClipOf(const GameObject* o, const ui::Camera& cam, const Box& screen) {
    Rect visible;
    if (auto* panel = o->GetComponentInParent<ui::Panel>(); panel && panel->VisibleRect(visible))
        return screen.Cut(ToScreen(cam, visible));
    return screen;
}

Order OrderOf(const ui::Widget* w, const ui::Camera& cam) {
    const ui::Panel* p = w->OwnerPanel();
    return {cam.depth, p ? p->depth : 0, p ? p->creationOrder() : 0, w->depth, w->creationOrder()};
}

// Whether the widget puts anything on the screen: an empty label or a bare widget (the touch
// area of a full-screen button) shows nothing and hides nothing.
bool Shows(const ui::Widget* w) {
    if (w->FinalAlpha() * w->color.a <= 0.02f) return false;
    if (auto* s = dynamic_cast<const ui::Sprite*>(w)) return s->HasSprite();
    if (auto* l = dynamic_cast<const ui::Label*>(w)) return !l->text().empty();
    if (auto* t = dynamic_cast<const ui::Texture*>(w)) return t->mainTexture != 0;
    return false;
}

bool Under(const GameObject* o, const GameObject* top) {
    for (; o; o = o->parent())
        if (o == top) return true;
    return false;
}

std::string PathOf(const GameObject* o) {
    std::vector<const std::string*> names;
    for (; o && o->parent(); o = o->parent()) names.push_back(&o->name());
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += **it;
    }
    return path;
}

// Whether the player sees the button at p: something of its own is drawn there (or it is a
// bare touch area there) and nothing else is drawn over that.
bool SeenAt(const GameObject* button, const ui::Widget* bare, const ui::Camera& cam,
            const std::vector<Drawn>& drawn, Vec2 p) {
    bool found = false;
    Order own{};
    if (bare) {
        own = OrderOf(bare, cam);
        found = true;
    }
    for (const Drawn& d : drawn)
        if (Under(d.object, button) && d.box.Contains(p) && (!found || own < d.order)) {
            own = d.order;
            found = true;
        }
    if (!found) return false;
    for (const Drawn& d : drawn)
        if (own < d.order && d.box.Contains(p) && !Under(d.object, button)) return false;
    return true;
}

struct Watch {
    bool on = false;
    nlohmann::ordered_json last_frame, last_emitted;
    double stable_since = 0;
    int stable_frames = 0;
    std::string shots;
    int shots_taken = 0;
};
Watch g_watch;

// The same buttons at about the same places (a pulsing or pressed button stays the same).
bool SameButtons(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b, float slack) {
    if (a.is_null() || b.is_null()) return false;
    if (a["touch"] != b["touch"] || a["w"] != b["w"] || a["h"] != b["h"]) return false;
    if (a["disabled"] != b["disabled"]) return false;
    const auto &x = a["buttons"], &y = b["buttons"];
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i]["path"] != y[i]["path"]) return false;
        auto mid = [](const nlohmann::ordered_json& e, const char* pos, const char* size) {
            return e[pos].get<float>() + e[size].get<float>() / 2;
        };
        if (std::abs(mid(x[i], "x", "w") - mid(y[i], "x", "w")) > slack ||
            std::abs(mid(x[i], "y", "h") - mid(y[i], "y", "h")) > slack)
            return false;
    }
    return true;
}

}  // namespace

nlohmann::ordered_json UiProbe::Snapshot() {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    engine::World& world = engine::World::Get();
    engine::RenderDevice* dev = world.Renderer();
    float pw = dev ? static_cast<float>(dev->PixelWidth()) : 0;
    float ph = dev ? static_cast<float>(dev->PixelHeight()) : 0;
    if (pw <= 0 || ph <= 0) pw = 720, ph = 1280;  // what the cameras lay out for then
    engine::Platform* platform = engine::Application::GetPlatform();
    const float ratio = platform && platform->PixelRatio() > 0 ? platform->PixelRatio() : 1.0f;
    const Box screen{0, 0, pw, ph};
    out["w"] = std::lround(pw / ratio);
    out["h"] = std::lround(ph / ratio);
    out["touch"] = ui::Camera::TouchOn();

    std::vector<Drawn> drawn;
    for (ui::Widget* w : ui::detail::Widgets()) {
        GameObject* o = w->gameObject();
        if (!o || !w->IsActiveAndEnabled() || !Shows(w)) continue;
        ui::Camera* cam = CameraFor(o);
        if (!cam) continue;
        Box box = ToScreen(*cam, w->WorldRect()).Cut(ClipOf(o, *cam, screen));
        if (!box.Empty()) drawn.push_back({OrderOf(w, *cam), o, box});
    }

    std::vector<ui::Button*> buttons;
    world.SceneRoot().GetComponentsInChildren<ui::Button>(buttons);
    world.PersistentRoot().GetComponentsInChildren<ui::Button>(buttons);
    auto list = nlohmann::ordered_json::array();
    auto disabled = nlohmann::ordered_json::array();
    int covered = 0;
    for (ui::Button* b : buttons) {
        GameObject* o = b->gameObject();
        if (!b->IsActiveAndEnabled()) continue;
        ui::Camera* cam = CameraFor(o);
        if (!cam) continue;
        const ui::Widget* own = o->GetComponent<ui::Widget>();
        const ui::Widget* bare =
            own && !Shows(own) && typeid(*own) == typeid(ui::Widget) ? own : nullptr;
        // Where it is: its own widget, else its touch area, else what its parts draw.
        Box box;
        if (own) {
            box = ToScreen(*cam, own->WorldRect());
        } else if (auto* c = o->GetComponent<engine::Collider2D>()) {
            box = ToScreen(*cam, c->WorldBounds());
        } else {
            bool any = false;
            for (const Drawn& d : drawn)
                if (Under(d.object, o)) {
                    box = any ? Box{std::min(box.x0, d.box.x0), std::min(box.y0, d.box.y0),
                                    std::max(box.x1, d.box.x1), std::max(box.y1, d.box.y1)}
                              : d.box;
                    any = true;
                }
            if (!any) continue;
        }
        box = box.Cut(ClipOf(o, *cam, screen));
        if (box.Empty()) continue;  // off screen, or scrolled out of its list
        if (!b->isEnabled()) {
            disabled.push_back(PathOf(o));
            continue;
        }
        // The centre when it shows there, else the nearest point of a grid over it that does.
        constexpr int kGrid = 7;
        std::vector<Vec2> points{{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2}};
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j)
                points.push_back({box.x0 + (box.x1 - box.x0) * (i + 0.5f) / kGrid,
                                  box.y0 + (box.y1 - box.y0) * (j + 0.5f) / kGrid});
        std::stable_sort(points.begin() + 1, points.end(), [&](Vec2 a, Vec2 c) {
            return std::hypot(a.x - points[0].x, a.y - points[0].y) <
                   std::hypot(c.x - points[0].x, c.y - points[0].y);
        });
        auto seen = std::find_if(points.begin(), points.end(),
                                 [&](Vec2 p) { return SeenAt(o, bare, *cam, drawn, p); });
        if (seen == points.end()) {
            ++covered;
            continue;
        }
        list.push_back({{"path", PathOf(o)},
                        {"x", std::lround(box.x0 / ratio)},
                        {"y", std::lround(box.y0 / ratio)},
                        {"w", std::lround((box.x1 - box.x0) / ratio)},
                        {"h", std::lround((box.y1 - box.y0) / ratio)},
                        {"cx", std::lround(seen->x / ratio)},
                        {"cy", std::lround(seen->y / ratio)}});
    }
    out["covered"] = covered;
    out["buttons"] = std::move(list);
    out["disabled"] = std::move(disabled);
    return out;
}

void UiProbe::Emit() {
    engine::Trace::Emit("buttons", Snapshot());
}

void UiProbe::SetWatch(bool on, std::string shots_folder) {
    g_watch = {};
    g_watch.on = on;
    g_watch.shots = std::move(shots_folder);
}

void UiProbe::Frame(double now) {
    if (!g_watch.on || !engine::Trace::Enabled()) return;
    nlohmann::ordered_json snap = Snapshot();
    // Settled: the same for a while and some frames (a popup done sliding in, a list done
    // scrolling; a slow frame is no while), and taking touches.
    constexpr double kSettleSeconds = 0.2;
    constexpr int kSettleFrames = 8;
    constexpr float kFrameSlack = 2, kMovedSlack = 12;
    // A click or a key always earns a fresh event once the screen is still again, changed or
    // not: whoever clicked learns when the game has taken it in.
    bool input =
        engine::Input::PointerEvents().end() !=
        std::find_if(engine::Input::PointerEvents().begin(), engine::Input::PointerEvents().end(),
                     [](auto& e) { return e.type != engine::PointerEvent::Type::Move; });
    for (engine::Key k : {engine::Key::Escape, engine::Key::Space, engine::Key::Up,
                          engine::Key::Enter, engine::Key::F11})
        input = input || engine::Input::GetKeyDown(k);
    if (input) g_watch.last_emitted = nullptr;
    if (input || !SameButtons(snap, g_watch.last_frame, kFrameSlack)) {
        g_watch.stable_since = now;
        g_watch.stable_frames = 0;
    } else {
        ++g_watch.stable_frames;
    }
    g_watch.last_frame = snap;
    if (now - g_watch.stable_since < kSettleSeconds || g_watch.stable_frames < kSettleFrames ||
        !snap["touch"].get<bool>())
        return;
    if (SameButtons(snap, g_watch.last_emitted, kMovedSlack)) return;
    constexpr int kMaxShots = 60;
    if (auto* r = engine::World::Get().Renderer();
        r && !g_watch.shots.empty() && g_watch.shots_taken < kMaxShots) {
        std::string file = fmt::format("{}/screen-{:03}.png", g_watch.shots, ++g_watch.shots_taken);
        r->SaveScreenshot(file);
        snap["shot"] = file;
    }
    engine::Trace::Emit("buttons", snap);
    g_watch.last_emitted = std::move(snap);
}

void UiProbe::Reset() {
    g_watch = {};
}

}  // namespace dorvik
