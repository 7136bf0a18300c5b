/*
 * Starts shake, punch and scale tweens on a scene object, steps the engine with Frames and
 * compares the object's local transform with its resting one. Two clocks decide progress: the
 * static ui::Tweening::timeScale and the engine's own time scale. Both are shared state, so the
 * tests that change them put them back to 1 before they end. Position at rest is compared exactly,
 * so a leftover offset fails however small it is.
 */
#include "ui/tweening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/time.h"
#include "ui_fixture.h"

namespace {

using engine::Vec3;

class TweeningTest : public UiTest {
protected:
    // Rests away from the origin, so a tween that ended at zero instead of the starting place
    // would be caught. The scale stays untouched; the tests expect it to be 1.
    engine::GameObject* Target() {
        auto* o = engine::GameObject::Create("target");
        o->SetLocalPosition({100, 50, 0});
        return o;
    }
};

TEST_F(TweeningTest, ShakeMovesAlongItsAxesAndComesBackToRest) {
    auto* o = Target();
    ui::Tweening::ShakePosition(o, 0.2f, Vec3{20, 0, 0}, 50, 90, false, true);
    float max_dx = 0;
    for (int i = 0; i < 11; ++i) {
        Frames(1);
        Vec3 p = o->localPosition();
        // Keeps the largest excursion, because a shake passes back through rest and one frame
        // alone could read close to 100.
        max_dx = std::max(max_dx, std::abs(p.x - 100));
        EXPECT_FLOAT_EQ(p.y, 50);  // no strength along y
        EXPECT_LE(std::abs(p.x - 100), 20.001f);
    }
    EXPECT_GT(max_dx, 1);
    Frames(5);
    EXPECT_EQ(o->localPosition(), (Vec3{100, 50, 0}));
    EXPECT_FALSE(ui::Tweening::IsTweening(o));
}

TEST_F(TweeningTest, TimeScalesFreezeAndResumeShakeAndPunch) {
    struct Case {
        const char* what;
        float tween_scale, game_scale;
        bool moves;
    };
    const Case cases[] = {
        {"running", 1, 1, true},
        {"tween time scale 0", 0, 1, false},
        {"paused game", 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* o = Target();
        // Both clocks are set before the tweens start, so a frozen case must not show even a first
        // offset.
        ui::Tweening::timeScale = c.tween_scale;
        engine::Time::SetTimeScale(c.game_scale);
        ui::Tweening::ShakePosition(o, 0.5f, 30.0f);
        ui::Tweening::PunchScale(o, {1, 1, 1}, 0.3f, 10, 1);
        Frames(6);
        bool moved =
            !(o->localPosition() == Vec3{100, 50, 0}) || !(o->localScale() == Vec3{1, 1, 1});
        EXPECT_EQ(moved, c.moves);
        EXPECT_TRUE(ui::Tweening::IsTweening(o));
        // Back to normal time, everything ends where it began.
        ui::Tweening::timeScale = 1;
        engine::Time::SetTimeScale(1);
        Frames(60);
        EXPECT_EQ(o->localPosition(), (Vec3{100, 50, 0}));
        EXPECT_EQ(o->localScale(), (Vec3{1, 1, 1}));
        engine::GameObject::Destroy(o);
    }
}

TEST_F(TweeningTest, PunchOvershootsAndKillRestores) {
    auto* o = Target();
    ui::Tweening::PunchScale(o, {1, 1, 1}, 0.3f, 10, 1);
    float peak = 1;
    for (int i = 0; i < 6; ++i) {
        Frames(1);
        peak = std::max(peak, o->localScale().x);
    }
    EXPECT_GT(peak, 1.3f);
    ui::Tweening::ShakePosition(o, 1, 10.0f);
    Frames(3);
    // One Kill has to end the punch and the shake and undo both at once, since no frame runs
    // before the checks.
    ui::Tweening::Kill(o);
    EXPECT_EQ(o->localScale(), (Vec3{1, 1, 1}));
    EXPECT_EQ(o->localPosition(), (Vec3{100, 50, 0}));
    // A second shake during the first starts from the resting place, not a shaken one.
    ui::Tweening::ShakePosition(o, 0.5f, 10.0f);
    Frames(3);
    // The first shake has the object displaced here; taking that place as the new rest would leave
    // an offset at the end.
    ui::Tweening::ShakePosition(o, 0.1f, 10.0f);
    Frames(20);
    EXPECT_EQ(o->localPosition(), (Vec3{100, 50, 0}));
}

// Durations and vibratos out of the usual range: a very long tween runs (with a bounded
// number of steps), one that is not a number does not start, and nothing leaves its range.
TEST_F(TweeningTest, OutOfRangeDurationsAndVibratosStayBounded) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 3.0e38 lies just under the largest float, about 3.4e38, so multiplying it by the vibrato of
    // 10 would overflow to infinity.
    const struct {
        float duration;
        int vibrato;
        bool runs;
    } cases[] = {
        {1e12f, 10, true}, {3.0e38f, 10, true}, {0.5f, std::numeric_limits<int>::max(), true},
        {inf, 10, true},  // as long as the longest
        {nan, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " s, vibrato " << c.vibrato);
        auto* o = Target();
        ui::Tweening::ShakePosition(o, c.duration, 20.0f, c.vibrato);
        ui::Tweening::PunchScale(o, {1, 1, 1}, c.duration, c.vibrato);
        // For the duration that is not a number nothing starts, and the checks below then hold for
        // an object at rest, including a Kill with nothing to stop.
        EXPECT_EQ(ui::Tweening::IsTweening(o), c.runs);
        Frames(3);
        const Vec3 p = o->localPosition(), s = o->localScale();
        EXPECT_LE(std::abs(p.x - 100), 20.001f);
        EXPECT_LE(std::abs(p.y - 50), 20.001f);
        EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
        ui::Tweening::Kill(o);
        EXPECT_EQ(o->localPosition(), (Vec3{100, 50, 0}));
        EXPECT_EQ(o->localScale(), (Vec3{1, 1, 1}));
        engine::GameObject::Destroy(o);
    }
}

TEST_F(TweeningTest, TweenScaleRunsOnGameTimeUnlessToldOtherwise) {
    auto* o = Target();
    auto* t = o->AddComponent<ui::TweenScale>();
    t->from = {1, 1, 1};
    t->to = {2, 2, 1};
    t->duration = 0.5f;
    int finished = 0;
    t->onFinished = [&] { ++finished; };
    engine::Time::SetTimeScale(0);
    Frames(40);
    EXPECT_FLOAT_EQ(o->localScale().x, 1);  // paused: no progress, not finished
    EXPECT_EQ(finished, 0);
    // Switching the flag takes effect on the tween already waiting: it runs to its end despite the
    // pause, reports once and disables itself.
    t->ignoreTimeScale = true;
    Frames(40);
    EXPECT_FLOAT_EQ(o->localScale().x, 2);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(t->Enabled());
    engine::Time::SetTimeScale(1);

    t->ResetToBeginning();
    EXPECT_FLOAT_EQ(o->localScale().x, 1);
    t->ignoreTimeScale = false;
    t->PlayForward();
    // Fifteen frames are about half of the 0.5 s duration, so the scale is halfway from 1 to 2.
    Frames(15);
    EXPECT_NEAR(o->localScale().x, 1.5f, 0.05f);
    Frames(30);
    EXPECT_EQ(finished, 2);
}

}  // namespace
