#pragma once
// Frame pacing for a window: each frame ends on its own deadline, one period after the last
// one, so the rate is exactly the target on average. The operating system's sleep only
// comes in whole milliseconds (and may oversleep a little), so the pacer sleeps to just short
// of the deadline and yields the rest. Deadlines follow from each other, not from when the
// previous wait happened to return, so rounding never adds up; after a stall longer than a
// frame the schedule starts afresh instead of rushing frames to catch up.
//
// Vsync: when the display's refresh matches the target, presenting already waits for the
// display, and the pacer only keeps its schedule in step (see SdlPlatform::FinishFrame).
#include <functional>

namespace platform {

class FramePacer {
public:
    struct Clock {
        std::function<double()> now;           // seconds, monotonic
        std::function<void(int ms)> sleep_ms;  // sleeps about ms milliseconds
        std::function<void()> yield;           // gives the processor away briefly
    };
    explicit FramePacer(Clock clock) : clock_(std::move(clock)) {}

    // Returns at the end of the frame that started at the last deadline.
    void Wait(double period_seconds);
    // Starts the schedule from now (a frame paced by something else, such as vsync).
    void Restart() { next_ = clock_.now(); }

    // Sleeps stop this much before the deadline: the sleep's own lateness.
    static constexpr double kSleepMargin = 0.002;

private:
    Clock clock_;
    double next_ = -1;
};

}  // namespace platform
