/*
 * Holds one press at a time in a single record and turns presses, drags and releases into calls on
 * the components of the object given. Press starts the record, Drag adds movement to it, and
 * Release reads it to decide on a click before clearing it.
 */
#include "engine/pointer.h"

#include <cmath>

#include "engine/object.h"

namespace engine {
namespace {
struct PointerState {
    GameObject* pressed = nullptr;
    LifetimeWatch watch;
    Vec2 travelled{};
    bool dragged = false;
};
PointerState g;

template <typename Fn>
void Send(GameObject* o, Fn&& fn) {
    if (!o || o->Destroyed()) return;
    auto& comps = o->components();
    for (size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i].get();
        if (!c->Destroyed() && c->IsActiveAndEnabled()) fn(*c);
    }
}
}  // namespace

void Pointer::Reset() {
    g = PointerState{};
}

void Pointer::Press(GameObject* object) {
    g = PointerState{};
    if (!object) return;
    g.pressed = object;
    g.watch = object->Watch();
    Send(object, [](Component& c) { c.OnPress(true); });
}

void Pointer::Release(GameObject* object) {
    bool was_pressed = g.pressed == object && g.watch.Alive();
    Release(object, was_pressed && !g.dragged);
}

void Pointer::Release(GameObject* object, bool click) {
    // Cleared before the handlers run, so a press that a handler starts is not wiped on return.
    g = PointerState{};
    if (!object) return;
    Send(object, [](Component& c) { c.OnPress(false); });
    if (click) Send(object, [](Component& c) { c.OnClick(); });
}

void Pointer::Drag(GameObject* object, Vec2 delta) {
    if (g.pressed == object) {
        // Sums the net offset, not the path: 15 right then 15 left gives 0. Once set, dragged
        // stays set even if the pointer returns.
        g.travelled = g.travelled + delta;
        if (std::hypot(g.travelled.x, g.travelled.y) > kClickThreshold) g.dragged = true;
    }
    Send(object, [delta](Component& c) { c.OnDrag(delta); });
}

GameObject* Pointer::Pressed() {
    return g.watch.Alive() ? g.pressed : nullptr;
}
bool Pointer::Dragged() {
    return g.dragged;
}

}  // namespace engine
