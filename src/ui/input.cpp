/*
 * Holds a field's value as UTF-8 and mirrors it into a Label. At most one field is the static
 * selection: Select takes it over and starts the platform's text input, and Deselect gives it up.
 * Update does nothing for other fields; for the selected one it appends typed text, handles
 * Backspace and Enter and blinks the caret. Refresh then decides whether the label shows the
 * placeholder or the value.
 */
#include "ui/input.h"

#include "engine/application.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/platform.h"
#include "engine/time.h"
#include "ui/label.h"

namespace ui {

Input* Input::selection = nullptr;
Input* Input::current = nullptr;

size_t Utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Cuts just before the first byte of character n + 1, so no character is split: "aéb" with n = 2
// is cut at byte 3 and gives "aé".
std::string Utf8Truncate(const std::string& s, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == n) return s.substr(0, i);
            ++count;
        }
    }
    return s;
}

namespace {
// Removes continuation bytes from the back until the lead byte is gone too, so one Backspace takes
// a whole three-byte Korean syllable.
void PopLastCharacter(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

// One-line input: tabs, line breaks and other control characters are not text.
std::string WithoutControls(const std::string& s) {
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    return out;
}
}  // namespace

void Input::Awake() {
    if (!label) label = gameObject()->GetComponent<Label>();
    if (!label) label = gameObject()->GetComponentInChildren<Label>(true);
    Refresh();
}

void Input::Start() {
    Refresh();
}

void Input::SetValue(const std::string& text) {
    std::string v = characterLimit > 0 ? Utf8Truncate(text, characterLimit) : text;
    // Compared after the cut, so a text that differs only beyond the limit does not fire onChange.
    if (v == value_) return;
    value_ = std::move(v);
    Refresh();
    if (onChange) onChange();
}

void Input::Select() {
    if (selection == this) return;
    // The old field must let go first: Deselect ignores a field that is not the selection, and its
    // StopTextInput has to come before the StartTextInput below.
    if (selection) selection->Deselect();
    selection = this;
    blink_ = 0;
    caret_on_ = true;
    if (auto* p = engine::Application::GetPlatform()) p->StartTextInput();
    Refresh();
}

void Input::Deselect() {
    if (selection != this) return;
    selection = nullptr;
    if (auto* p = engine::Application::GetPlatform()) p->StopTextInput();
    Refresh();
}

void Input::Submit() {
    Input* previous = current;
    current = this;
    // A handler may destroy this input or change onSubmit, so the loop walks a copy and stops once
    // the input is gone.
    auto watch = Watch();
    auto handlers = onSubmit;
    for (auto& h : handlers) {
        if (!watch.Alive()) break;
        if (h) h();
    }
    current = previous;
}

void Input::OnPress(bool pressed) {
    if (pressed) Select();
}

void Input::OnDisable() {
    Deselect();
}

void Input::OnDestroy() {
    if (selection == this) selection = nullptr;
}

void Input::Update() {
    if (selection != this) return;
    bool changed = false;
    const std::string& typed = engine::Input::TextTyped();
    if (!typed.empty()) {
        std::string next = value_ + WithoutControls(typed);
        if (characterLimit > 0) next = Utf8Truncate(next, characterLimit);
        if (next != value_) {
            value_ = std::move(next);
            changed = true;
        }
    }
    if (engine::Input::BackspaceTyped() && !value_.empty()) {
        PopLastCharacter(value_);
        changed = true;
    }
    blink_ += engine::Time::UnscaledDeltaTime();
    // The caret flips every 0.5 of blink_: at 0.7, int(1.4) is 1, which is odd, so it is hidden.
    bool caret = static_cast<int>(blink_ * 2) % 2 == 0;
    if (changed || caret != caret_on_) {
        caret_on_ = caret;
        Refresh();
        if (changed && onChange) onChange();
    }
    if (engine::Input::GetKeyDown(engine::Key::Enter)) {
        auto watch = Watch();
        Submit();
        if (watch.Alive()) Deselect();
    }
}

void Input::Refresh() {
    if (!label) return;
    if (value_.empty() && selection != this) {
        label->color = placeholderColor;
        label->supportEncoding = true;
        label->SetText(defaultText);
        return;
    }
    label->color = activeTextColor;
    label->supportEncoding = false;  // typed "[FF0000]" shows as typed
    shown_ = value_;
    if (selection == this) shown_ += caret_on_ ? "|" : " ";
    label->SetText(shown_);
}

}  // namespace ui
