// Effects: the confetti's particles, the manager's reuse and quality gate, render order.
#include "framework/effect_manager.h"

#include <gtest/gtest.h>

#include "data/user_data.h"
#include "engine/object.h"
#include "engine/resources.h"
#include "framework/effect_object.h"
#include "framework/particle_system.h"
#include "framework/render_queue_modifier.h"
#include "framework_fixture.h"
#include "ui/sprite.h"
#include "ui/widget.h"

namespace {

using RT = RenderQueueModifier::renderType;
using NAME = EffectManager::NAME;

// Equal minimum and maximum values take the randomness out, so the results can be worked out by
// hand.
TEST(ParticleSystemSim, BurstFallsSpinsAndDies) {
    engine::GameObject host("ps");  // the simulation needs no world
    ParticleSystem ps;
    ps.main.burstCount = 50;
    ps.main.maxParticles = 40;
    ps.main.lifetimeMin = ps.main.lifetimeMax = 1.0f;
    ps.main.speedMin = ps.main.speedMax = 100;
    ps.main.directionDeg = 90, ps.main.spreadDeg = 0;  // straight up
    ps.main.gravity = -1000;
    ps.main.drag = 0;
    ps.main.spinMin = ps.main.spinMax = 90;
    ps.main.duration = 0.5f;

    ps.Play();
    EXPECT_EQ(ps.particleCount(), 40);  // capped by the buffer
    // The starting angle is not assumed; only the change counts, 90 degrees a second × 0.1 s = 9.
    const float rot0 = ps.particles()[0].rotation;
    ps.Simulate(0.1f);
    const auto& p = ps.particles()[0];
    EXPECT_NEAR(p.velocity.y, 0, 1e-3);  // 100 up, minus 1000 × 0.1
    EXPECT_NEAR(p.position.y, 0, 1e-3);  // integrated after the velocity
    EXPECT_NEAR(p.rotation - rot0, 9, 1e-3);
    // The burst is already spent, yet the system still emits: emission follows the duration, not
    // the particles left to release.
    EXPECT_TRUE(ps.isEmitting());
    // The clock now stands at 0.6 s, past the 0.5 s duration but within the 1 s lifetime, so
    // emission ends while the particles keep falling.
    ps.Simulate(0.5f);
    EXPECT_FALSE(ps.isEmitting());  // the duration is over
    EXPECT_LT(ps.particles()[0].position.y, 0);
    // At 1.1 s every particle has outlived its 1 s lifetime, and with emission over as well the
    // system is no longer alive.
    ps.Simulate(0.5f);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_FALSE(ps.IsAlive());
}

// 50 steps of 0.02 s at 100 a second make 100 particles. The 5 s lifetime lets none die and the
// limit of 200 cuts none off, so the count shows the rate alone.
TEST(ParticleSystemSim, RateEmitsOverTheDurationWithoutGrowing) {
    ParticleSystem ps;
    ps.main.rateOverTime = 100;
    ps.main.duration = 1;
    ps.main.lifetimeMin = ps.main.lifetimeMax = 5;
    ps.main.maxParticles = 200;
    ps.Play();
    // Taken after Play, so any allocation made there is allowed; from here on the storage must not
    // move.
    const auto* buffer = ps.particles().data();
    for (int i = 0; i < 50; ++i) ps.Simulate(0.02f);
    EXPECT_NEAR(ps.particleCount(), 100, 1);
    EXPECT_EQ(ps.particles().data(), buffer);  // no reallocation while it ran
}

class EffectTest : public FrameworkTest {
protected:
    // User data is a singleton and one test below switches its quality flag off, so each test
    // starts from a reset. Templates must be registered before a manager wakes, since its warm-up
    // already plays an effect.
    void SetUp() override {
        FrameworkTest::SetUp();
        UserData::ResetForTests();
        RegisterEffectTemplates();
    }
    // The manager is built inactive so that its background is set before it wakes. Activating it
    // runs the warm-up at once, so anything the warm-up reads, such as the quality flag, must be
    // set before this call.
    EffectManager* MakeManager() {
        auto* go = engine::GameObject::Create("EffectManager");
        go->SetActive(false);
        background_ = engine::GameObject::Create("Background");
        auto* m = go->AddComponent<EffectManager>();
        m->background = background_;
        go->SetActive(true);
        return m;
    }
    engine::GameObject* background_ = nullptr;
};

TEST_F(EffectTest, ConfettiTemplateIsRegistered) {
    ASSERT_TRUE(engine::Resources::HasTemplate("Effect/Confetti3DBlast2"));
    auto* go = engine::Resources::Instantiate("Effect/Confetti3DBlast2");
    std::vector<ParticleSystem*> systems;
    // Passing true includes systems on inactive children.
    go->GetComponentsInChildren(systems, true);
    EXPECT_GE(systems.size(), 1u);
}

TEST_F(EffectTest, LowQualityPlaysNothing) {
    // This must come before MakeManager, or the warm-up would already have filled the pool.
    UserData::Instance()->is_high_quaility = false;
    auto* m = MakeManager();
    EXPECT_TRUE(m->pool.empty());  // not even the warm-up
    EXPECT_EQ(m->Play(NAME::Confetti3DBlast2, {}, background_, RT::front, false), nullptr);
    EXPECT_TRUE(m->pool.empty());
    EXPECT_EQ(m->gameObject()->ChildCount(), 0u);
}

TEST_F(EffectTest, WarmUpEndsOnItsOwnAndIsReused) {
    auto* m = MakeManager();
    EXPECT_EQ(EffectManager::Instance(), m);
    // The warm-up leaves one object in the pool, and it plays through fully transparent.
    ASSERT_EQ(m->pool.size(), 1u);
    engine::GameObject* warm = m->pool[0];
    EXPECT_TRUE(warm->activeSelf());
    auto* warm_eff = warm->GetComponent<EffectObject>();
    ASSERT_FALSE(warm_eff->pss.empty());
    EXPECT_EQ(warm_eff->pss[0]->alpha, 0.0f);  // never seen
    Frames(240);                               // every particle has landed
    // When an effect ends, its object is switched off and kept under the manager instead of
    // destroyed, which makes it available to the next Play.
    EXPECT_FALSE(warm->activeSelf());
    EXPECT_EQ(warm->parent(), m->gameObject());

    auto* eff = m->Play(NAME::Confetti3DBlast2, {10, 20, 0}, background_, RT::front, false);
    ASSERT_NE(eff, nullptr);
    EXPECT_EQ(eff->gameObject(), warm);
    EXPECT_EQ(m->pool.size(), 1u);
    // The warm-up left alpha at 0, so reuse has to restore it or the effect would play unseen.
    EXPECT_EQ(eff->pss[0]->alpha, 1.0f);
}

TEST_F(EffectTest, OverlappingPlaysMakeASecondObjectThenReuseInPoolOrder) {
    auto* m = MakeManager();
    // Letting the warm-up finish frees its object for the first play. The second play then finds
    // nothing free and the pool grows to two.
    Frames(240);
    int finished = 0;
    auto* a = m->Play(NAME::Confetti3DBlast2, {0, 0, 0}, background_, RT::front, false);
    auto* b = m->Play(NAME::Confetti3DBlast2, {50, 0, 0}, background_, RT::front, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(m->pool.size(), 2u);
    EXPECT_FLOAT_EQ(b->gameObject()->position().x, 50);
    // The handler already in place is copied into the lambda before being replaced, and is still
    // called, so counting does not cut out the normal end of an effect.
    b->Finish = [&, inner = b->Finish](EffectObject* e) {
        ++finished;
        inner(e);
    };
    Frames(240);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(a->gameObject()->activeSelf());
    EXPECT_FALSE(b->gameObject()->activeSelf());

    // The search starts at the front of the pool, so the older object goes first; the next call
    // finds it busy and takes the second.
    EXPECT_EQ(m->Play(NAME::Confetti3DBlast2, {}, background_, RT::front, false), a);
    EXPECT_EQ(m->Play(NAME::Confetti3DBlast2, {}, background_, RT::front, false), b);
    // StopAll hides running effects immediately, without waiting for their particles to die.
    m->StopAll();
    EXPECT_FALSE(a->gameObject()->activeSelf());
    EXPECT_EQ(a->liveTime > 0, true);  // hidden: a later play emits only its burst
}

TEST_F(EffectTest, FrontEffectStaysOneAboveItsWidget) {
    auto* m = MakeManager();
    auto* button = engine::GameObject::Create("btn_buy");
    auto* sprite = button->AddComponent<ui::Sprite>();
    sprite->depth = 10;
    auto* eff = m->Play(NAME::Confetti3DBlast2, {}, button, RT::front, false);
    ASSERT_NE(eff, nullptr);
    // The depth is checked after a frame has passed, which gives the modifier time to apply it: 10
    // + 1 = 11 for front.
    Frames(1);
    std::vector<ParticleSystem*> systems;
    eff->gameObject()->GetComponentsInChildren(systems, true);
    ASSERT_FALSE(systems.empty());
    for (auto* ps : systems) EXPECT_EQ(ps->depth, 11);

    sprite->depth = 30;  // the toolkit moved the widget
    Frames(1);
    for (auto* ps : systems) EXPECT_EQ(ps->depth, 31);

    // The back type goes one below the widget's current depth, so 30 gives 29.
    auto* back = m->Play(NAME::Confetti3DBlast2, {}, button, RT::back, false);
    Frames(1);
    // Emptied so that the loop below checks only the systems of the back effect.
    systems.clear();
    back->gameObject()->GetComponentsInChildren(systems, true);
    for (auto* ps : systems) EXPECT_EQ(ps->depth, 29);
}

// The modifier keeps only weak references: what it follows, and its own particle systems,
// may be destroyed before it.
TEST_F(EffectTest, RenderOrderOutlivesWhatItFollows) {
    auto* m = MakeManager();
    auto* button = engine::GameObject::Create("btn_buy");
    // The sprite sits on a child of the target, so the modifier has to look below the target to
    // find the widget it follows.
    auto* label = engine::GameObject::Create("label", button);
    auto* sprite = label->AddComponent<ui::Sprite>();
    sprite->depth = 10;
    auto* eff = m->Play(NAME::Confetti3DBlast2, {}, button, RT::front, false);
    ASSERT_NE(eff, nullptr);
    Frames(1);
    auto* rq = eff->gameObject()->GetComponent<RenderQueueModifier>();
    ASSERT_NE(rq, nullptr);
    EXPECT_EQ(rq->lastQueue(), 11);

    // One of its own particle systems goes, then the widget moves: the rest follow.
    std::vector<ParticleSystem*> systems;
    eff->gameObject()->GetComponentsInChildren(systems, true);
    // One system is about to be destroyed, so a second is needed to show that the rest still
    // follow. After that, only the front pointer may be used.
    ASSERT_GE(systems.size(), 2u);
    engine::GameObject::Destroy(systems.back()->gameObject());
    Frames(1);
    sprite->depth = 20;
    Frames(1);
    EXPECT_EQ(systems.front()->depth, 21);

    // The followed widget goes, then its object.
    engine::GameObject::Destroy(label);
    Frames(2);
    EXPECT_FALSE(rq->widget);
    engine::GameObject::Destroy(button);
    Frames(2);
    EXPECT_FALSE(rq->target);
    // With nothing left to follow, the last depth applied, 20 + 1, stays in place.
    EXPECT_EQ(systems.front()->depth, 21);
}

}  // namespace
