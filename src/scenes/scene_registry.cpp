/*
 * Connects names and events to the code that serves them: RegisterAll pairs scene names with their
 * builders, and ConnectLayers gives PopupBase two close routes, which broadcast the closing popup
 * on the lobby's or the game's event.
 */
#include "scenes/scene_registry.h"

#include "engine/scene.h"
#include "events/event_manager.h"
#include "flight/game_manager.h"
#include "framework/popup_base.h"
#include "lobby/lobby_manager.h"
#include "scenes/scene_builders.h"

namespace scenes {

LaunchSettings& Launch() {
    // Created on the first call and returned by reference, so BuildLoader reads whatever was set
    // before it runs.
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

void ConnectLayers() {
    PopupBase::SetCloseRoutes({
        [](PopupBase* popup) {
            EventManager::Broadcast<PopupBase*>(LobbyManager::EVENT::POPUP_CLOSE, popup);
        },
        [](PopupBase* popup) {
            EventManager::Broadcast<PopupBase*>(GameManager::EVENT::POPUP_CLOSE, popup);
        },
    });
}

}  // namespace scenes
