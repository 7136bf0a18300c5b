// Time, text and transform helpers, and the two layout components.
#include "framework/defines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/object.h"
#include "engine/random.h"
#include "framework/banner_anchor.h"
#include "framework/ratio_to_position.h"
#include "framework/vector_util.h"
#include "framework_fixture.h"
#include "ui/anchor.h"
#include "ui/camera.h"
#include "ui/label.h"
#include "ui/tweening.h"

namespace {

using namespace std::chrono;

// Each entry pairs a value with its expected text, and a failing pair prints its value. INT64_MIN
// is the case that catches a formatter that strips the sign by negating, because its positive
// counterpart does not fit in int64_t.
TEST(DefinesPrice, ExactGroupedIntegers) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {16'777'217, "16,777,217"},  // beyond float precision, shown exactly
        {2'000'000'000, "2,000,000,000"},
        {-1234, "-1,234"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (auto [v, text] : cases) EXPECT_EQ(Defines::ReplacePrice(v), text) << v;
    // The 32-bit argument must be as exact as the 64-bit one: 16,777,217 is 2^24 + 1, which a
    // float would turn into 16,777,216.
    EXPECT_EQ(Defines::ReplacePrice(int32_t{16'777'217}), "16,777,217");
    // A half rounds up here. Rounding to even would give 1,234, so the choice of rounding function
    // matters.
    EXPECT_EQ(Defines::ReplacePrice(1234.5), "1,235");
    // NaN has to be caught before any conversion to an integer, since that conversion is undefined
    // in C++.
    EXPECT_EQ(Defines::ReplacePrice(std::nan("")), "0");
}

// Remaining time is clamped at zero and kept in whole milliseconds, so 0.0004 s, which is 0.4 ms,
// becomes 0.
TEST(DefinesTime, SpansAndClocks) {
    EXPECT_EQ(Defines::GetRemainTime(-5), milliseconds(0));
    EXPECT_EQ(Defines::GetRemainTime(1.5), milliseconds(1500));
    EXPECT_EQ(Defines::GetRemainTime(0.0004), milliseconds(0));

    // A device nine hours ahead of UTC at 00:00:10 UTC reads 09:00:10 locally: 10 seconds.
    EXPECT_DOUBLE_EQ(Defines::LocalClock(10, 9 * 3600), 10);
    // The clock is UTC plus the device offset minus nine hours. With no offset, 10 becomes 10 -
    // 32400 = -32390, so a negative result is valid.
    EXPECT_DOUBLE_EQ(Defines::LocalClock(10, 0), 10 - 9 * 3600);
    EXPECT_DOUBLE_EQ(Defines::LocalClock(1'700'000'000, 3600), 1'700'000'000 - 8 * 3600);
    // The two sides read the system clock separately, and time() drops the fraction of a second,
    // hence the tolerance of 2 seconds.
    EXPECT_NEAR(Defines::GetTimeNow(),
                Defines::LocalClock(static_cast<double>(std::time(nullptr)),
                                    [] {
                                        // The offset is taken from the device's current zone, so
                                        // the check holds wherever the test runs.
                                        std::time_t t = std::time(nullptr);
                                        std::tm tm{};
                                        localtime_r(&t, &tm);
                                        return static_cast<int64_t>(tm.tm_gmtoff);
                                    }()),
                2);

    // GetTimeNow adds the nine hours that LocalClock takes off, while GetTimeNowUTC below adds
    // nothing.
    EXPECT_EQ(Defines::GetTimeNow(0).time_since_epoch(), duration_cast<milliseconds>(hours(9)));
    EXPECT_EQ(Defines::GetTimeNowUTC(86400).time_since_epoch(), milliseconds(86'400'000));
    // The cast to days drops any part of a day, so this line pins only the whole-day count; the
    // next one pins the scale, 1000 ms per input second.
    EXPECT_EQ(duration_cast<days>(Defines::GetTimeToSpan(0)).count(), 719162);
    EXPECT_EQ(Defines::GetTimeToSpan(1) - Defines::GetTimeToSpan(0), milliseconds(1000));
}

// Huge, infinite and NaN inputs saturate: never a negative span for a long time, never a
// wrapped date.
TEST(DefinesTime, OutOfRangeInputsSaturate) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinity gives the upper limit, and the finite inputs below must land on exactly the same
    // value.
    const milliseconds longest = Defines::GetRemainTime(inf);
    EXPECT_GT(longest, hours(24 * 365) * 1'000'000);
    EXPECT_EQ(Defines::GetRemainTime(1e300), longest);
    // 1e18 seconds still fits in 64 bits, but the 1e21 milliseconds it stands for do not. The
    // limit must therefore be applied with the scaling in mind, not to the seconds alone.
    EXPECT_EQ(Defines::GetRemainTime(1e18), longest);
    EXPECT_EQ(Defines::GetRemainTime(nan), milliseconds(0));
    EXPECT_EQ(Defines::GetRemainTime(-inf), milliseconds(0));
    EXPECT_GT(Defines::GetTimeToSpan(1e300), Defines::GetTimeToSpan(0));
    EXPECT_LT(Defines::GetTimeToSpan(-inf), milliseconds(0));
    // NaN compares false with everything, so a plain range clamp would let it through; it has to
    // count as zero.
    EXPECT_EQ(Defines::GetTimeToSpan(nan), Defines::GetTimeToSpan(0));
    EXPECT_GT(Defines::GetTimeNow(inf), Defines::GetTimeNow(0));
    EXPECT_GT(Defines::GetTimeNowUTC(1e300), Defines::GetTimeNowUTC(0));
    EXPECT_LT(Defines::GetTimeNowUTC(-1e300), Defines::GetTimeNowUTC(0));
}

TEST(DefinesText, ColoursAndMarkup) {
    EXPECT_EQ(Defines::HexToString("hi", "FF0000"), "[FF0000]hi[-]");
    // 0.5 × 255 = 127.5 is rounded to 128, hex 80; truncation would give 7F. The next case checks
    // that a channel below 16 keeps its leading zero.
    EXPECT_EQ(Defines::ColorToHex(engine::Color{1, 0.5f, 0, 1}), "FF8000");
    EXPECT_EQ(Defines::ColorToHex(engine::Color::RGBA(1, 171, 205)), "01ABCD");
    EXPECT_EQ(Defines::ColorToString("x"), "[00FFFF]x[-]");
    EXPECT_EQ(Defines::DebugColor("t", ""), "<color=white>t</color>");
    EXPECT_EQ(Defines::DebugColor("t", "red"), "<color=red>t</color>");
}

// ShuffleList takes over the caller's elements, so a caller that still needs the list must copy it
// first.
TEST(DefinesShuffle, KeepsEveryElementAndEmptiesTheSource) {
    std::vector<int> empty;
    EXPECT_TRUE(Defines::ShuffleList(empty).empty());

    engine::RandomStream random(42);
    std::vector<int> list{1, 2, 3, 4, 5};
    auto shuffled = Defines::ShuffleList(list, random);
    EXPECT_TRUE(list.empty());
    // The order depends on the stream, so sorting leaves only the question of whether an element
    // was lost or doubled.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (std::vector<int>{1, 2, 3, 4, 5}));

    // The copy is made before either shuffle, because each call empties its source. Each call also
    // has its own stream, so the order in which the two arguments are evaluated cannot matter.
    std::vector<int> a{1, 2, 3, 4, 5, 6, 7, 8}, b = a;
    engine::RandomStream r1(7), r2(7);
    EXPECT_EQ(Defines::ShuffleList(a, r1), Defines::ShuffleList(b, r2));  // seeded: replayable
}

// Googletest does not allow TEST and TEST_F in one suite, so the tests that need a world get a
// suite name of their own.
class DefinesScene : public FrameworkTest {};

TEST_F(DefinesScene, GameTimeScalesTheFrameTimeAndTheTweens) {
    // A frame has to run first: with a frame time of zero, the product below would match for any
    // scale.
    Frames(1, 0.02f);
    Defines::gameTime = 2;
    EXPECT_NEAR(Defines::timeScale(), engine::Time::DeltaTime() * 2, 1e-6);
    EXPECT_FLOAT_EQ(ui::Tweening::timeScale, 2);
    // With an argument, timeScale sets the factor; without one, it returns the scaled frame time.
    // Going back to 1 also keeps the static scale from reaching later tests.
    Defines::timeScale(1);
    EXPECT_FLOAT_EQ(Defines::gameTime, 1);
    EXPECT_NEAR(Defines::timeScale(), engine::Time::DeltaTime(), 1e-6);
    EXPECT_FLOAT_EQ(ui::Tweening::timeScale, 1);
}

TEST_F(DefinesScene, ColorLabelWrapsOnlyOnce) {
    auto* label = engine::GameObject::Create("L")->AddComponent<ui::Label>();
    label->SetText("Best");
    Defines::ColorLabel(label, "FFCC00");
    EXPECT_EQ(label->text(), "[FFCC00]Best[-]");
    // Text that already carries a colour is left as it is, so the second colour is dropped and the
    // tags do not nest.
    Defines::ColorLabel(label, "00FF00");
    EXPECT_EQ(label->text(), "[FFCC00]Best[-]");
}

TEST_F(DefinesScene, VectorUtilEditsOneCoordinate) {
    auto* parent = engine::GameObject::Create("P");
    parent->SetLocalPosition({100, 0, 0});
    auto* go = engine::GameObject::Create("C", parent);
    go->SetLocalPosition({1, 2, 3});
    // The parent sits at x = 100, so world 150 is stored as local 50, with y and z untouched.
    VectorUtil::x(go, 150);  // world
    EXPECT_EQ(go->localPosition(), (engine::Vec3{50, 2, 3}));
    VectorUtil::addlocaly(go, 5);
    VectorUtil::localz(go, -1);
    EXPECT_EQ(go->localPosition(), (engine::Vec3{50, 7, -1}));
    VectorUtil::localPosition2D(go, 0, 0);
    EXPECT_EQ(go->localPosition(), (engine::Vec3{0, 0, -1}));
    VectorUtil::scaleY(go, 3);
    EXPECT_EQ(go->localScale(), (engine::Vec3{1, 3, 1}));
    VectorUtil::localEulerAnglesz(go, 30);
    VectorUtil::localEulerAnglesAddz(go, 15);
    EXPECT_FLOAT_EQ(go->localRotation(), 45);
    EXPECT_EQ(VectorUtil::scale2D(2), (engine::Vec3{2, 2, 1}));
    VectorUtil::x(nullptr, 1);  // ignored
}

TEST_F(DefinesScene, RatioToPositionLiftsTheMainPanelOnTallScreens) {
    auto* anchor = engine::GameObject::Create("Top");
    auto* main = engine::GameObject::Create("Main");
    main->SetLocalPosition({0, 7, 0});
    auto* host = engine::GameObject::Create("Ratio");
    // The object stays inactive until both references are set, so the component does not wake up
    // without them.
    host->SetActive(false);
    auto* r = host->AddComponent<RatioToPosition>();
    r->go_anchor = anchor;
    r->go_Main = main;
    host->SetActive(true);

    anchor->SetLocalPosition({0, 480, 0});
    Frames(3, 0.02f);
    EXPECT_FLOAT_EQ(main->localPosition().y, 7);  // at 480: left alone
    anchor->SetLocalPosition({0, 600, 0});
    Frames(3, 0.02f);
    // The new height replaces the old one: adding to it would give 67.
    EXPECT_FLOAT_EQ(main->localPosition().y, 60);
}

TEST_F(DefinesScene, BannerAnchorKeepsClearOfTheBanner) {
    auto* go = engine::GameObject::Create("Bottom");
    go->SetActive(false);
    auto* anchor = go->AddComponent<ui::Anchor>();
    auto* banner = go->AddComponent<BannerAnchor>();
    go->SetActive(true);
    // Nothing here assigns the anchor, so the component must have found the one on its own object.
    EXPECT_EQ(banner->anchor, anchor);

    ZelmDefines::banner_height = 100;
    Frames(2, 0.02f);
    EXPECT_FLOAT_EQ(banner->pos.y, 100);
    EXPECT_FLOAT_EQ(banner->posY, 100);
    EXPECT_NEAR(AnchorPixelOffset(anchor).y, 100, 1.0f / ui::Camera::PixelsPerUnit());

    BannerAnchor::isBannerTop = true;
    Frames(2, 0.02f);
    EXPECT_FLOAT_EQ(banner->pos.y, -100);
    // The flag is static and would otherwise carry over into later tests.
    BannerAnchor::isBannerTop = false;
}

}  // namespace
