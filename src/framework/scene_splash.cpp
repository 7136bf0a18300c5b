/*
 * Leaves the splash by starting an asynchronous load of the manager scene.
 */
#include "framework/scene_splash.h"

#include "engine/scene.h"

void SceneSplash::FinishSplash() {
    engine::SceneManager::LoadAsync("SceneManager");
}
