#pragma once
// SceneLobby: the lobby scene's root. On creation it reads the tables and applies the sound
// switches; on its first frame it checks the client version and signs in (game service, then
// the backend), then loads the cloud record and takes over a newer one by loading the lobby
// again (lobby_online.cpp).
#include <string>

#include "engine/coroutine.h"
#include "framework/scene_base.h"

class SceneLobby : public SceneBase {
public:
    void Awake() override;
    void Start() override;

    // The cloud copy: a higher save_version than the local record is stored and the lobby
    // loads again; an unreadable text changes nothing. An older or empty one (the last
    // session's saves never reached the service) is replaced by the local record.
    void TakeOver(const std::string& text);

private:
    void SignIn();
    void LoginBackend();
    void OnLoginResponse();
    void LoadCloud();
    void SendLocalRecord();
    // The spinner for as long as the first sign-in runs (shown once the scene loader has
    // taken its own indicator down, which would hide ours).
    engine::Co ShowWhileSigningIn();
    bool signing_in_ = false;
};
