#pragma once
// The game's own scenes in the headless engine: the real manager scene opens the scene a test
// names (as a start with --start-scene does), with a fresh record, and a drawing device that
// stands for the window so a test can change its size.
#include <string>

#include "engine/physics.h"
#include "flight/game_config.h"
#include "flight/game_manager.h"
#include "flight/scene_game.h"
#include "framework/effect_manager.h"
#include "framework/screens_fixture.h"
#include "framework/zelm_screen_fader.h"
#include "lobby/lobby_manager.h"
#include "lobby/lobby_services.h"
#include "ui/ui_fixture.h"

class SceneTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        LobbyServices::Reset();
        RegisterEffectTemplates();  // as the game's start-up does
        GameConfig::Init();
        SceneGame::record_loaded = false;
        LobbyManager::lastMenu = LobbyManager::MENU_LIST::Menu_Main;
        engine::Time::SetTimeScale(1);
        engine::SceneManager::Register("SceneGame", scenes::BuildGame);
        engine::SceneManager::Register("SceneLobby", scenes::BuildLobby);
        engine::SceneManager::Register("SceneBlank", scenes::BuildBlank);
        SetWindow(720, 1280);
    }
    void TearDown() override {
        engine::World::Get().SetRenderer(nullptr);
        ui::ForgetDeviceTextures();
        engine::Time::SetTimeScale(1);
        LobbyServices::Reset();
        ScreensTest::TearDown();
    }

    // The window's size in pixels, from the next frame on.
    void SetWindow(int width, int height) {
        window_.width = width;
        window_.height = height;
        engine::World::Get().SetRenderer(&window_);
    }
    // Brings up the manager with the named scene; the scene's controller has had its first
    // frame (a game's opening fade is running).
    void Start(const std::string& scene) {
        scenes::Launch().start_scene = scene;
        StartManager();
        for (int i = 0; i < 10 && !GameManager::Instance() && !LobbyManager::Instance(); ++i)
            Frames(1);
        Frames(1);
    }
    GameManager* StartGame() {
        Start("SceneGame");
        return GameManager::Instance();
    }
    static engine::GameObject* Find(const std::string& path) {
        return engine::GameObject::Find(path, true);
    }
    template <typename T>
    static T* Get(const std::string& path) {
        engine::GameObject* go = Find(path);
        return go ? go->GetComponent<T>() : nullptr;
    }

    CountingDevice window_;
};
