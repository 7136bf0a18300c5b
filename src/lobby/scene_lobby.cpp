/*
 * Prepares the lobby scene: loads the data tables, sets up the video data and texts, then applies
 * the stored sound switches.
 */
#include "lobby/scene_lobby.h"

#include "data/csv_data.h"
#include "data/server_data.h"
#include "framework/zelm_defines.h"
#include "lobby/lobby_texts.h"

void SceneLobby::Awake() {
    SceneBase::Awake();
    CSVData::LoadDataAll();
    ServerData::InitVideo();
    LobbyTexts::Install();
    // The switch value itself becomes the volume: 0 gives 0.0, 1 gives 1.0.
    ZelmDefines::SetVolumeMusic(static_cast<float>(ZelmDefines::isBGM()));
    ZelmDefines::SetVolumeSFX(static_cast<float>(ZelmDefines::isSFX()));
}
