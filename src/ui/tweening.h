#pragma once
// The tweens the game uses: a position shake, a punch of the scale, and a scale tween.
// Shake and punch run on game time times the global tween time scale (so a paused game
// freezes them); the scale tween runs on game time, or real time with ignoreTimeScale.
#include <functional>

#include "engine/component.h"
#include "engine/math.h"

namespace ui {

class Tweening {
public:
    static float timeScale;  // global, 1 by default
    // For players who asked for less motion: shakes and punches are left out.
    static inline bool reduceMotion = false;
    // Shakes the local position around where it is; returns to it at the end.
    static void ShakePosition(engine::GameObject* target, float duration, float strength,
                              int vibrato = 10, float randomness = 90, bool snapping = false,
                              bool fadeOut = true);
    // The same with a strength per axis: (20, 0, 0) shakes along x only.
    static void ShakePosition(engine::GameObject* target, float duration, engine::Vec3 strength,
                              int vibrato = 10, float randomness = 90, bool snapping = false,
                              bool fadeOut = true);
    // Scale punch: overshoots by punch and springs back.
    static void PunchScale(engine::GameObject* target, engine::Vec3 punch, float duration,
                           int vibrato = 10, float elasticity = 1);
    static void Kill(engine::GameObject* target);  // stops and restores
    static bool IsTweening(const engine::GameObject* target);
};

// Tweens the local scale from `from` to `to` over duration. It plays while enabled (so a
// new one starts at once) and disables itself when a Once run ends.
class TweenScale : public engine::Component {
public:
    engine::Vec3 from{1, 1, 1}, to{1, 1, 1};
    float duration = 0.3f;
    float delay = 0;
    bool ignoreTimeScale = false;
    enum class Style { Once, Loop, PingPong } style = Style::Once;
    std::function<void()> onFinished;
    void PlayForward();
    void PlayReverse();
    void ResetToBeginning();
    float tweenFactor() const { return t_; }
    void OnEnable() override;
    void Update() override;

private:
    void Sample();
    float t_ = 0;
    bool forward_ = true;
    float delay_left_ = 0;
};

}  // namespace ui
