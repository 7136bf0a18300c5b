#include "framework/number_ui.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "framework/defines.h"

namespace {

// The integer formats show at most the 64-bit range: larger values (and infinities) saturate
// there, and NaN shows as 0, so no conversion is ever out of range.
long long Saturated(double v) {
    constexpr double kLimit = 9223372036854775807.0;  // 2^63, the first value out of range
    if (std::isnan(v)) return 0;
    if (v >= kLimit) return std::numeric_limits<long long>::max();
    if (v <= -kLimit) return std::numeric_limits<long long>::min();
    return static_cast<long long>(v);
}

// Rounds half away from zero, as the shown numbers always do.
long long RoundedSaturated(double v) {
    return Saturated(std::round(v));
}

// Two decimals, the half-way case rounded away from zero ("0.13" for 0.125) and no "-0.00".
void AppendFixed2(fmt::memory_buffer& out, float v) {
    const double hundredths = std::round(static_cast<double>(v) * 100.0);
    // Beyond 2^53 hundredths a float holds whole numbers only: the digits are exact as they are.
    if (!(std::abs(hundredths) < 9007199254740992.0)) {
        fmt::format_to(std::back_inserter(out), "{}.00", Saturated(std::trunc(v)));
        return;
    }
    const long long n = static_cast<long long>(hundredths);
    const unsigned long long magnitude = static_cast<unsigned long long>(n < 0 ? -n : n);
    fmt::format_to(std::back_inserter(out), "{}{}.{:02}", n < 0 ? "-" : "", magnitude / 100,
                   magnitude % 100);
}

}  // namespace

void NumberUI::FormatNumber(fmt::memory_buffer& out, float v, Format format) {
    switch (format) {
        case Format::None:
            fmt::format_to(std::back_inserter(out), "{}", Saturated(std::trunc(v)));
            break;
        case Format::Comma:
            Defines::AppendGrouped(out, RoundedSaturated(v));
            break;
        case Format::Fixed:
            AppendFixed2(out, v);
            break;
        case Format::Pecentage:
            fmt::format_to(std::back_inserter(out), "{}%",
                           RoundedSaturated(static_cast<double>(v) * 100.0));
            break;
    }
}

float NumberUI::CountedValue() const {
    // In double, so a count between the ends of the float range never overflows on the way. A
    // count away from NaN starts from the 0 it showed.
    const double from = std::isnan(startnum) ? 0 : startnum, to = _value;
    return static_cast<float>(from + (to - from) * std::clamp(step, 0.0f, 1.0f));
}
