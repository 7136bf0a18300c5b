#pragma once
// A label that shows a number and counts to a new one over a set time, with fixed texts
// before and after it, one of four formats and one of three alignments.
// The label's text is rewritten only when the shown text changes, so a count costs no
// allocation once the label's buffer has grown.
//
//   n_coin->holdvalue(0);      // shown at once
//   n_coin->value(120);        // counts from the shown value to 120
#include <functional>
#include <string>

#include <fmt/format.h>

#include "engine/component.h"

namespace ui {
class Label;
}

struct NumberChange {
    bool isChange = false;  // count (true) or jump (false)
    float time = 1.0f;      // seconds a count takes; 0 reads as 1
};

class NumberUI : public engine::Component {
public:
    enum class Align { LEFT = 0, CENTER = 1, RIGHT = 2 };
    enum class Format { None = 0, Comma = 1, Fixed = 2, Pecentage = 3 };

    std::function<void()> Finished;
    float testNumber = 0;
    Align align = Align::LEFT;
    Format format = Format::None;
    bool isStartZero = false;
    NumberChange animate;
    std::string frontText, backText;

    float value() const { return _value; }
    void value(float v);
    void holdvalue(float v);
    void Initialize() { holdvalue(0); }
    ui::Label* _label() const { return label; }
    float shown() const { return curnum; }
    bool counting() const { return animate.isChange && step < 1; }

    // The text a value shows as, without the fixed texts.
    static void FormatNumber(fmt::memory_buffer& out, float v, Format format);

    void Awake() override;
    void Update() override;

private:
    void CheckOption();
    void ChangeView();
    void UpdateView();

    ui::Label* label = nullptr;
    float startnum = 0;
    float time = 0;
    float step = 1;  // no count pending until a value arrives
    float curnum = 0;
    float _value = 0;
    Align curAlign = Align::LEFT;
    Format curFormat = Format::None;
    bool drawn_ = false;
    fmt::memory_buffer text_;
};
