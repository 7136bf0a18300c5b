#pragma once
// Plays an automation script against the running game, one frame at a time, through the
// same paths a player's input takes. tap, press, release and drag are one finger on the
// screen: it goes down on the middle of the named object and the touch goes wherever the
// hit test sends it. A line whose touch would not reach its object (covered, off the
// screen, input blocked) fails, naming what took the touch, and is not played.
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/script.h"

namespace engine {
class GameObject;
}

namespace dorvik {

class ScriptRunner {
public:
    explicit ScriptRunner(std::vector<engine::ScriptAction> actions)
        : actions_(std::move(actions)) {}
    // Runs every action that is due at the given unscaled time.
    void Step(double now);
    bool Failed() const { return !errors_.empty(); }
    // The failed lines' messages, in order (also logged as errors).
    const std::vector<std::string>& Errors() const { return errors_; }
    bool HasScreenshots() const;

private:
    // The finger: down from a line's tap, press or drag until its release.
    struct Finger {
        bool down = false;
        int line = 0;
        engine::Vec2 at{}, now{};  // device pixels: where it went down, where it is
        bool lift_next = false;    // a tap: lifted on the next frame
        bool dragging = false;     // a drag: moved over kDragSeconds, then lifted
        engine::Vec2 drag_px{};    // the whole drag in device pixels
        double start = 0;
    };
    void Run(const engine::ScriptAction& a, double now);
    void Fail(const engine::ScriptAction& a, const std::string& why);
    engine::GameObject* Resolve(const engine::ScriptAction& a);
    // Puts the finger down on the object's middle: false (the line failed) when the finger
    // is already down or the touch would not reach the object.
    bool Down(const engine::ScriptAction& a, engine::GameObject* o);
    void Lift();

    std::vector<engine::ScriptAction> actions_;
    size_t next_ = 0;
    std::vector<int> keys_release_next_;
    std::vector<int> pads_release_next_;
    Finger finger_;
    std::vector<std::string> errors_;
};

}  // namespace dorvik
