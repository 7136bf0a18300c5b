/*
 * Feeds SDL game controller events into engine::Input as pad presses and releases. Start brings up
 * the subsystem and Handle then takes the events: device events open and close pads in open_,
 * button events go through MapButton, and left stick motion goes to Stick, which uses Lean to turn
 * an axis into a held direction. What an axis holds is kept per pad in stick_x_ and stick_y_, so
 * input is sent only when that changes. The destructor closes the open pads before it ends the
 * subsystem.
 */
#include "platform/sdl/sdl_pads.h"

#include "engine/input.h"
#include "engine/log.h"

namespace platform {
namespace {
// A stick past this leans that way; it lets go below the smaller value, so a thumb resting
// near the edge does not flicker the focus.
constexpr Sint16 kStickOn = 16000, kStickOff = 9000;

engine::Pad MapButton(Uint8 b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            return engine::Pad::A;
        case SDL_CONTROLLER_BUTTON_B:
            return engine::Pad::B;
        case SDL_CONTROLLER_BUTTON_X:
            return engine::Pad::X;
        case SDL_CONTROLLER_BUTTON_Y:
            return engine::Pad::Y;
        case SDL_CONTROLLER_BUTTON_BACK:
            return engine::Pad::Back;
        case SDL_CONTROLLER_BUTTON_START:
            return engine::Pad::Start;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return engine::Pad::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return engine::Pad::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return engine::Pad::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return engine::Pad::Right;
        default:
            return engine::Pad::Unknown;
    }
}

// Takes the last lean and gives the new one: 12000 stays 1 when was is 1, but gives 0 when was is
// 0. A quick flip to the far side goes straight from 1 to -1, since the outer limits are tested
// first.
int Lean(int was, Sint16 v) {
    if (v >= kStickOn) return 1;
    if (v <= -kStickOn) return -1;
    if (was > 0 && v > kStickOff) return 1;
    if (was < 0 && v < -kStickOff) return -1;
    return 0;
}
}  // namespace

SdlPads::~SdlPads() {
    for (auto& [id, pad] : open_) SDL_GameControllerClose(pad);
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// A repeated call does nothing while the subsystem runs. A failed one clears started_, so it can
// be tried again and the destructor does not quit what never began.
void SdlPads::Start() {
    if (started_) return;
    started_ = true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        engine::LogWarning("No game controllers: {}", SDL_GetError());
        started_ = false;
    }
}

void SdlPads::Stick(SDL_JoystickID pad, SDL_GameControllerAxis axis, Sint16 value) {
    const bool x = axis == SDL_CONTROLLER_AXIS_LEFTX;
    int& was = (x ? stick_x_ : stick_y_)[pad];
    const int now = Lean(was, value);
    if (now == was) return;
    // SDL's stick y grows downwards.
    const engine::Pad less = x ? engine::Pad::Left : engine::Pad::Up;
    const engine::Pad more = x ? engine::Pad::Right : engine::Pad::Down;
    // Release comes before press, so a jump from -1 to 1 lets Left go before Right goes down.
    if (was < 0) engine::Input::ReleasePad(less);
    if (was > 0) engine::Input::ReleasePad(more);
    if (now < 0) engine::Input::PressPad(less);
    if (now > 0) engine::Input::PressPad(more);
    was = now;
}

bool SdlPads::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                // An added event carries a device index in which, but the later events carry the
                // instance id, so open_ is keyed by the id.
                SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                // SDL counts how often a controller is opened, so this close gives back only the
                // extra open and pad can still be named below.
                if (open_.count(id))
                    SDL_GameControllerClose(pad);  // already open: SDL reports pads at start too
                else
                    open_[id] = pad;
                engine::LogInfo("Game controller: {}", SDL_GameControllerName(pad));
            }
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (auto it = open_.find(e.cdevice.which); it != open_.end()) {
                SDL_GameControllerClose(it->second);
                open_.erase(it);
                // A pad pulled out mid-press must not leave its buttons held down.
                for (int b = 0; b < static_cast<int>(engine::Pad::Unknown); ++b)
                    engine::Input::ReleasePad(static_cast<engine::Pad>(b));
                stick_x_.erase(e.cdevice.which);
                stick_y_.erase(e.cdevice.which);
            }
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
            engine::Input::PressPad(MapButton(e.cbutton.button));
            return true;
        case SDL_CONTROLLERBUTTONUP: {
            engine::Pad b = MapButton(e.cbutton.button);
            if (b != engine::Pad::Unknown) engine::Input::ReleasePad(b);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ||
                e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                Stick(e.caxis.which, static_cast<SDL_GameControllerAxis>(e.caxis.axis),
                      e.caxis.value);
            return true;
        default:
            return false;
    }
}

}  // namespace platform
