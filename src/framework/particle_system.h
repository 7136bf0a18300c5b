#pragma once
// A small particle system for UI effects: coloured quads with velocity, gravity, drag,
// spin, a paper-like flip and a fade at the end of their life. The simulation runs on game
// time in the object's local space and is independent of drawing, so it is tested
// headless; drawing goes through the widget order like any other widget.
//
// Particles live in a buffer sized once (main.maxParticles): a burst costs no allocation.
//
//   auto* ps = obj->AddComponent<ParticleSystem>();
//   ps->main.burstCount = 80;  ps->Play();
#include <cstdint>
#include <vector>

#include "engine/math.h"
#include "ui/widget.h"

namespace engine {
class RandomStream;
}

struct ParticleSettings {
    float duration = 1.0f;  // seconds of emission per play
    bool looping = false;
    int burstCount = 0;      // emitted at once when played
    float rateOverTime = 0;  // particles per second while emitting
    int maxParticles = 256;
    float lifetimeMin = 1.0f, lifetimeMax = 2.0f;
    float speedMin = 200, speedMax = 400;      // layout units per second
    float directionDeg = 90, spreadDeg = 360;  // emission cone (degrees, 0 = +x, 90 = up)
    float spawnRadius = 0;
    float gravity = -800;                 // layout units per second², along y
    float drag = 0.5f;                    // share of the velocity lost per second
    float sizeMin = 10, sizeMax = 16;     // layout units
    float aspect = 0.6f;                  // height ÷ width of a quad
    float spinMin = -360, spinMax = 360;  // degrees per second
    float flipMin = 0, flipMax = 0;       // radians per second of the paper flip; 0: flat
    float fadeStart = 0.7f;               // share of the life after which alpha falls to 0
    std::vector<engine::Color> colors = std::vector<engine::Color>(1, engine::Color::White());
};

class ParticleSystem : public ui::Widget {
public:
    struct Particle {
        engine::Vec2 position, velocity;  // local layout units
        float rotation = 0, spin = 0;     // degrees, degrees per second
        float flip = 0, flipRate = 0;     // radians
        float size = 0, age = 0, lifetime = 1;
        engine::Color color;
    };

    ParticleSettings main;

    // Starts a play: the burst at once, then the rate over the duration.
    void Play();
    // Ends emission; particles alive finish on their own.
    void StopEmitting();
    void Clear();
    void Stop() { StopEmitting(), Clear(); }
    bool isEmitting() const { return emitting_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    bool IsAlive() const { return emitting_ || !particles_.empty(); }
    const std::vector<Particle>& particles() const { return particles_; }

    // Advances the particles by dt seconds of game time.
    void Simulate(float dt);

    void Awake() override;
    void Update() override;
    void Draw(ui::DrawContext& ctx) override;
    bool WantsUpdate() const override { return true; }

private:
    void Emit(int count);
    engine::RandomStream& Random();

    std::vector<Particle> particles_;
    bool emitting_ = false;
    float elapsed_ = 0;
    float rate_carry_ = 0;
};
