#pragma once
// Switches that automation sets and the game reads: the autopilot, which flies runs
// through the same input path as a player.
namespace engine {

class Automation {
public:
    static bool Autopilot();
    static void SetAutopilot(bool on);
};

}  // namespace engine
