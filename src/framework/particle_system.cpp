/*
 * Simulates and draws flat particles that move in the object's local space. Play restarts the
 * emission clock and fires a burst; Update passes the frame time to Simulate, which emits by rate,
 * moves what is alive and drops what has expired. Emit creates the particles for both and keeps
 * within main.maxParticles. Draw turns each visible particle into a tinted quad of a shared white
 * texture, placed by the object's transform, so moving the object also moves particles already in
 * flight.
 */
#include "framework/particle_system.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/object.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/time.h"
#include "ui/draw_context.h"

namespace {

// One plain white texel, tinted per quad; made once per drawing device.
engine::TextureId WhiteTexture(engine::RenderDevice& device) {
    static engine::RenderDevice* owner = nullptr;
    static engine::TextureId id = 0;
    // An id of 0 means no texture yet, so a failed creation is tried again at the next call; a
    // change of device makes a new one.
    if (owner != &device || !id) {
        static const uint8_t white[4 * 4 * 4] = {
            255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
            255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
            255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
            255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        id = device.CreateTexture(white, 4, 4);
        owner = &device;
    }
    return id;
}

}  // namespace

engine::RandomStream& ParticleSystem::Random() {
    return engine::Random::Stream("effect");
}

void ParticleSystem::Awake() {
    particles_.reserve(static_cast<size_t>(std::max(main.maxParticles, 0)));
}

void ParticleSystem::Play() {
    if (particles_.capacity() < static_cast<size_t>(std::max(main.maxParticles, 0)))
        particles_.reserve(static_cast<size_t>(main.maxParticles));
    emitting_ = true;
    elapsed_ = 0;
    rate_carry_ = 0;
    Emit(main.burstCount);
}

void ParticleSystem::StopEmitting() {
    emitting_ = false;
}

void ParticleSystem::Clear() {
    particles_.clear();
}

void ParticleSystem::Emit(int count) {
    engine::RandomStream& random = Random();
    const int room = std::max(main.maxParticles, 0) - particleCount();
    // With 50 allowed and 45 alive, a burst of 20 becomes 5; room goes negative if the limit was
    // lowered, and then the loop makes none.
    count = std::min(count, room);
    const float deg = std::numbers::pi_v<float> / 180.0f;
    for (int i = 0; i < count; ++i) {
        Particle p;
        // The spread is the full angle, half to each side: direction 90 with spread 40 gives 70 to
        // 110 degrees.
        const float dir = (main.directionDeg + random.Range(-0.5f, 0.5f) * main.spreadDeg) * deg;
        const float speed = random.Range(main.speedMin, main.speedMax);
        const engine::Vec2 unit{std::cos(dir), std::sin(dir)};
        p.position = unit * (main.spawnRadius * random.Value());
        p.velocity = unit * speed;
        p.rotation = random.Range(0.0f, 360.0f);
        p.spin = random.Range(main.spinMin, main.spinMax);
        p.flip = random.Range(0.0f, 2 * std::numbers::pi_v<float>);
        p.flipRate = random.Range(main.flipMin, main.flipMax);
        p.size = random.Range(main.sizeMin, main.sizeMax);
        // The floor keeps the lifetime above zero, since Draw divides the age by it.
        p.lifetime = std::max(random.Range(main.lifetimeMin, main.lifetimeMax), 0.01f);
        p.color = main.colors.empty()
                      ? engine::Color::White()
                      : main.colors[random.Range(0, static_cast<int>(main.colors.size()))];
        particles_.push_back(p);
    }
}

void ParticleSystem::Update() {
    Simulate(engine::Time::DeltaTime());
}

void ParticleSystem::Simulate(float dt) {
    if (dt <= 0) return;
    if (emitting_) {
        elapsed_ += dt;
        if (main.rateOverTime > 0) {
            rate_carry_ += main.rateOverTime * dt;
            // Whole particles are emitted and the fraction is carried: at rate 10, steps of 0.016
            // s add 0.16 each, so the seventh reaches 1.12, emits one and keeps 0.12.
            const int n = static_cast<int>(rate_carry_);
            rate_carry_ -= static_cast<float>(n);
            Emit(n);
        }
        if (elapsed_ >= main.duration) {
            if (main.looping) {
                elapsed_ = 0;
                Emit(main.burstCount);
            } else {
                emitting_ = false;
            }
        }
    }
    // Drag 2 over 0.02 s keeps 0.96 of the velocity; the floor at 0 stops a long step from
    // reversing it.
    const float keep = std::max(0.0f, 1.0f - main.drag * dt);
    size_t alive = 0;
    // Survivors are copied down over expired entries, so the list closes up in place and keeps its
    // order; alive never passes i.
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) continue;
        p.velocity.y += main.gravity * dt;
        p.velocity = p.velocity * keep;
        p.position = p.position + p.velocity * dt;
        p.rotation += p.spin * dt;
        p.flip += p.flipRate * dt;
        particles_[alive++] = p;
    }
    particles_.resize(alive);
}

void ParticleSystem::Draw(ui::DrawContext& ctx) {
    if (particles_.empty()) return;
    const engine::TextureId texture = WhiteTexture(ctx.device);
    if (!texture) return;
    const engine::GameObject& o = *gameObject();
    const engine::Vec3 scale = o.lossyScale();
    const float base_alpha = FinalAlpha() * color.a;
    for (const Particle& p : particles_) {
        const float life = p.age / p.lifetime;
        float a = base_alpha * p.color.a;
        // With fadeStart 0.75, a life of 0.9 leaves 1 - 0.15 / 0.25 = 0.4 of the alpha; a
        // fadeStart of 1 or more skips the fade and the division by zero.
        if (life > main.fadeStart && main.fadeStart < 1)
            a *= 1.0f - (life - main.fadeStart) / (1.0f - main.fadeStart);
        if (a <= 0) continue;
        const engine::Vec3 world = o.TransformPoint({p.position.x, p.position.y, 0});
        const engine::Vec2 c = ctx.ToScreen(world.xy());
        // The flip squeezes the quad along its width, like paper turning in the air.
        const float flip = main.flipMax > 0 || main.flipMin > 0 ? std::abs(std::cos(p.flip)) : 1.0f;
        // The width never falls under 1, so a quad turned edge-on does not vanish in mid-flip.
        const float w = std::max(p.size * std::abs(scale.x) * flip * ctx.ppu, 1.0f);
        const float h = p.size * main.aspect * std::abs(scale.y) * ctx.ppu;
        engine::Quad q;
        q.dst = {c.x - w / 2, c.y - h / 2, w, h};
        q.angle = -(p.rotation + o.localRotation());
        q.color = {p.color.r * color.r, p.color.g * color.g, p.color.b * color.b, a};
        ctx.Draw(texture, q);
    }
}
