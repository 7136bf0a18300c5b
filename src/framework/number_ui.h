#pragma once
// A label that shows a number and counts to a new one over a set time, with fixed texts
// before and after it, one of four formats and one of three alignments.
//
//   n_coin->holdvalue(0);      // shown at once
//   n_coin->value(120);        // counts from the shown value to 120
#include "framework/number_label.h"

struct NumberChange {
    bool isChange = false;  // count (true) or jump (false)
    float time = 1.0f;      // seconds a count takes; 0 reads as 1
};

class NumberUI : public NumberLabel<NumberUI, float, NumberChange> {
public:
    bool isStartZero = false;

    // The text a value shows as, without the fixed texts.
    static void FormatNumber(fmt::memory_buffer& out, float v, Format format);

private:
    friend NumberLabel;
    float CountStart() const { return isStartZero ? 0 : curnum; }
    float CountedValue() const;
};
