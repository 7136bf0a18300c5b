#pragma once
// FlightAutopilot: a built-in player for automation and benchmarks. It starts the run from
// the demo and taps the jump button through the same pointer path as a person, aiming at
// the middle of the next gap. It reads only what a player sees (the flyer and the walls
// ahead) and counts frames, never the clock, so a seeded headless run repeats exactly.
#include "engine/component.h"

namespace ui {
class Button;
}
class Character;
class FieldManager;
class GameManager;

class FlightAutopilot : public engine::Component {
public:
    GameManager* game_manager = nullptr;
    Character* character = nullptr;
    FieldManager* field_manager = nullptr;
    ui::Button* btn_jump = nullptr;

    int demo_frames = 40;         // frames of demo glide before the first tap
    float character_half_h = 34;  // the flyer's collider half height
    float character_half_w = 40;
    float wall_half_w = 60;

    // The height the flyer should not sink below, for the gap it is heading to.
    float JumpLine() const;

    void Update() override;

private:
    void Tap();
    bool pressed_ = false;
    int demo_count_ = 0;
};
