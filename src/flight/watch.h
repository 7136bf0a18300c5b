#pragma once
// Watching a run: a player's best run (their record, from the service or the data folder)
// played back in the game scene, as the record says it was flown. The run is someone's
// record, not the player's own: it pays no coins, sets no best, sends nothing, and the game
// scene shows "replay" with a way back. Leaving it, by the back button, the pause popup or at
// its end, returns to the lobby's ranking.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/component.h"

namespace ui {
class Button;
}

namespace watch {

// Plays the record in the next game scene (and goes there); false, with the reason, for a
// record the game cannot fly (damaged, other rules).
bool Start(std::span<const uint8_t> record_bytes, std::string* reason = nullptr);
// The same from the record as the service keeps it (standard base64).
bool StartFromBase64(const std::string& text, std::string* reason = nullptr);
// A watched run is set up or playing (until the lobby takes it back).
bool Active();
// The run has reached its end.
bool Ended();
// Back to the lobby, whose ranking shows again.
void Leave();
// For the lobby, once loaded: true when it comes back from watching (the run is let go).
bool TakeReturn();

// The game scene's part while watching: the back button, and the way back after the end.
class Control : public engine::Component {
public:
    static constexpr float kEndSeconds = 1.5f;  // the end stays on screen this long

    ui::Button* btn_back = nullptr;
    ui::Button* btn_jump = nullptr;         // no finger flies a watched run
    engine::GameObject* go_best = nullptr;  // the watcher's best is not this run's to beat

    void Start() override;
    void Update() override;

private:
    float after_end_ = 0;
    bool leaving_ = false;
};

}  // namespace watch
