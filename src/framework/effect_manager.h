#pragma once
// Plays particle effects by name at a world position, only in high graphics quality, and
// keeps every effect object it made for reuse once it has finished. Effects are warmed up
// on creation, so the first real play costs no building.
//
//   EffectManager::Instance()->Play(EffectManager::NAME::Confetti3DBlast2, pos, button,
//                                   RenderQueueModifier::renderType::front, false);
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/lifetime.h"
#include "engine/math.h"
#include "framework/render_queue_modifier.h"

class EffectObject;

// Registers the effect templates ("Effect/Confetti3DBlast2") with engine::Resources.
// Called once at start-up, before any scene is built.
void RegisterEffectTemplates();

class EffectManager : public engine::Component {
public:
    enum class NAME { Confetti3DBlast2 = 0 };
    static const char* Name(NAME name);

    static inline EffectManager* instance = nullptr;
    static EffectManager* Instance() { return instance; }

    std::string path = "Effect";
    engine::GameObject* background = nullptr;  // render target of the warm-up plays
    std::vector<engine::GameObject*> pool;

    EffectObject* Play(NAME name, engine::Vec3 pos, engine::GameObject* renderGO,
                       RenderQueueModifier::renderType type, bool isPreload);
    engine::GameObject* GetEffect(NAME name, engine::Vec3 pos, engine::GameObject* renderGO,
                                  RenderQueueModifier::renderType type, bool isPreload);
    void SetRenderQueue(engine::GameObject* go, engine::GameObject* renderGO,
                        RenderQueueModifier::renderType type);
    void Stop(engine::GameObject* go);
    void Stop(EffectObject* eff);
    void StopAll();
    engine::GameObject* GetParent(bool isPreload);

    void Awake() override;
    void OnDestroy() override;
    bool WantsUpdate() const override { return false; }

private:
    void preLoad();
    void FinishEffect(EffectObject* eff);
    std::vector<engine::LifetimeWatch> watches_;  // one per pool entry
};
