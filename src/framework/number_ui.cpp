#include "framework/number_ui.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "framework/defines.h"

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
            fmt::format_to(std::back_inserter(out), "{}%",
                           std::llround(static_cast<double>(v) * 100.0));
            break;
    }
}

float NumberUI::CountedValue() const {
    return startnum + (_value - startnum) * std::clamp(step, 0.0f, 1.0f);
}
