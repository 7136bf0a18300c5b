/*
 * Runs the particle systems found under its object as one effect. Play starts them; Update then
 * watches the particle counts, first noting that particles have appeared and later, when none is
 * left, calling Stop. Stop ends the systems, hands the object to Finish and puts back the rotation
 * and scale taken in Awake, so a changed transform does not carry over into the next play.
 */
#include "framework/effect_object.h"

#include "engine/object.h"
#include "framework/defines.h"
#include "framework/particle_system.h"
#include "ui/widget.h"

void EffectObject::Awake() {
    localEulerAngles = {gameObject()->localRotation(), 0, 0};
    localScale = gameObject()->localScale();
}

void EffectObject::Start() {
    if (!collected_) Collect();
}

void EffectObject::Collect() {
    pss.clear();
    gameObject()->GetComponentsInChildren<ParticleSystem>(pss, true);
    collected_ = true;
}

bool EffectObject::AnyAlive() const {
    for (ParticleSystem* ps : pss)
        if (ps->particleCount() > 0) return true;
    return false;
}

void EffectObject::Update() {
    if (!collected_) Collect();
    // isPlay waits for the first live particle: right after Play the count may still be zero,
    // which the next check would otherwise take for the end.
    if (!isEmit && AnyAlive()) isEmit = isPlay = true;
    if (isPlay && !AnyAlive()) {
        Stop();
        return;
    }
    if (liveTime > 0) {
        liveTime -= Defines::timeScale();
        if (liveTime <= 0) StopEmit();
    }
}

// Hidden mid-play, a later play should show only what the systems emit at once.
void EffectObject::OnDisable() {
    if (!is_dont_destroy) liveTime = 0.01f;
}

void EffectObject::Play() {
    if (!collected_) Collect();
    for (ParticleSystem* ps : pss) ps->Play();
    isEmit = false;
}

void EffectObject::PlayEmit() {
    Play();
}

void EffectObject::StopEmit() {
    for (ParticleSystem* ps : pss) ps->StopEmitting();
}

void EffectObject::ClearEmit() {
    for (ParticleSystem* ps : pss) ps->Clear();
}

void EffectObject::Stop() {
    if (!collected_) Collect();
    for (ParticleSystem* ps : pss) ps->Stop();
    isPlay = isEmit = false;
    liveTime = -1;
    // Finish is moved out and cleared before the call, so a Stop made inside it cannot run it
    // twice and a new Finish set there survives.
    if (auto finish = std::move(Finish)) {
        Finish = nullptr;
        finish(this);
    }
    gameObject()->SetLocalRotation(localEulerAngles.x);
    gameObject()->SetLocalScale(localScale);
}

void EffectObject::SetRenderQueue(engine::GameObject* renderGO,
                                  RenderQueueModifier::renderType type) {
    auto* rq = gameObject()->GetComponent<RenderQueueModifier>();
    if (!rq) rq = gameObject()->AddComponent<RenderQueueModifier>();
    rq->target = renderGO;
    rq->type = type;
    rq->SetWidget(renderGO ? renderGO->GetComponentInChildren<ui::Widget>(true) : nullptr);
}
