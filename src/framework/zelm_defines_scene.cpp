/*
 * Forwards scene requests to the loader instance and quietly drops them while none exists.
 */
#include "framework/zelm_defines.h"
#include "framework/zelm_scene.h"

void ZelmDefines::Go(Zelm_Scene::SceneName sceneName) {
    if (Zelm_Scene* loader = Zelm_Scene::Instance()) loader->Go(sceneName);
}

bool ZelmDefines::HaveManager() {
    return Zelm_Scene::Instance() != nullptr;
}
