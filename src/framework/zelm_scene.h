#pragma once
// The scene loader: one instance, survives scene changes; every change of scene goes through it.
#include <memory>
#include <string>

#include "engine/component.h"

namespace engine {
struct SceneLoad;
class GameObject;
}  // namespace engine

class Zelm_Scene : public engine::Component {
public:
    enum class SceneName { None = 0, SceneLobby = 1, SceneGame = 2, SceneBlank = 3 };
    enum class EVENT { SceneLoaded = 0, AskQuit = 1, CancelQuit = 2 };

    static Zelm_Scene* Instance() { return instance; }

    std::shared_ptr<engine::SceneLoad> asyncScene;
    SceneName startScene = SceneName::SceneLobby;
    SceneName currentScene = SceneName::None;
    bool isLoaded = true;
    engine::GameObject* dummy_cammera = nullptr;
    bool isPreload = false;

    void Awake() override;
    void OnDestroy() override;

private:
    static inline Zelm_Scene* instance = nullptr;
};

const char* SceneNameText(Zelm_Scene::SceneName name);
