// The comfort switches in a run: reduce motion keeps the course still at game over, and a
// slower game speed stretches the run against real time.
#include <algorithm>
#include <cmath>

#include "data/comfort.h"
#include "flight_fixture.h"
#include "ui/focus.h"
#include "ui/sprite.h"
#include "ui/tweening.h"

namespace {

// Counts the fixed steps it is given.
class StepCounter : public engine::Component {
public:
    int steps = 0;
    void FixedUpdate() override { ++steps; }
};

class ComfortRunTest : public FlightTest {
protected:
    void TearDown() override {
        ui::Focus::SetReduceMotion(false);
        FlightTest::TearDown();
    }
    // A fresh process state and store for the next case of a table.
    void Again() {
        FlightTest::TearDown();
        FlightTest::SetUp();
    }
};

}  // namespace

TEST_F(ComfortRunTest, ReduceMotionKeepsTheCourseStillAtGameOver) {
    for (bool calm : {false, true}) {
        SCOPED_TRACE(calm ? "reduce motion" : "full motion");
        comfort::SetReduceMotion(calm);
        LoadGame();
        TapJump();
        Frames(5);
        engine::GameObject* course = gm->field_manater->gameObject();
        const engine::Vec3 rest = course->localPosition();
        gm->GameOver();
        float widest = 0;
        for (int i = 0; i < 8; ++i) {
            Frames(1);
            widest = std::max(widest, std::abs(course->localPosition().x - rest.x));
        }
        if (calm) {
            EXPECT_EQ(widest, 0.0f);
            EXPECT_FALSE(ui::Tweening::IsTweening(course));
        } else {
            EXPECT_GT(widest, 1.0f);  // the shake is there without the switch
        }
        Again();
    }
}

TEST_F(ComfortRunTest, GameSpeedStretchesTheRunAgainstRealTime) {
    for (int speed : {100, 90, 80}) {
        SCOPED_TRACE(speed);
        comfort::SetGameSpeed(speed);
        LoadGame();
        auto* counter = engine::GameObject::Create("counter")->AddComponent<StepCounter>();
        const double real0 = engine::Time::UnscaledTimeSinceStart();
        const double game0 = engine::Time::TimeSinceStart();
        const float x0 = flyer().gameObject()->localPosition().x;
        Frames(120);
        const double real = engine::Time::UnscaledTimeSinceStart() - real0;
        const double game = engine::Time::TimeSinceStart() - game0;
        const float want = speed / 100.0f;
        EXPECT_NEAR(game / real, want, 0.01);
        // Fixed steps per real second, against the 50 a second of full speed.
        EXPECT_NEAR(counter->steps / real / 50.0, want, 0.03);
        // The demo glide of 100 units a second, in game time.
        EXPECT_NEAR((flyer().gameObject()->localPosition().x - x0) / real / 100.0, want, 0.03);
        // The pause gives back the chosen speed, not full speed.
        gm->ActionPause(true);
        gm->ActionPause(false);
        EXPECT_FLOAT_EQ(engine::Time::TimeScale(), want);
        Again();
    }
}

TEST(ComfortStore, UnknownSpeedsReadAsFullSpeedAndTheButtonCycles) {
    EXPECT_EQ(comfort::NextGameSpeed(100), 90);
    EXPECT_EQ(comfort::NextGameSpeed(90), 80);
    EXPECT_EQ(comfort::NextGameSpeed(80), 100);
    EXPECT_EQ(comfort::NextGameSpeed(55), 100);
}

TEST_F(ComfortRunTest, HighContrastBuildsTheCourseFromItsBrightArt) {
    for (bool bright : {false, true}) {
        SCOPED_TRACE(bright ? "high contrast" : "normal");
        comfort::SetHighContrast(bright);
        LoadGame();
        TapJump();
        Frames(3);
        const std::string suffix = bright ? "_hc" : "";
        ASSERT_FALSE(InUse(field().pool_wall_top).empty());
        for (engine::GameObject* w : InUse(field().pool_wall_top))
            EXPECT_EQ(w->GetComponent<ui::Sprite>()->spriteName(), "wall_top" + suffix);
        for (engine::GameObject* w : InUse(field().pool_wall_bot))
            EXPECT_EQ(w->GetComponent<ui::Sprite>()->spriteName(), "wall_bot" + suffix);
        EXPECT_EQ(flyer().gameObject()->FindChild("go_halo") != nullptr, bright);
        Again();
    }
}
