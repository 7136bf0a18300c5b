#include "framework/zelm_scene.h"

#include "engine/object.h"

void Zelm_Scene::Awake() {
    if (instance) return;  // the first loader stays the one in charge
    instance = this;
    engine::GameObject::DontDestroyOnLoad(gameObject()->Root());
}

void Zelm_Scene::OnDestroy() {
    if (instance == this) instance = nullptr;
}

const char* SceneNameText(Zelm_Scene::SceneName name) {
    switch (name) {
        case Zelm_Scene::SceneName::None: return "None";
        case Zelm_Scene::SceneName::SceneLobby: return "SceneLobby";
        case Zelm_Scene::SceneName::SceneGame: return "SceneGame";
        case Zelm_Scene::SceneName::SceneBlank: return "SceneBlank";
    }
    return "None";
}
