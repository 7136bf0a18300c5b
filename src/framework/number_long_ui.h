#pragma once
// NumberUI for 64-bit integers: the same options, counting in whole numbers.
#include <cstdint>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "engine/component.h"

namespace ui {
class Label;
}

struct NumberLongChange {
    bool isChange = false;
    float time = 1.0f;  // 0 reads as 1
};

class NumberLongUI : public engine::Component {
public:
    enum class Align { LEFT = 0, CENTER = 1, RIGHT = 2 };
    enum class Format { None = 0, Comma = 1, Fixed = 2, Pecentage = 3 };

    std::function<void()> Finished;
    int64_t testNumber = 0;
    Align align = Align::LEFT;
    Format format = Format::None;
    NumberLongChange animate;
    std::string frontText, backText;

    int64_t value() const { return _value; }
    void value(int64_t v);
    void holdvalue(int64_t v);
    void Initialize() { holdvalue(0); }
    ui::Label* _label() const { return label; }
    int64_t shown() const { return curnum; }
    bool counting() const { return animate.isChange && step < 1; }

    static void FormatNumber(fmt::memory_buffer& out, int64_t v, Format format);

    void Awake() override;
    void Update() override;

private:
    void CheckOption();
    void ChangeView();
    void UpdateView();

    ui::Label* label = nullptr;
    int64_t startnum = 0;
    float time = 0;
    float step = 1;
    int64_t curnum = 0;
    int64_t _value = 0;
    Align curAlign = Align::LEFT;
    Format curFormat = Format::None;
    bool drawn_ = false;
    fmt::memory_buffer text_;
};
