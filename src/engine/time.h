#pragma once
// Engine time. Scaled time stops at a time scale of 0 (pause); unscaled time runs on.
// Inside FixedUpdate and trigger contacts DeltaTime() reads as the fixed step.
#include <cstdint>

namespace engine {

class Time {
public:
    static constexpr float kDefaultFixedStep = 0.02f;
    static constexpr float kMaxFrameGap = 1.0f / 3.0f;  // longer gaps are clamped

    static float DeltaTime();          // scaled frame time (fixed step inside fixed callbacks)
    static float UnscaledDeltaTime();  // real frame time, clamped
    static float TimeScale();
    static void SetTimeScale(float scale);
    static float FixedDeltaTime();
    static void SetFixedDeltaTime(float step);
    static double TimeSinceStart();          // scaled game time
    static double UnscaledTimeSinceStart();  // unscaled game time (the trace's t)
    static double RealtimeSinceStartup();    // same clock as UnscaledTimeSinceStart
    static int64_t FrameCount();
    static bool InFixedStep();

    // Engine use only.
    static void BeginFrame(float unscaled_dt);
    static void SetInFixedStep(bool in_fixed);
    static void Reset();
};

}  // namespace engine
