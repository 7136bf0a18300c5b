#include "lobby/scene_lobby.h"

#include "data/csv_data.h"
#include "data/server_data.h"
#include "framework/zelm_defines.h"
#include "lobby/lobby_texts.h"
#include "services/zelm_admob.h"

void SceneLobby::Awake() {
    SceneBase::Awake();
    CSVData::LoadDataAll();
    ServerData::InitVideo();
    LobbyTexts::Install();
    ZelmDefines::SetVolumeMusic(static_cast<float>(ZelmDefines::isBGM()));
    ZelmDefines::SetVolumeSFX(static_cast<float>(ZelmDefines::isSFX()));
}

void SceneLobby::Start() {
    // The adverts come with the lobby: the banner from its first showing on, and an
    // interstitial loaded ahead of the first game over that is due one.
    if (Zelm_Admob* admob = Zelm_Admob::Instance()) {
        if (!admob->bannerView) admob->MakeBanner();
        if (!admob->is_interstitial_ready) admob->RequestInterstitial();
    }
}
