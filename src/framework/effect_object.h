#pragma once
// Watches the particle systems of one effect object: notices when particles appear, stops
// the emission after an optional lifetime, and reports the end once no particle is left.
#include <functional>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "framework/render_queue_modifier.h"

class ParticleSystem;

class EffectObject : public engine::Component {
public:
    std::function<void(EffectObject*)> Finish;  // called once when the effect ends, then cleared
    std::vector<ParticleSystem*> pss;
    bool isEmit = false;
    bool is_dont_destroy = false;
    bool isPlay = false;
    float liveTime = -1;  // seconds of emission left; 0 or less: no limit

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

    void Play();
    void PlayEmit();
    void StopEmit();
    void ClearEmit();
    void Stop();
    void SetRenderQueue(engine::GameObject* renderGO, RenderQueueModifier::renderType type);
    bool AnyAlive() const;

private:
    void Collect();
    engine::Vec3 localEulerAngles{};  // z rotation in x; this engine rotates about z only
    engine::Vec3 localScale{1, 1, 1};
    bool collected_ = false;
};
