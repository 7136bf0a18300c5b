/*
 * Reveals a scene's content when the SceneLoaded event arrives, and requests the manager scene on
 * enabling if no loader exists.
 */
#include "framework/scene_base.h"

#include "engine/object.h"
#include "engine/scene.h"
#include "events/event_manager.h"
#include "framework/zelm_scene.h"

void SceneBase::Awake() {
    EventManager::AddListener(Zelm_Scene::EVENT::SceneLoaded, this, &SceneBase::OnSceneLoaded);
}

void SceneBase::OnEnable() {
    if (!Zelm_Scene::Instance()) engine::SceneManager::LoadAsync("SceneManager");
}

void SceneBase::OnSceneLoaded() {
    if (root) root->SetActive(true);
}
