#include "platform/sdl/frame_pacer.h"

#include <cmath>

namespace platform {

void FramePacer::Wait(double period) {
    double now = clock_.now();
    if (next_ < 0) next_ = now;
    next_ += period;
    if (now >= next_) {
        // Late: a frame that took longer than the whole period starts a fresh schedule.
        if (now - next_ > period) next_ = now;
        return;
    }
    const double coarse = next_ - now - kSleepMargin;
    if (coarse >= 0.001) clock_.sleep_ms(static_cast<int>(std::floor(coarse * 1000.0)));
    while (clock_.now() < next_) clock_.yield();
}

}  // namespace platform
