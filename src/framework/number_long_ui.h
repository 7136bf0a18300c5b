#pragma once
// NumberUI for 64-bit integers: the same options, counting in whole numbers.
#include <cstdint>

#include "framework/number_label.h"

struct NumberLongChange {
    bool isChange = false;
    float time = 1.0f;  // 0 reads as 1
};

class NumberLongUI : public NumberLabel<NumberLongUI, int64_t, NumberLongChange> {
public:
    static void FormatNumber(fmt::memory_buffer& out, int64_t v, Format format);

private:
    friend NumberLabel;
    int64_t CountedValue() const;
};
