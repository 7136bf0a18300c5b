/*
 * Moves and scales objects over time. ShakePosition and PunchScale plan a whole Path of offsets up
 * front and hand it to a TweenRunner component on the target, whose Update plays it and puts the
 * object back where it began. TweenScale is separate: it blends between two scales with its own
 * clock, delay and repeat style. Starting a new shake or punch first ends the old one of that
 * kind, so the resting value is never read in mid-motion.
 */
#include "ui/tweening.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/object.h"
#include "engine/random.h"
#include "engine/time.h"

namespace ui {

// Speeds up or slows down shakes and punches; TweenScale does not read it.
float Tweening::timeScale = 1.0f;

namespace {

// A path of offsets from where the tween began, each reached in its own time.
struct Path {
    // The resting position or scale; offsets are added to it, so errors do not build up over
    // frames.
    engine::Vec3 origin;
    std::vector<engine::Vec3> points;
    std::vector<float> durations;
    size_t segment = 0;
    float elapsed = 0;
    bool snapping = false;
    // The offset now; false when the path is over.
    bool Advance(float dt, engine::Vec3& offset) {
        elapsed += dt;
        // Time left over from a finished segment goes into the next, so a long frame may pass
        // several. With segments of 0.1 and 0.2 s, an elapsed 0.15 s lands 0.05 s into the second.
        while (segment < points.size() && elapsed >= durations[segment]) {
            elapsed -= durations[segment];
            ++segment;
        }
        if (segment >= points.size()) return false;
        engine::Vec3 a = segment == 0 ? engine::Vec3{} : points[segment - 1];
        engine::Vec3 b = points[segment];
        float t = durations[segment] > 0 ? elapsed / durations[segment] : 1;
        // Fast at first, slow at the end: half the time covers 0.75 of the way.
        t = 1 - (1 - t) * (1 - t);  // ease out
        offset = a + (b - a) * t;
        return true;
    }
};

// Bounds for what callers ask: longer than any run, and more steps than a shake can show. Past
// them a duration or step count would not fit the arithmetic (or the memory) of a path.
constexpr float kLongestTween = 1e9f;  // seconds
constexpr int kMostSteps = 1000;

// Steps are vibrato per second times duration: 10 over 0.5 s gives 5. Two is the least, one to
// move away and one to return, because the last point is always zero.
int Iterations(int vibrato, float duration) {
    const float steps = static_cast<float>(vibrato) * duration;
    if (!(steps < static_cast<float>(kMostSteps))) return kMostSteps;
    if (steps < 2) return 2;  // a negative vibrato too
    return static_cast<int>(steps);
}

// The duration a tween runs for; false when there is none (zero, negative or not a number).
bool TweenDuration(float& duration) {
    // Written as a negated comparison so that a value that is not a number fails as well.
    if (!(duration > 0)) return false;
    duration = std::min(duration, kLongestTween);
    return true;
}

// Later steps last longer when the motion fades, like a bell dying out.
std::vector<float> Durations(int n, float duration, bool growing) {
    std::vector<float> d(n);
    float sum = 0;
    for (int i = 0; i < n; ++i) {
        d[i] = growing ? duration * (i + 1) / static_cast<float>(n) : duration / n;
        sum += d[i];
    }
    // Rescaled so the steps add up to the duration. Four growing steps over 1 s start as 0.25,
    // 0.5, 0.75 and 1, sum to 2.5, and end as 0.1, 0.2, 0.3 and 0.4.
    for (float& v : d) v *= duration / sum;
    return d;
}

float Length(engine::Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

engine::Vec3 ClampLength(engine::Vec3 v, float max) {
    float l = Length(v);
    return l > max && l > 0 ? v * (max / l) : v;
}

// Holds at most one shake and one punch, which can run together because one writes position and
// the other scale. While a path runs, its value is overwritten each frame, so other code's changes
// to it are lost.
class TweenRunner : public engine::Component {
public:
    std::optional<Path> shake, punch;
    void Update() override {
        float dt = engine::Time::DeltaTime() * Tweening::timeScale;
        // When time stands still, paths hold their place.
        if (dt <= 0) return;
        engine::Vec3 off;
        if (shake) {
            if (shake->Advance(dt, off)) {
                if (shake->snapping)
                    off = {std::round(off.x), std::round(off.y), std::round(off.z)};
                gameObject()->SetLocalPosition(shake->origin + off);
            } else {
                // The exact origin is written at the end, so no rounding or partial offset
                // remains.
                gameObject()->SetLocalPosition(shake->origin);
                shake.reset();
            }
        }
        if (punch) {
            if (punch->Advance(dt, off)) {
                gameObject()->SetLocalScale(punch->origin + off);
            } else {
                gameObject()->SetLocalScale(punch->origin);
                punch.reset();
            }
        }
    }
    void StopShake() {
        if (shake) gameObject()->SetLocalPosition(shake->origin);
        shake.reset();
    }
    void StopPunch() {
        if (punch) gameObject()->SetLocalScale(punch->origin);
        punch.reset();
    }
};

TweenRunner* RunnerOf(engine::GameObject* target, bool create) {
    if (!target) return nullptr;
    if (auto* r = target->GetComponent<TweenRunner>()) return r;
    return create ? target->AddComponent<TweenRunner>() : nullptr;
}

}  // namespace

void Tweening::ShakePosition(engine::GameObject* target, float duration, float strength,
                             int vibrato, float randomness, bool snapping, bool fadeOut) {
    ShakePosition(target, duration, engine::Vec3{strength, strength, 0}, vibrato, randomness,
                  snapping, fadeOut);
}

void Tweening::ShakePosition(engine::GameObject* target, float duration, engine::Vec3 strength,
                             int vibrato, float randomness, bool snapping, bool fadeOut) {
    if (reduceMotion) return;
    TweenRunner* r = RunnerOf(target, true);
    // A rejected duration returns before StopShake, so a shake already running goes on.
    if (!r || !TweenDuration(duration)) return;
    r->StopShake();  // a new shake starts from the resting place, not from a shaken one
    auto& rng = engine::Random::Stream("tween");
    int n = Iterations(vibrato, duration);
    float magnitude = std::max({std::abs(strength.x), std::abs(strength.y), std::abs(strength.z)});
    float decay = magnitude / n;
    Path p;
    // Must be read after StopShake has put the target back.
    p.origin = target->localPosition();
    p.snapping = snapping;
    p.durations = Durations(n, duration, fadeOut);
    float angle = rng.Range(0.0f, 360.0f);
    for (int i = 0; i < n; ++i) {
        if (i == n - 1) {
            p.points.push_back({});
            break;
        }
        // Each step jumps to roughly the opposite side, give or take randomness: from 30 degrees
        // with 90, the next lies between -240 and -60.
        if (i > 0) angle = angle - 180 + rng.Range(-randomness, randomness);
        float rad = angle * 3.14159265f / 180.0f;
        engine::Vec3 dir{std::cos(rad) * magnitude, std::sin(rad) * magnitude, 0};
        // Each axis stays within its own strength: a zero axis does not move.
        engine::Vec3 to{ClampLength(dir, std::abs(strength.x)).x,
                        ClampLength(dir, std::abs(strength.y)).y, 0};
        p.points.push_back(to);
        // Strength 10 over five steps reaches 10, 8, 6 and 4, then rests at zero.
        if (fadeOut) magnitude -= decay;
    }
    r->shake = std::move(p);
}

void Tweening::PunchScale(engine::GameObject* target, engine::Vec3 punch, float duration,
                          int vibrato, float elasticity) {
    if (reduceMotion) return;
    TweenRunner* r = RunnerOf(target, true);
    if (!r || !TweenDuration(duration)) return;
    r->StopPunch();
    elasticity = std::clamp(elasticity, 0.0f, 1.0f);
    int n = Iterations(vibrato, duration);
    float strength = Length(punch);
    float decay = strength / n;
    Path p;
    p.origin = target->localScale();
    p.durations = Durations(n, duration, true);
    for (int i = 0; i < n; ++i) {
        if (i == n - 1) {
            p.points.push_back({});
        } else if (i == 0) {
            p.points.push_back(punch);
        } else if (i % 2 != 0) {
            // Odd steps swing past the resting scale to the other side, and elasticity says how
            // far; 0 removes the backswing. For a punch of length 1 in four steps at 0.5, the
            // points are 1, -0.375, 0.5 and 0 times the punch.
            p.points.push_back(ClampLength(punch, strength * elasticity) * -1.0f);
        } else {
            p.points.push_back(ClampLength(punch, strength));
        }
        strength -= decay;
    }
    r->punch = std::move(p);
}

void Tweening::Kill(engine::GameObject* target) {
    // Asks without creating, so killing an idle object adds no component to it.
    if (TweenRunner* r = RunnerOf(target, false)) {
        r->StopShake();
        r->StopPunch();
    }
}

bool Tweening::IsTweening(const engine::GameObject* target) {
    if (!target) return false;
    auto* r = target->GetComponent<TweenRunner>();
    return r && (r->shake || r->punch);
}

// --- TweenScale ---

void TweenScale::OnEnable() {
    delay_left_ = delay;
}

// Changes direction without rewinding, so a running tween turns round from its present scale. To
// replay a finished one in the same direction, call ResetToBeginning too.
void TweenScale::PlayForward() {
    forward_ = true;
    if (!Enabled()) SetEnabled(true);
}

void TweenScale::PlayReverse() {
    forward_ = false;
    if (!Enabled()) SetEnabled(true);
}

void TweenScale::ResetToBeginning() {
    // The start depends on the direction, so choose that first: a reversed tween begins at `to`.
    t_ = forward_ ? 0.0f : 1.0f;
    delay_left_ = delay;
    Sample();
}

void TweenScale::Sample() {
    if (!gameObject()) return;
    gameObject()->SetLocalScale(from + (to - from) * t_);
}

void TweenScale::Update() {
    float dt = ignoreTimeScale ? engine::Time::UnscaledDeltaTime() : engine::Time::DeltaTime();
    if (delay_left_ > 0) {
        delay_left_ -= dt;
        if (delay_left_ > 0) return;
        // Time beyond the delay counts towards the motion: with 0.1 s left and a frame of 0.16 s,
        // 0.06 s is used.
        dt = -delay_left_;
        delay_left_ = 0;
    }
    // A zero duration covers the whole range in one update.
    float step = duration > 0 ? dt / duration : 1.0f;
    t_ += forward_ ? step : -step;
    bool finished = false;
    switch (style) {
        case Style::Once:
            if ((forward_ && t_ >= 1) || (!forward_ && t_ <= 0)) {
                t_ = std::clamp(t_, 0.0f, 1.0f);
                finished = true;
            }
            break;
        case Style::Loop:
            // Wraps round and keeps the excess: 1.3 becomes 0.3, and in reverse -0.3 becomes 0.7.
            if (t_ > 1) t_ -= std::floor(t_);
            if (t_ < 0) t_ += 1 + std::floor(-t_);
            break;
        case Style::PingPong:
            if (t_ > 1) {
                // Overshoot is reflected at the end, so 1.2 becomes 0.8 on the way back.
                t_ = 2 - t_;
                forward_ = false;
            } else if (t_ < 0) {
                t_ = -t_;
                forward_ = true;
            }
            break;
    }
    Sample();
    if (finished) {
        // Disabled before the callback, so onFinished can start the tween again; the other way
        // round would switch that new run off.
        SetEnabled(false);
        if (onFinished) onFinished();
    }
}

}  // namespace ui
