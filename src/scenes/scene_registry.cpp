#include "scenes/scene_registry.h"

#include "engine/scene.h"
#include "scenes/scene_builders.h"

namespace scenes {

LaunchSettings& Launch() {
    static LaunchSettings settings;
    return settings;
}

void RegisterAll() {
    engine::SceneManager::Register("SceneSplash", BuildSplash);
    engine::SceneManager::Register("SceneManager", BuildManager);
    engine::SceneManager::Register("SceneBlank", BuildBlank);
    engine::SceneManager::Register("SceneGame", BuildGame);
    engine::SceneManager::Register("SceneLobby", BuildLobby);
    engine::SceneManager::Register("SceneGallery", BuildGallery);
}

}  // namespace scenes
