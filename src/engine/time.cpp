/*
 * Holds the engine's clock in one global state that World::Tick advances through BeginFrame before
 * the rest of the frame runs. The fixed-step flag only switches what DeltaTime returns; the totals
 * move once per frame.
 */
#include "engine/time.h"

#include <algorithm>

namespace engine {
namespace {
struct TimeState {
    float dt = 0, unscaled_dt = 0, scale = 1, fixed = Time::kDefaultFixedStep;
    double scaled_total = 0, unscaled_total = 0;
    int64_t frames = 0;
    bool in_fixed = false;
};
TimeState g;
}  // namespace

float Time::DeltaTime() {
    return g.in_fixed ? g.fixed : g.dt;
}
float Time::UnscaledDeltaTime() {
    return g.unscaled_dt;
}
float Time::TimeScale() {
    return g.scale;
}
void Time::SetTimeScale(float scale) {
    // Takes effect at the next BeginFrame, as the current dt is already computed.
    g.scale = std::max(0.0f, scale);
}
float Time::FixedDeltaTime() {
    return g.fixed;
}
void Time::SetFixedDeltaTime(float step) {
    // A step of 0 would make World::RunFixedSteps hit its 16-step cap every frame.
    g.fixed = std::max(0.001f, step);
}
double Time::TimeSinceStart() {
    return g.scaled_total;
}
double Time::UnscaledTimeSinceStart() {
    return g.unscaled_total;
}
double Time::RealtimeSinceStartup() {
    return g.unscaled_total;
}
int64_t Time::FrameCount() {
    return g.frames;
}
bool Time::InFixedStep() {
    return g.in_fixed;
}

void Time::BeginFrame(float unscaled_dt) {
    // At scale 0.5, a gap of 0.5 s becomes 1/3 unscaled and 1/6 scaled.
    g.unscaled_dt = std::clamp(unscaled_dt, 0.0f, kMaxFrameGap);
    g.dt = g.unscaled_dt * g.scale;
    g.unscaled_total += g.unscaled_dt;
    g.scaled_total += g.dt;
    ++g.frames;
}
void Time::SetInFixedStep(bool in_fixed) {
    g.in_fixed = in_fixed;
}
void Time::Reset() {
    g = TimeState{};
}

}  // namespace engine
