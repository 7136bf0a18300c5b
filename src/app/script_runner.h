#pragma once
// Plays an automation script against the running game, one frame at a time, through the
// same paths a player's input takes.
#include <string>
#include <vector>

#include "engine/lifetime.h"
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
    bool Failed() const { return failed_; }
    bool HasScreenshots() const;

private:
    struct Drag {
        engine::GameObject* object;
        engine::LifetimeWatch watch;
        float dx, dy, moved_x = 0, moved_y = 0;
        double start = 0;
    };
    void Run(const engine::ScriptAction& a, double now);
    engine::GameObject* Resolve(const engine::ScriptAction& a);

    std::vector<engine::ScriptAction> actions_;
    size_t next_ = 0;
    std::vector<std::pair<engine::GameObject*, engine::LifetimeWatch>> release_next_;
    std::vector<int> keys_release_next_;
    std::vector<Drag> drags_;
    bool failed_ = false;
};

}  // namespace dorvik
