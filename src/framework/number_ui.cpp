#include "framework/number_ui.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/object.h"
#include "engine/time.h"
#include "framework/defines.h"
#include "ui/label.h"

namespace {

template <typename LabelAlign, typename PivotT>
void ApplyAlign(ui::Label* label, int align) {
    static constexpr PivotT pivots[] = {PivotT::Left, PivotT::Center, PivotT::Right};
    static constexpr LabelAlign aligns[] = {LabelAlign::Left, LabelAlign::Center, LabelAlign::Right};
    label->pivot = pivots[align];
    label->alignment = aligns[align];
}

}  // namespace

void NumberUI::FormatNumber(fmt::memory_buffer& out, float v, Format format) {
    switch (format) {
        case Format::None:
            fmt::format_to(std::back_inserter(out), "{}", static_cast<long long>(std::trunc(v)));
            break;
        case Format::Comma:
            Defines::AppendGrouped(out, static_cast<long long>(std::llround(v)));
            break;
        case Format::Fixed:
            fmt::format_to(std::back_inserter(out), "{:.2f}", v);
            break;
        case Format::Pecentage:
            fmt::format_to(std::back_inserter(out), "{}%", std::llround(static_cast<double>(v) * 100.0));
            break;
    }
}

void NumberUI::Awake() {
    label = Object().GetComponent<ui::Label>();
    CheckOption();
}

void NumberUI::CheckOption() {
    if (align != curAlign) {
        curAlign = align;
        UpdateView();
    }
    if (format != curFormat) {
        curFormat = format;
        UpdateView();
    }
    if (testNumber != _value) {
        _value = testNumber;
        ChangeView();
    }
}

void NumberUI::value(float v) {
    _value = v;
    testNumber = v;
    ChangeView();
}

void NumberUI::holdvalue(float v) {
    _value = curnum = startnum = testNumber = v;
    step = 1;
    time = 0;
    UpdateView();
}

void NumberUI::ChangeView() {
    CheckOption();
    if (!animate.isChange) {
        curnum = _value;
        UpdateView();
        return;
    }
    if (animate.time == 0) animate.time = 1;
    time = 0;
    step = 0;
    startnum = isStartZero ? 0 : curnum;
}

void NumberUI::Update() {
    if (!animate.isChange || step >= 1) return;
    time += engine::Time::DeltaTime();
    step = time / animate.time;
    if (step >= 1) {
        step = 1;
        if (Finished) Finished();
    }
    curnum = startnum + (_value - startnum) * std::clamp(step, 0.0f, 1.0f);
    UpdateView();
}

void NumberUI::UpdateView() {
    if (!label) return;
    text_.clear();
    text_.append(frontText);
    FormatNumber(text_, curnum, curFormat);
    text_.append(backText);
    const std::string_view now(text_.data(), text_.size());
    if (!drawn_ || now != label->text()) label->SetText(std::string(now));
    drawn_ = true;
    ApplyAlign<ui::Label::Alignment, ui::Pivot>(label, static_cast<int>(curAlign));
}
