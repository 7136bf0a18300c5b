#pragma once
// A one-line text input over the platform's text input (so Korean and accented letters
// arrive composed). Focus: pressing it; pressing anything else or submitting drops it.
// While focused, typed text (engine::Input::TextTyped) is appended up to characterLimit
// characters, Backspace removes the last character and Enter submits.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace ui {

class Label;

class Input : public engine::Component {
public:
    Label* label = nullptr;   // shows the value; default: a Label on the object or below it
    std::string defaultText;  // placeholder shown while empty and not focused
    engine::Color activeTextColor = engine::Color::White();
    engine::Color placeholderColor = engine::Color::RGBA(255, 255, 255, 110);
    int characterLimit = 0;  // characters (not bytes); 0: no limit
    std::vector<std::function<void()>> onSubmit;
    std::function<void()> onChange;

    const std::string& value() const { return value_; }
    void SetValue(const std::string& text);  // cut to the limit
    bool isSelected() const { return selection == this; }
    void Select();
    void Deselect();
    void Submit();

    // The focused input, if any.
    static Input* selection;
    // The input whose onSubmit is running.
    static Input* current;

    void Awake() override;
    void Start() override;  // shows a placeholder set after the component was added
    void Update() override;
    void OnPress(bool pressed) override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Refresh();
    std::string value_;
    std::string shown_;
    float blink_ = 0;
    bool caret_on_ = false;
};

// Characters (code points) in UTF-8 text, and the text cut to at most n of them.
size_t Utf8Length(const std::string& s);
std::string Utf8Truncate(const std::string& s, size_t n);

}  // namespace ui
