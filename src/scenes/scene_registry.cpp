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
}

}  // namespace scenes
