#pragma once
// An aid for tests that drive the game with a real pointer: it lists the buttons a player can
// see and click right now, with their rectangles in window pixels, as a "buttons" trace event.
//   {"ev":"buttons","w":720,"h":1280,"touch":true,"covered":3,
//    "buttons":[{"path":"UI Root/Menu_Main/btn_start","x":..,"y":..,"w":..,"h":..,
//                "cx":..,"cy":..}], "disabled":["..."]}
// x, y, w, h: the part of the button inside the window and its scroll view's clip; cx, cy: a
// point of it that nothing drawn on top covers (the centre when it can). A button covered
// everywhere by something drawn over it (a popup and its dimming) is only counted.
//
// What is on screen is judged from what is drawn, not from the pointer's hit test, so a
// button the hit test gets wrong still shows up here and a click on it can be seen to fail.
#include <nlohmann/json.hpp>
#include <string>

namespace dorvik {

class UiProbe {
public:
    // The buttons of the frame drawn last (the fields of a "buttons" event, without the head).
    static nlohmann::ordered_json Snapshot();
    // Writes one "buttons" event now.
    static void Emit();
    // When watching, Frame writes a "buttons" event each time the screen settles on buttons
    // other than those of the last event (other buttons, or the same ones moved), and once
    // the screen is still after each click or key.
    // With a folder, the first screens each also go to a picture there, named in the event
    // ("shot").
    static void SetWatch(bool on, std::string shots_folder = {});
    static void Frame(double now);
    static void Reset();
};

}  // namespace dorvik
