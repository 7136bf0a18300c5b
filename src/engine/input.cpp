/*
 * Keeps one process-wide snapshot of player input: platform or script code feeds it through the
 * press, release, text, pointer and wheel calls, and the getters read it back. BeginFrame drops
 * what belongs to a single frame and keeps held state, pointer position and last device, so it has
 * to run before that frame's input is fed in. Nothing here locks, so feeding and reading need to
 * happen on one thread.
 */
#include "engine/input.h"

#include <array>

namespace engine {
namespace {
// Unknown has to stay the last enumerator: its value plus one sizes the arrays, here 12 + 1 = 13
// keys.
constexpr size_t kKeys = static_cast<size_t>(Key::Unknown) + 1;
constexpr size_t kPads = static_cast<size_t>(Pad::Unknown) + 1;
struct InputState {
    std::array<bool, kKeys> down{}, held{};
    std::array<bool, kPads> pad_down{}, pad_held{};
    std::string text;
    Vec2 pointer{};
    bool pointer_held = false;
    float wheel = 0;
    std::vector<PointerEvent> events;
    Device last = Device::None;
};
InputState g;
// Indexed by enum value, so the order must match Key; the assert below checks the count only.
constexpr const char* kNames[] = {"Escape", "Space", "Up",  "Enter", "Backspace", "F11",    "Left",
                                  "Right",  "Down",  "Tab", "Shift", "P",         "Unknown"};
static_assert(std::size(kNames) == kKeys);
constexpr const char* kPadNames[] = {"A",  "B",    "X",    "Y",     "Back",   "Start",
                                     "Up", "Down", "Left", "Right", "Unknown"};
static_assert(std::size(kPadNames) == kPads);
}  // namespace

const char* KeyName(Key key) {
    return kNames[static_cast<size_t>(key)];
}

Key KeyFromName(const std::string& name) {
    for (size_t i = 0; i + 1 < kKeys; ++i)
        if (name == kNames[i]) return static_cast<Key>(i);
    // Accepted aliases that KeyName never returns: "Back" reads as Escape, which is written back
    // as "Escape".
    if (name == "Back") return Key::Escape;
    if (name == "Return") return Key::Enter;
    return Key::Unknown;
}

const char* PadName(Pad button) {
    return kPadNames[static_cast<size_t>(button)];
}

Pad PadFromName(const std::string& name) {
    for (size_t i = 0; i + 1 < kPads; ++i)
        if (name == kPadNames[i]) return static_cast<Pad>(i);
    return Pad::Unknown;
}

bool Input::GetKeyDown(Key key) {
    return g.down[static_cast<size_t>(key)];
}
bool Input::GetKey(Key key) {
    return g.held[static_cast<size_t>(key)];
}
bool Input::GetPadDown(Pad button) {
    return g.pad_down[static_cast<size_t>(button)];
}
bool Input::GetPad(Pad button) {
    return g.pad_held[static_cast<size_t>(button)];
}
Device Input::LastDevice() {
    return g.last;
}
const std::string& Input::TextTyped() {
    return g.text;
}
Vec2 Input::PointerWindowPos() {
    return g.pointer;
}
bool Input::PointerHeld() {
    return g.pointer_held;
}
float Input::WheelSteps() {
    return g.wheel;
}

void Input::BeginFrame() {
    g.down.fill(false);
    g.pad_down.fill(false);
    g.text.clear();
    g.wheel = 0;
    g.events.clear();
}
void Input::PressKey(Key key) {
    if (key == Key::Unknown) return;
    // A repeated press of a held key is no new press, so GetKeyDown stays true for one frame only.
    if (!g.held[static_cast<size_t>(key)]) g.down[static_cast<size_t>(key)] = true;
    g.held[static_cast<size_t>(key)] = true;
    g.last = Device::Keyboard;
}
void Input::ReleaseKey(Key key) {
    // `down` is left alone, so a press and release within one frame still count as pressed.
    g.held[static_cast<size_t>(key)] = false;
}
void Input::PressPad(Pad button) {
    if (button == Pad::Unknown) return;
    if (!g.pad_held[static_cast<size_t>(button)]) g.pad_down[static_cast<size_t>(button)] = true;
    g.pad_held[static_cast<size_t>(button)] = true;
    g.last = Device::Pad;
}
void Input::ReleasePad(Pad button) {
    g.pad_held[static_cast<size_t>(button)] = false;
}
void Input::AddText(const std::string& utf8) {
    g.text += utf8;
}
void Input::Pointer(PointerEvent ev) {
    g.pointer = ev.window_pos;
    // Moves update the position but not the last device; only a press does.
    if (ev.type == PointerEvent::Type::Down) {
        g.pointer_held = true;
        g.last = Device::Pointer;
    }
    if (ev.type == PointerEvent::Type::Up) g.pointer_held = false;
    g.events.push_back(ev);
}
void Input::Wheel(float steps) {
    g.wheel += steps;
    g.last = Device::Pointer;
}
const std::vector<PointerEvent>& Input::PointerEvents() {
    return g.events;
}
void Input::Reset() {
    g = InputState{};
}

}  // namespace engine
