#pragma once
// Keyboard and controller focus. Every enabled button and text input a finger could reach
// right now is a stop (a popup's cover hides what lies behind it, so an open popup takes the
// focus and closing it gives it back), and so is a scroll view with nothing to press in it.
// Entries of a scroll view count while the view is reachable, and the view scrolls to show
// the focused one (a snapping list centres it, as a swipe would).
//
// Per frame, after the pointer's events:
//   | input                              | effect                                          |
//   |------------------------------------|-------------------------------------------------|
//   | pointer press or wheel             | hides the ring                                  |
//   | any focus key while the ring hides | shows it (on the last focus, else the default)  |
//   | arrows, D-pad, left stick          | the nearest stop that way; held: repeats        |
//   | Tab / Shift+Tab                    | next / previous in reading order; a list counts |
//   |                                    | once                                            |
//   | Enter, Space, pad A                | a press at the stop's middle through the hit    |
//   |                                    | test; the release when the key comes up         |
// A focused text input takes the typing (and Enter, Space and Backspace are its own). While
// a touch reaches an object whose Focusable owns the jump keys (a run's jump button), the
// keys are the game's: no ring, no focus. A new scene starts with the ring hidden. Focus
// moves are traced as "focus" with the object's path.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/render.h"

namespace engine {
class GameObject;
}

namespace ui {

class Sprite;

// Optional: how an object takes part in focus.
class Focusable : public engine::Component {
public:
    bool skip = false;          // never focused (a full-screen button)
    bool ownsJumpKeys = false;  // while a touch reaches it, the keys are the game's
    bool first = false;         // where the focus starts on its screen

    void OnEnable() override;
    void OnDisable() override;
    bool WantsUpdate() const override { return false; }
};

class Focus {
public:
    enum class Move { Up, Down, Left, Right, Next, Previous };

    // Reads this frame's keys and pad buttons (what the cameras' input hook does).
    static void Dispatch();
    // Draws the ring over everything (what the cameras' draw hook does last).
    static void DrawRing(engine::RenderDevice& device);

    static engine::GameObject* Current();
    static bool RingShown();
    // Where the ring sits, in device pixels (y down); empty when it is hidden.
    static engine::Rect RingPixels();
    // What the keys reach now, in reading order.
    static std::vector<engine::GameObject*> Stops();
    // Moves the focus as a key would (shows the ring first if it was hidden).
    static void Step(Move move);

    // The ring's looks: a sliced frame for boxes, a circle for round buttons. Their objects
    // stay inactive; the ring draws them itself, over every camera.
    static void SetRing(Sprite* box, Sprite* round);
    // Calmer ring: no glide between stops, no pulse.
    static void SetReduceMotion(bool on);
    static void Reset();  // forgets the focus, the ring and held keys (tests, scene loads)
};

// "Menu_Main/btn_start": the object's names below its root, as scripts and traces name it.
std::string ObjectPath(const engine::GameObject* object);

}  // namespace ui
