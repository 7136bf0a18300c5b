#pragma once
// Game controllers through SDL's game controller layer: every pad plugged in (also while the
// game runs) is opened and mapped to engine::Pad by position; the left stick drives the
// D-pad's directions.
#include <SDL.h>

#include <map>

namespace platform {

class SdlPads {
public:
    ~SdlPads();
    // Starts the controller subsystem; pads already plugged in arrive as "added" events.
    void Start();
    bool started() const { return started_; }
    // True when the event was a controller's.
    bool Handle(const SDL_Event& e);

private:
    void Stick(SDL_JoystickID pad, SDL_GameControllerAxis axis, Sint16 value);
    bool started_ = false;
    std::map<SDL_JoystickID, SDL_GameController*> open_;
    // Per pad, the direction each stick axis holds down: -1, 0 or 1.
    std::map<SDL_JoystickID, int> stick_x_, stick_y_;
};

}  // namespace platform
