#pragma once
// Pointer events for one object, where the cameras' hit test sends every touch (the mouse,
// script taps, the jump keys and the autopilot), so all of them act exactly as a player would.
#include "engine/math.h"

namespace engine {

class GameObject;

class Pointer {
public:
    // OnPress(true) on the object's components (and remembers it as pressed).
    static void Press(GameObject* object);
    // OnPress(false); then OnClick when it was pressed and not dragged away.
    static void Release(GameObject* object);
    // The same, with the caller deciding whether the release is a click (a widget root with
    // thresholds of its own).
    static void Release(GameObject* object, bool click);
    static void Drag(GameObject* object, Vec2 delta);  // OnDrag; marks the press as a drag
    static GameObject* Pressed();
    static bool Dragged();
    static void Reset();  // forgets the press in progress
    // A press that moved further than this many layout units is a drag, not a click.
    static constexpr float kClickThreshold = 20.0f;
};

}  // namespace engine
