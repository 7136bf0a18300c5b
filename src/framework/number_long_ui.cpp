#include "framework/number_long_ui.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/object.h"
#include "engine/time.h"
#include "framework/defines.h"
#include "ui/label.h"

void NumberLongUI::FormatNumber(fmt::memory_buffer& out, int64_t v, Format format) {
    switch (format) {
        case Format::None: fmt::format_to(std::back_inserter(out), "{}", v); break;
        case Format::Comma: Defines::AppendGrouped(out, v); break;
        case Format::Fixed: fmt::format_to(std::back_inserter(out), "{}.00", v); break;
        case Format::Pecentage: fmt::format_to(std::back_inserter(out), "{}%", v * 100); break;
    }
}

void NumberLongUI::Awake() {
    label = Object().GetComponent<ui::Label>();
    CheckOption();
}

void NumberLongUI::CheckOption() {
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

void NumberLongUI::value(int64_t v) {
    _value = v;
    testNumber = v;
    ChangeView();
}

void NumberLongUI::holdvalue(int64_t v) {
    _value = curnum = startnum = testNumber = v;
    step = 1;
    time = 0;
    UpdateView();
}

void NumberLongUI::ChangeView() {
    CheckOption();
    if (!animate.isChange) {
        curnum = _value;
        UpdateView();
        return;
    }
    if (animate.time == 0) animate.time = 1;
    time = 0;
    step = 0;
    startnum = curnum;
}

void NumberLongUI::Update() {
    if (!animate.isChange || step >= 1) return;
    time += engine::Time::DeltaTime();
    step = time / animate.time;
    if (step >= 1) {
        step = 1;
        if (Finished) Finished();
    }
    // The last value lands exactly on the target, whatever float precision did on the way.
    if (step >= 1)
        curnum = _value;
    else
        curnum = startnum + static_cast<int64_t>(std::trunc(step * static_cast<float>(_value - startnum)));
    UpdateView();
}

void NumberLongUI::UpdateView() {
    if (!label) return;
    text_.clear();
    text_.append(frontText);
    FormatNumber(text_, curnum, curFormat);
    text_.append(backText);
    const std::string_view now(text_.data(), text_.size());
    if (!drawn_ || now != label->text()) label->SetText(std::string(now));
    drawn_ = true;
    static constexpr ui::Pivot pivots[] = {ui::Pivot::Left, ui::Pivot::Center, ui::Pivot::Right};
    static constexpr ui::Label::Alignment aligns[] = {ui::Label::Alignment::Left, ui::Label::Alignment::Center,
                                                      ui::Label::Alignment::Right};
    label->pivot = pivots[static_cast<int>(curAlign)];
    label->alignment = aligns[static_cast<int>(curAlign)];
}
