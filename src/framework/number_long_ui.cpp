#include "framework/number_long_ui.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "framework/defines.h"

namespace {

int64_t Saturate(__int128 v) {
    constexpr __int128 kMax = std::numeric_limits<int64_t>::max();
    constexpr __int128 kMin = std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(std::clamp(v, kMin, kMax));
}

}  // namespace

void NumberLongUI::FormatNumber(fmt::memory_buffer& out, int64_t v, Format format) {
    switch (format) {
        case Format::None:
            fmt::format_to(std::back_inserter(out), "{}", v);
            break;
        case Format::Comma:
            Defines::AppendGrouped(out, v);
            break;
        case Format::Fixed:
            fmt::format_to(std::back_inserter(out), "{}.00", v);
            break;
        case Format::Pecentage:
            // Saturates at the 64-bit range rather than wrapping round.
            fmt::format_to(std::back_inserter(out), "{}%",
                           Saturate(static_cast<__int128>(v) * 100));
            break;
    }
}

int64_t NumberLongUI::CountedValue() const {
    // The last value lands exactly on the target, whatever float precision did on the way.
    if (step >= 1) return _value;
    // The distance may not fit in 64 bits (from -1 to the largest value); 128 bits hold it, and
    // the float product is at most that distance, so converting it back is always defined.
    const __int128 distance = static_cast<__int128>(_value) - startnum;
    const float moved = std::trunc(step * static_cast<float>(distance));
    __int128 now = startnum + static_cast<__int128>(moved);
    // Float rounding must not carry the count past its target.
    now = distance >= 0 ? std::min<__int128>(now, _value) : std::max<__int128>(now, _value);
    return Saturate(now);
}
