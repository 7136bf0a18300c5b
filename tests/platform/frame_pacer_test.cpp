// Frame pacing against a simulated clock whose sleeps come in whole milliseconds and run a
// little late, as real ones do: the average rate must be the target, not a frame or two more.
#include "platform/sdl/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct FakeClock {
    double t = 0;
    double oversleep = 0.0003;  // every sleep returns this much late
    int sleeps = 0, yields = 0;
    platform::FramePacer::Clock Clock() {
        return {[this] { return t; },
                [this](int ms) {
                    ++sleeps;
                    t += ms / 1000.0 + oversleep;
                },
                [this] {
                    ++yields;
                    t += 0.00002;
                }};
    }
};

TEST(FramePacer, HoldsTheTargetRateExactly) {
    const struct {
        int fps;
        double work;  // seconds each frame's update and drawing take
    } cases[] = {{60, 0.004}, {60, 0.0161}, {40, 0.001}, {30, 0.02}, {120, 0.0}};
    for (const auto& c : cases) {
        FakeClock clock;
        platform::FramePacer pacer(clock.Clock());
        pacer.Restart();
        const double start = clock.t;
        const int frames = c.fps * 10;
        double shortest = 1;
        for (int i = 0; i < frames; ++i) {
            const double begin = clock.t;
            clock.t += c.work;
            pacer.Wait(1.0 / c.fps);
            shortest = std::min(shortest, clock.t - begin);
        }
        const double rate = frames / (clock.t - start);
        EXPECT_NEAR(rate, c.fps, 0.01) << c.fps << " fps, " << c.work * 1000 << " ms of work";
        EXPECT_GT(shortest, 1.0 / c.fps - 0.0005) << c.fps;  // no frame cut short
        EXPECT_LT(clock.yields, frames * 200) << "it should sleep, not spin, most of the wait";
    }
}

TEST(FramePacer, ALongStallStartsAFreshScheduleInsteadOfRushing) {
    FakeClock clock;
    platform::FramePacer pacer(clock.Clock());
    pacer.Restart();
    pacer.Wait(1.0 / 60);
    clock.t += 0.5;  // a stall of half a second
    pacer.Wait(1.0 / 60);
    const double after_stall = clock.t;
    pacer.Wait(1.0 / 60);
    EXPECT_NEAR(clock.t - after_stall, 1.0 / 60, 0.0005) << "frames were rushed after the stall";
}

}  // namespace
