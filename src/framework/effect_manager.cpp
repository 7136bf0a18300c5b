/*
 * Plays visual effects from a pool of reusable objects. Play gets an idle object from GetEffect,
 * or a new one built from a registered template, places it, hooks up its finish callback and
 * activates it; FinishEffect later deactivates it, which is what makes it free for reuse. Awake
 * runs every listed effect once, invisibly, so the templates must be registered before the manager
 * wakes. The pool and its list of watches run in parallel and must always change together.
 */
#include "framework/effect_manager.h"

#include <fmt/format.h>

#include "data/user_data.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/resources.h"
#include "framework/effect_object.h"
#include "framework/particle_system.h"
#include "framework/sound_play.h"

namespace {

// The effects to warm up; a new NAME needs an entry here, a case in Name and a registered
// template.
constexpr EffectManager::NAME kAllEffects[] = {EffectManager::NAME::Confetti3DBlast2};
// Warm-ups play far behind everything, and only for a moment.
constexpr engine::Vec3 kWarmUpPosition{0, 0, 100};
constexpr float kWarmUpLiveTime = 0.1f;

const engine::Color kConfettiColors[] = {
    engine::Color::RGBA(255, 82, 82),  engine::Color::RGBA(255, 196, 0),
    engine::Color::RGBA(76, 217, 100), engine::Color::RGBA(0, 200, 255),
    engine::Color::RGBA(88, 101, 242), engine::Color::RGBA(255, 102, 196),
    engine::Color::RGBA(255, 149, 0),  engine::Color::RGBA(255, 255, 255)};

// A burst of paper pieces thrown up and out, tumbling down under gravity...
void AddPaper(engine::GameObject* root) {
    auto* ps = engine::GameObject::Create("Paper", root)->AddComponent<ParticleSystem>();
    ParticleSettings& m = ps->main;
    m.duration = 0.1f;
    m.burstCount = 90;
    m.maxParticles = 120;
    m.lifetimeMin = 1.6f, m.lifetimeMax = 2.6f;
    m.speedMin = 500, m.speedMax = 1100;
    m.directionDeg = 90, m.spreadDeg = 130;
    m.spawnRadius = 20;
    m.gravity = -1400;
    m.drag = 1.6f;
    m.sizeMin = 18, m.sizeMax = 30;
    m.aspect = 0.55f;
    m.spinMin = -540, m.spinMax = 540;
    m.flipMin = 6, m.flipMax = 14;
    m.fadeStart = 0.75f;
    m.colors.assign(std::begin(kConfettiColors), std::end(kConfettiColors));
}

// ...and a quick ring of small sparks at the centre.
void AddSparks(engine::GameObject* root) {
    auto* ps = engine::GameObject::Create("Sparks", root)->AddComponent<ParticleSystem>();
    ParticleSettings& m = ps->main;
    m.duration = 0.1f;
    m.burstCount = 36;
    m.maxParticles = 48;
    m.lifetimeMin = 0.5f, m.lifetimeMax = 1.0f;
    m.speedMin = 250, m.speedMax = 600;
    m.directionDeg = 90, m.spreadDeg = 360;
    m.gravity = -300;
    m.drag = 2.5f;
    m.sizeMin = 6, m.sizeMax = 10;
    m.aspect = 1.0f;
    m.spinMin = -180, m.spinMax = 180;
    m.fadeStart = 0.4f;
    m.colors = {engine::Color::RGBA(255, 240, 160), engine::Color::White()};
}

engine::GameObject* MakeConfetti(engine::GameObject* parent) {
    auto* root = engine::GameObject::Create("Confetti3DBlast2", parent);
    AddPaper(root);
    AddSparks(root);
    // Drawn by whichever camera draws its parent.
    if (parent) {
        // Comes after both particle objects are added, since only children that exist by now get
        // the parent's layer.
        root->layer = parent->layer;
        for (auto& child : root->children()) child->layer = parent->layer;
    }
    return root;
}

}  // namespace

void RegisterEffectTemplates() {
    // GetEffect builds this key from its path and the text of Name, so the spelling must match
    // exactly.
    engine::Resources::RegisterTemplate("Effect/Confetti3DBlast2", MakeConfetti);
}

// The text serves twice: as the last part of the template key and as the search text for idle
// objects in the pool.
const char* EffectManager::Name(NAME name) {
    switch (name) {
        case NAME::Confetti3DBlast2:
            return "Confetti3DBlast2";
    }
    return "";
}

void EffectManager::Awake() {
    // The latest manager to wake becomes the shared instance.
    instance = this;
    preLoad();
}

void EffectManager::preLoad() {
    // Effect objects must not make their sounds while they warm up.
    SoundPlay::isPlay = false;
    for (NAME name : kAllEffects)
        Play(name, kWarmUpPosition, background, RenderQueueModifier::renderType::back, true);
}

EffectObject* EffectManager::Play(NAME name, engine::Vec3 pos, engine::GameObject* renderGO,
                                  RenderQueueModifier::renderType type, bool isPreload) {
    // With high quality off no effect is made, not even a warm-up, so callers must be ready for a
    // null result.
    if (!UserData::Instance()->is_high_quaility) return nullptr;
    engine::GameObject* go = GetEffect(name, pos, renderGO, type, isPreload);
    if (!go) return nullptr;
    // Needed after GetEffect, which leaves the object at its parent's origin.
    go->SetPosition(pos);
    auto* eff = go->GetComponent<EffectObject>();
    // A template need not bring its own EffectObject; one is added on first use and found again
    // when the object is reused.
    if (!eff) eff = go->AddComponent<EffectObject>();
    if (isPreload) eff->liveTime = kWarmUpLiveTime;
    // Set on each play; when the effect reports its end, this puts the object back among the idle
    // ones.
    eff->Finish = [this](EffectObject* e) { FinishEffect(e); };
    eff->Play();
    // A warm-up only builds and runs the effect once; nobody should see it, whatever lies
    // in front of it.
    for (ParticleSystem* ps : eff->pss) ps->alpha = isPreload ? 0.0f : 1.0f;
    // Activation comes last, so the object appears only once its position, draw order and alpha
    // are set. The alpha is written on every play because a warm-up leaves it at 0 on an object
    // that is used again.
    go->SetActive(true);
    return eff;
}

engine::GameObject* EffectManager::GetEffect(NAME name, engine::Vec3 /*pos*/,
                                             engine::GameObject* renderGO,
                                             RenderQueueModifier::renderType type, bool isPreload) {
    const std::string effect = Name(name);
    engine::GameObject* go = nullptr;
    // The watch is asked before the pointer is touched, because a pooled object may have been
    // destroyed elsewhere. An object that is still active is busy, so two overlapping plays of one
    // effect use two objects.
    for (size_t i = 0; i < pool.size(); ++i)
        if (watches_[i].Alive() && !pool[i]->activeInHierarchy() &&
            pool[i]->name().find(effect) != std::string::npos) {
            go = pool[i];
            break;
        }
    if (!go) {
        const std::string resource = fmt::format("{}/{}", path, effect);
        go = engine::Resources::Instantiate(resource, GetParent(isPreload));
        if (!go) {
            engine::LogError(
                "effect template '{}' is not registered (RegisterEffectTemplates at start-up?)",
                resource);
            return nullptr;
        }
        // Kept inactive until Play has finished setting it up.
        go->SetActive(false);
        // Both lists grow in the same step, so an index means the same object in each.
        pool.push_back(go);
        watches_.push_back(go->Watch());
    }
    if (go->parent() != gameObject()) go->SetParent(gameObject());
    go->SetLocalPosition({0, 0, 0});
    // A reused object may last have been drawn against another target, so target and type are set
    // again on every request.
    SetRenderQueue(go, renderGO, type);
    return go;
}

void EffectManager::SetRenderQueue(engine::GameObject* go, engine::GameObject* renderGO,
                                   RenderQueueModifier::renderType type) {
    if (!go) return;
    auto* rq = go->GetComponent<RenderQueueModifier>();
    if (!rq) rq = go->AddComponent<RenderQueueModifier>();
    rq->target = renderGO;
    rq->type = type;
}

// Deactivates rather than destroys: the object stays in the pool, back under the manager, and the
// next search can pick it.
void EffectManager::FinishEffect(EffectObject* eff) {
    engine::GameObject& go = *eff->gameObject();
    go.SetActive(false);
    if (go.parent() != gameObject()) go.SetParent(gameObject());
    go.SetLocalPosition({0, 0, 0});
}

void EffectManager::Stop(engine::GameObject* go) {
    if (!go) return;
    // An object without an EffectObject is ignored.
    if (auto* eff = go->GetComponent<EffectObject>()) Stop(eff);
}

void EffectManager::Stop(EffectObject* eff) {
    if (!eff) return;
    // Calling FinishEffect directly frees the object at once, whether or not stopping reports an
    // end.
    eff->Stop();
    FinishEffect(eff);
}

void EffectManager::StopAll() {
    // Entries whose object is gone are skipped but keep their place, so the indices of the two
    // lists still agree.
    for (size_t i = 0; i < pool.size(); ++i)
        if (watches_[i].Alive() && !pool[i]->Destroyed()) Stop(pool[i]);
}

engine::GameObject* EffectManager::GetParent(bool /*isPreload*/) {
    return gameObject();
}

void EffectManager::OnDestroy() {
    // Must run before the lists are cleared, as it finds the running effects through them.
    StopAll();
    pool.clear();
    watches_.clear();
    // Another manager may have taken over the shared pointer since; it is cleared only if it still
    // points here.
    if (instance == this) instance = nullptr;
}
