// Animated number labels: counting, formats, alignment and the Finished call.
#include "framework/number_ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/object.h"
#include "engine/time.h"
#include "framework/number_long_ui.h"
#include "framework_fixture.h"
#include "ui/label.h"

namespace {

class NumberUITest : public FrameworkTest {
protected:
    // Returns an active number of either type. label_ follows the latest call, so in a test that
    // makes two numbers it belongs to the second.
    template <typename T>
    T* Make(bool animate, float seconds = 1.0f) {
        auto* go = engine::GameObject::Create("Number");
        // Kept inactive until the label and the animation settings are in place, so the component
        // wakes up with them.
        go->SetActive(false);
        label_ = go->AddComponent<ui::Label>();
        auto* n = go->AddComponent<T>();
        n->animate.isChange = animate;
        n->animate.time = seconds;
        go->SetActive(true);
        return n;
    }
    ui::Label* label_ = nullptr;
};

TEST(NumberUIFormat, Table) {
    using F = NumberUI::Format;
    const struct {
        float v;
        F f;
        const char* text;
    } cases[] = {
        {2.9f, F::None, "2"},
        {-2.9f, F::None, "-2"},
        {1234567.f, F::None, "1234567"},
        {1234.5f, F::Comma, "1,235"},
        {999.4f, F::Comma, "999"},
        {-1234.f, F::Comma, "-1,234"},
        {0, F::Comma, "0"},
        {3.14159f, F::Fixed, "3.14"},
        {2, F::Fixed, "2.00"},
        {0.256f, F::Pecentage, "26%"},
        {1, F::Pecentage, "100%"},
    };
    for (const auto& c : cases) {
        fmt::memory_buffer out;
        NumberUI::FormatNumber(out, c.v, c.f);
        EXPECT_EQ(fmt::to_string(out), c.text) << c.v;
    }
    fmt::memory_buffer out;
    // This is 2^53 + 1, the first whole number a double cannot hold; a detour through floating
    // point would end in 992.
    NumberLongUI::FormatNumber(out, 9'007'199'254'740'993LL, NumberLongUI::Format::Comma);
    EXPECT_EQ(fmt::to_string(out), "9,007,199,254,740,993");
}

// Out-of-range values saturate at the 64-bit range (NaN shows as 0); two decimals round half
// away from zero and never show a negative zero.
TEST(NumberUIFormat, SaturatesAndRoundsHalfAwayFromZero) {
    using F = NumberUI::Format;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.125 and 2.5 are exact in binary and so true halves: 0.125 times 100 is 12.5, which goes to
    // 13, where rounding halves to even would give 12.
    const struct {
        float v;
        F f;
        const char* text;
    } cases[] = {
        {0.125f, F::Fixed, "0.13"},
        {-0.125f, F::Fixed, "-0.13"},
        {-0.001f, F::Fixed, "0.00"},
        {1.005f, F::Fixed, "1.00"},  // the float lies below the half
        {16777216.f, F::Fixed, "16777216.00"},
        {nan, F::Fixed, "0.00"},
        {1e30f, F::Fixed, "9223372036854775807.00"},
        {1e30f, F::None, "9223372036854775807"},
        {-1e30f, F::None, "-9223372036854775808"},
        {inf, F::None, "9223372036854775807"},
        {nan, F::None, "0"},
        {-1e30f, F::Comma, "-9,223,372,036,854,775,808"},
        {2.5f, F::Comma, "3"},
        {-2.5f, F::Comma, "-3"},
        {1e30f, F::Pecentage, "9223372036854775807%"},
        {-inf, F::Pecentage, "-9223372036854775808%"},
        {0.125f, F::Pecentage, "13%"},
    };
    for (const auto& c : cases) {
        fmt::memory_buffer out;
        NumberUI::FormatNumber(out, c.v, c.f);
        EXPECT_EQ(fmt::to_string(out), c.text) << c.v << " format " << static_cast<int>(c.f);
    }
    // Multiplying by 100 must not overflow. 92,233,720,368,547,758 is the largest value whose
    // product still fits, seven below the maximum; larger ones are clamped to the end of the
    // range.
    const struct {
        int64_t v;
        const char* text;
    } percentages[] = {{-1, "-100%"},
                       {92'233'720'368'547'758LL, "9223372036854775800%"},
                       {std::numeric_limits<int64_t>::max(), "9223372036854775807%"},
                       {std::numeric_limits<int64_t>::min(), "-9223372036854775808%"}};
    for (const auto& c : percentages) {
        fmt::memory_buffer out;
        NumberLongUI::FormatNumber(out, c.v, NumberLongUI::Format::Pecentage);
        EXPECT_EQ(fmt::to_string(out), c.text) << c.v;
    }
}

TEST_F(NumberUITest, JumpsWithoutAnimationAndWrapsTheTexts) {
    auto* n = Make<NumberUI>(false);
    n->format = NumberUI::Format::Comma;
    n->frontText = "x";
    n->backText = " coins";
    n->align = NumberUI::Align::RIGHT;
    n->value(12345);
    EXPECT_EQ(label_->text(), "x12,345 coins");
    EXPECT_EQ(label_->pivot, ui::Pivot::Right);
}

TEST_F(NumberUITest, CountsToTheTargetOverItsTimeThenCallsFinishedOnce) {
    auto* n = Make<NumberUI>(true, 0.5f);
    int finished = 0;
    float shown_at_finish = -1;
    n->Finished = [&] {
        ++finished;
        // Read inside the callback, because afterwards shown() is 200 and says nothing about the
        // order.
        shown_at_finish = n->shown();
    };
    n->holdvalue(100);
    EXPECT_EQ(label_->text(), "100");
    n->value(200);
    EXPECT_EQ(label_->text(), "100");  // the count starts next frame
    Frames(15);                        // a quarter second
    // Half of 0.5 seconds brings 100 to about 150; one frame moves it by about 3.3, so the margin
    // allows for one frame's delay.
    EXPECT_NEAR(n->shown(), 150, 4);
    Frames(30);
    EXPECT_EQ(label_->text(), "200");
    EXPECT_EQ(finished, 1);
    EXPECT_LT(shown_at_finish, 200);  // called before the last value is shown
    EXPECT_FALSE(n->counting());
}

TEST_F(NumberUITest, SameValueStillCountsAndZeroTimeMeansOneSecond) {
    auto* n = Make<NumberUI>(true, 0);
    int finished = 0;
    n->Finished = [&] { ++finished; };
    n->value(0);
    EXPECT_TRUE(n->counting());
    // 54 frames are 0.9 seconds and 62 are just over one, which places the end at one second.
    Frames(54);
    EXPECT_EQ(finished, 0);
    Frames(8);
    EXPECT_EQ(finished, 1);
    EXPECT_FLOAT_EQ(n->animate.time, 1);
}

TEST_F(NumberUITest, StartZeroAndRestartFromTheShownValue) {
    auto* n = Make<NumberUI>(true, 1);
    n->isStartZero = true;
    n->holdvalue(500);
    n->value(600);
    Frames(1);
    EXPECT_LT(n->shown(), 20);  // counted up from 0, not from 500

    n->isStartZero = false;
    Frames(29);
    const float midway = n->shown();
    n->value(0);  // a second change during the count
    Frames(1);
    // One frame of a one-second count to 0 takes off a sixtieth, about 1.7%, well within 5%; a
    // start from 0 or 600 would fall outside.
    EXPECT_NEAR(n->shown(), midway, midway * 0.05f);
}

TEST_F(NumberUITest, StandsStillWhileTimeIsStopped) {
    auto* n = Make<NumberUI>(true, 1);
    n->value(100);
    engine::Time::SetTimeScale(0);
    Frames(120);
    EXPECT_EQ(n->shown(), 0);
    // The time scale is global and would freeze the tests that follow.
    engine::Time::SetTimeScale(1);
}

TEST_F(NumberUITest, LongLabelLandsExactlyOnLargeTargets) {
    auto* n = Make<NumberLongUI>(true, 0.25f);
    n->format = NumberLongUI::Format::Comma;
    // This is 2^24 + 1, which a float rounds to 16,777,216, so the last step has to land on the
    // target itself.
    n->value(16'777'217);
    Frames(20);
    EXPECT_EQ(n->shown(), 16'777'217);
    EXPECT_EQ(label_->text(), "16,777,217");
}

TEST_F(NumberUITest, CountsAcrossTheWholeRangeWithoutOverflow) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    auto* n = Make<NumberLongUI>(true, 0.5f);
    // From -1 to the maximum is 2^63, one more than int64_t can hold, so a plain subtraction would
    // overflow.
    n->holdvalue(-1);
    n->value(kMax);
    int64_t last = -1;
    for (int i = 0; i < 40; ++i) {
        Frames(1);
        EXPECT_GE(n->shown(), last) << "frame " << i;
        last = n->shown();
    }
    EXPECT_EQ(n->shown(), kMax);
    n->value(std::numeric_limits<int64_t>::min());
    // Twenty of thirty frames is two thirds of the way down, past the middle and so below zero.
    Frames(20);
    EXPECT_LT(n->shown(), 0);
    Frames(20);
    EXPECT_EQ(n->shown(), std::numeric_limits<int64_t>::min());

    auto* f = Make<NumberUI>(true, 0.5f);
    f->format = NumberUI::Format::Comma;
    // The distance between these two is twice the largest float, which would come out as infinity.
    f->holdvalue(-std::numeric_limits<float>::max());
    f->value(std::numeric_limits<float>::max());
    Frames(10);
    EXPECT_TRUE(std::isfinite(f->shown()));
    Frames(40);
    EXPECT_EQ(label_->text(), "9,223,372,036,854,775,807");
}

// NaN as a value is shown as 0, counted to or jumped to, and can be left again.
TEST_F(NumberUITest, NotANumberShowsAsZeroAndCanBeLeft) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (bool animate : {false, true}) {
        SCOPED_TRACE(animate ? "counting" : "jumping");
        auto* n = Make<NumberUI>(animate, 0.25f);
        n->holdvalue(5);
        n->value(nan);
        Frames(20);
        EXPECT_EQ(label_->text(), "0");
        // NaN is unequal even to itself, so comparing with the last value cannot spot this repeat.
        n->value(nan);  // the same again
        n->value(7);
        Frames(20);
        EXPECT_EQ(label_->text(), "7");
        engine::GameObject::Destroy(n->gameObject());
    }
}

}  // namespace
