#pragma once
// SceneLobby: the lobby scene's root. On creation it reads the tables and applies the sound
// switches; on its first frame it checks the client version and signs in (game service, then
// the backend), then loads the cloud record and takes over a newer one by loading the lobby
// again (lobby_online.cpp).
#include <string>

#include "framework/scene_base.h"

class SceneLobby : public SceneBase {
public:
    void Awake() override;
    void Start() override;

    // The cloud copy: a higher save_version than the local record is stored and the lobby
    // loads again; equal or lower, an empty or unreadable text changes nothing.
    void TakeOver(const std::string& text);

private:
    void SignIn();
    void LoginBackend();
    void OnLoginResponse();
    void LoadCloud();
};
