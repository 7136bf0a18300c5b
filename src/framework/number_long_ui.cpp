#include "framework/number_long_ui.h"

#include <cmath>
#include <iterator>

#include "framework/defines.h"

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
            fmt::format_to(std::back_inserter(out), "{}%", v * 100);
            break;
    }
}

int64_t NumberLongUI::CountedValue() const {
    // The last value lands exactly on the target, whatever float precision did on the way.
    if (step >= 1) return _value;
    return startnum +
           static_cast<int64_t>(std::trunc(step * static_cast<float>(_value - startnum)));
}
