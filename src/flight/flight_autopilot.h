#pragma once
// FlightAutopilot: a built-in player for automation and benchmarks. It starts the run from
// the demo and taps the jump button through the same pointer path as a person, aiming at
// the middle of the next gap. When a cage is ahead it flies low through it to free the
// character, but only if a rehearsal of that path says it can still climb to the gap after
// the cage. It reads only what a player sees (the flyer, the walls and the cage ahead) and
// counts frames, never the clock, so a seeded headless run repeats exactly.
#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace ui {
class Button;
class Widget;
}  // namespace ui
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
    bool rescue = true;  // go for the cage when it is safe to

    // The height the flyer should not sink below, for the gap it is heading to.
    float JumpLine() const;
    // True while the autopilot is flying down to a cage.
    bool IsRescuing() const { return rescuing_; }

    void Update() override;

private:
    struct Gap {
        float x, bottom, top;
    };
    struct Box {
        float left, right, bottom, top;
    };
    // The walls ahead, sorted by x; refilled in place so a frame allocates nothing, and only
    // when a wall was laid, taken back or moved since the last look.
    const std::vector<Gap>& Gaps() const;
    bool GapsCurrent() const;
    bool CageBox(Box& out) const;
    // The first gap the flyer (centre x) is not clear of yet, or nullptr.
    const Gap* GapAhead(const std::vector<Gap>& gaps, float x) const;
    float NormalLine(const std::vector<Gap>& gaps, float x) const;
    // Whether the rescue path taps at this state (centre x, y, speed fly per step).
    bool RescueTap(const std::vector<Gap>& gaps, const Box& cage, float x, float y,
                   float fly) const;
    // Rehearses the rescue from the flyer's state in fixed steps: true when it reaches the
    // cage and then clears the walls after it with room to spare.
    bool RescueIsSafe(const std::vector<Gap>& gaps, const Box& cage, int late_steps) const;
    void Tap();
    // What the gaps were made from: the pools' versions, each wall's transform stamp and the
    // lower wall's height.
    struct Source {
        const engine::GameObject* wall;
        uint64_t stamp;
        const ui::Widget* widget;  // the lower wall's, else nullptr
        int height;
    };
    mutable std::vector<Gap> gaps_;
    mutable std::vector<Source> sources_;
    mutable uint64_t bot_version_ = UINT64_MAX, top_version_ = UINT64_MAX;
    bool pressed_ = false;
    engine::Vec2 pressed_at_{};
    bool rescuing_ = false;
    int demo_count_ = 0;
};
