#pragma once
// Platform input as the game sees it: the back key, keys pressed this frame, the pointer
// in layout-independent window coordinates, and typed text.
#include <string>
#include <vector>

#include "engine/math.h"

namespace engine {

enum class Key { Escape, Space, Up, Enter, Backspace, F11, Left, Right, Down, Tab, Unknown };

const char* KeyName(Key key);
Key KeyFromName(const std::string& name);  // "Escape", "Space", ... ; Unknown otherwise

struct PointerEvent {
    enum class Type { Down, Up, Move } type;
    Vec2 window_pos;  // window pixels, origin top-left
};

class Input {
public:
    static bool GetKeyDown(Key key);  // pressed this frame
    static bool GetKey(Key key);      // held
    static bool BackPressed() { return GetKeyDown(Key::Escape); }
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
    static void AddText(const std::string& utf8);
    static void Pointer(PointerEvent ev);
    static void Wheel(float steps);
    static const std::vector<PointerEvent>& PointerEvents();
    // Forgets every key and the pointer (tests start from nothing held).
    static void Reset();
};

}  // namespace engine
