#pragma once
// The counting label behind NumberUI and NumberLongUI: the options, the count over time and
// the text building live here once; each label says only how its number type is written
// (FormatNumber) and where a count stands at a given step (CountedValue), and may say where a
// count starts (CountStart; the value shown by default).
// The label's text is rewritten only when the shown text changes, so a count costs no
// allocation once the buffers have grown.
#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/component.h"
#include "engine/time.h"

namespace ui {
class Label;
}

namespace number_label {
// Kept out of line so the labels' headers do not pull in the UI.
ui::Label* FindLabel(const engine::Component& owner);
// Sets the text unless the label already shows it (always on the first draw), then the
// pivot and alignment for LEFT, CENTER or RIGHT (0, 1, 2).
void Show(ui::Label& label, std::string_view text, bool& drawn, int align);
}  // namespace number_label

template <typename Derived, typename T, typename Change>
class NumberLabel : public engine::Component {
public:
    enum class Align { LEFT = 0, CENTER = 1, RIGHT = 2 };
    enum class Format { None = 0, Comma = 1, Fixed = 2, Pecentage = 3 };

    std::function<void()> Finished;
    T testNumber = 0;
    Align align = Align::LEFT;
    Format format = Format::None;
    Change animate;
    std::string frontText, backText;

    T value() const { return _value; }
    void value(T v) {
        _value = v;
        testNumber = v;
        ChangeView();
    }
    void holdvalue(T v) {
        _value = curnum = startnum = testNumber = v;
        step = 1;
        time = 0;
        UpdateView();
    }
    void Initialize() { holdvalue(0); }
    ui::Label* _label() const { return label; }
    T shown() const { return curnum; }
    bool counting() const { return animate.isChange && step < 1; }

    void Awake() override {
        label = number_label::FindLabel(*this);
        CheckOption();
    }

    void Update() override {
        if (!animate.isChange || step >= 1) return;
        time += engine::Time::DeltaTime();
        step = time / animate.time;
        if (step >= 1) {
            step = 1;
            if (Finished) Finished();  // before the last value is shown
        }
        curnum = self().CountedValue();
        UpdateView();
    }

protected:
    T CountStart() const { return curnum; }

    ui::Label* label = nullptr;
    T startnum = 0;
    float time = 0;
    float step = 1;  // no count pending until a value arrives
    T curnum = 0;
    T _value = 0;
    Align curAlign = Align::LEFT;
    Format curFormat = Format::None;

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }

    void CheckOption() {
        if (align != curAlign) {
            curAlign = align;
            UpdateView();
        }
        if (format != curFormat) {
            curFormat = format;
            UpdateView();
        }
        if (!Same(testNumber, _value)) {
            _value = testNumber;
            ChangeView();
        }
    }

    // Plain comparison says a NaN differs from itself: the check above would never settle.
    static bool Same(T a, T b) {
        if constexpr (std::is_floating_point_v<T>)
            if (std::isnan(a) && std::isnan(b)) return true;
        return a == b;
    }

    void ChangeView() {
        CheckOption();
        if (!animate.isChange) {
            curnum = _value;
            UpdateView();
            return;
        }
        if (animate.time == 0) animate.time = 1;
        time = 0;
        step = 0;
        startnum = self().CountStart();
    }

    void UpdateView() {
        if (!label) return;
        text_.clear();
        text_.append(frontText);
        Derived::FormatNumber(text_, curnum, curFormat);
        text_.append(backText);
        number_label::Show(*label, std::string_view(text_.data(), text_.size()), drawn_,
                           static_cast<int>(curAlign));
    }

    bool drawn_ = false;
    fmt::memory_buffer text_;
};
