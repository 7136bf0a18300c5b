#pragma once
// Platform input as the game sees it: the back key, keys and controller buttons pressed this
// frame, the pointer in layout-independent window coordinates, typed text, and which of the
// three the player used last (the hints' glyphs and the focus ring follow it).
#include <string>
#include <vector>

#include "engine/math.h"

namespace engine {

enum class Key {
    Escape,
    Space,
    Up,
    Enter,
    Backspace,
    F11,
    Left,
    Right,
    Down,
    Tab,
    Shift,
    P,
    Unknown
};

// Controller buttons by position (the platform maps every pad to this layout); the left stick
// arrives as the D-pad.
enum class Pad { A, B, X, Y, Back, Start, Up, Down, Left, Right, Unknown };

enum class Device { None, Pointer, Keyboard, Pad };

const char* KeyName(Key key);
Key KeyFromName(const std::string& name);  // "Escape", "Space", ... ; Unknown otherwise
const char* PadName(Pad button);
Pad PadFromName(const std::string& name);  // "A", "B", "Start", "Up", ... ; Unknown otherwise

struct PointerEvent {
    enum class Type { Down, Up, Move } type;
    Vec2 window_pos;  // window pixels, origin top-left
};

class Input {
public:
    static bool GetKeyDown(Key key);     // pressed this frame
    static bool GetKey(Key key);         // held
    static bool GetPadDown(Pad button);  // pressed this frame
    static bool GetPad(Pad button);      // held
    // Escape, or B on a controller.
    static bool BackPressed() { return GetKeyDown(Key::Escape) || GetPadDown(Pad::B); }
    // P, or Start on a controller.
    static bool PausePressed() { return GetKeyDown(Key::P) || GetPadDown(Pad::Start); }
    static Device LastDevice();
    static const std::string& TextTyped();  // UTF-8 typed this frame
    static bool BackspaceTyped() { return GetKeyDown(Key::Backspace); }
    static Vec2 PointerWindowPos();
    static bool PointerHeld();
    // Mouse wheel notches this frame: positive away from the player (up), negative towards.
    static float WheelSteps();

    // Platform and script use.
    static void BeginFrame();
    static void PressKey(Key key);
    static void ReleaseKey(Key key);
    static void PressPad(Pad button);
    static void ReleasePad(Pad button);
    static void AddText(const std::string& utf8);
    static void Pointer(PointerEvent ev);
    static void Wheel(float steps);
    static const std::vector<PointerEvent>& PointerEvents();
    // Forgets every key and the pointer (tests start from nothing held).
    static void Reset();
};

}  // namespace engine
