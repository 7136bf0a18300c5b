#pragma once
// Screens in the headless engine: the real manager scene (loader, message box, busy
// indicator, fader, capture camera) with small content scenes of the test's own, and a
// probe that counts what the loader and the indicator announce.
#include <string>

#include "data/user_data.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "events/event_manager.h"
#include "framework/framework_fixture.h"
#include "framework/loading_ui.h"
#include "framework/notice_popup.h"
#include "framework/scene_base.h"
#include "framework/zelm_scene.h"
#include "scenes/scene_builders.h"
#include "scenes/scene_registry.h"
#include "ui/camera.h"

// A content scene's root: its content shows once the loader says so.
class TestSceneRoot : public SceneBase {};

// Counts the broadcasts a test waits for; survives scene changes.
class BusProbe : public engine::Component {
public:
    int scene_loaded = 0, ask_quit = 0, cancel_quit = 0, delay_hide = 0;
    void Awake() override {
        EventManager::AddListener(Zelm_Scene::EVENT::SceneLoaded, this, &BusProbe::OnSceneLoaded);
        EventManager::AddListener(Zelm_Scene::EVENT::AskQuit, this, &BusProbe::OnAskQuit);
        EventManager::AddListener(Zelm_Scene::EVENT::CancelQuit, this, &BusProbe::OnCancelQuit);
        EventManager::AddListener(LoadingUI::EVENT::DELAY_HIDE, this, &BusProbe::OnDelayHide);
    }
    void OnSceneLoaded() { ++scene_loaded; }
    void OnAskQuit() { ++ask_quit; }
    void OnCancelQuit() { ++cancel_quit; }
    void OnDelayHide() { ++delay_hide; }
    bool WantsUpdate() const override { return false; }
};

inline void BuildTestScene(const std::string& name) {
    engine::GameObject* go = engine::GameObject::Create(name);
    auto* root = go->AddComponent<TestSceneRoot>();
    root->root = engine::GameObject::Create("content", go);
    root->root->SetActive(false);
}

class ScreensTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        EventManager::ResetForTests();
        UserData::ResetForTests();
        LoadingUI::isActive = false;
        ZelmDefines::backspacePopup = ZelmDefines::backspaceMenu = ZelmDefines::isEffect = false;
        ui::Camera::SetTouch(true);
        engine::Application::ResetForTests();
        engine::Application::SetPlatform(platform_.get());
        engine::SceneManager::Register("SceneManager", scenes::BuildManager);
        engine::SceneManager::Register("TestA", [] { BuildTestScene("TestA"); });
        engine::SceneManager::Register("TestB", [] { BuildTestScene("TestB"); });
        scenes::Launch().start_scene = "TestA";
        engine::GameObject* probe_go = engine::GameObject::Create("probe");
        engine::GameObject::DontDestroyOnLoad(probe_go);
        probe = probe_go->AddComponent<BusProbe>();
    }
    void TearDown() override {
        engine::World::Get().SetDriver(nullptr);
        scenes::Launch().start_scene.clear();
        ui::Camera::SetTouch(true);  // global: leave it as the next test expects
        FrameworkTest::TearDown();
        engine::Application::ResetForTests();
    }

    // Brings up the manager, which opens its start scene; returns the loader.
    Zelm_Scene* StartManager() {
        engine::SceneManager::LoadAsync("SceneManager");
        for (int i = 0; i < 10 && !(Zelm_Scene::Instance() && Zelm_Scene::Instance()->isLoaded &&
                                    engine::SceneManager::Current() != "SceneManager");
             ++i)
            Frames(1);
        return Zelm_Scene::Instance();
    }
    // The back key, down in the next frame and up in the one after.
    void Back() {
        engine::World::Get().SetDriver([] { engine::Input::PressKey(engine::Key::Escape); });
        Frames(1);
        engine::World::Get().SetDriver([] { engine::Input::ReleaseKey(engine::Key::Escape); });
        Frames(1);
        engine::World::Get().SetDriver(nullptr);
    }
    static bool ContentShown(const std::string& scene) {
        engine::GameObject* content = engine::GameObject::Find(scene + "/content", true);
        return content && content->activeInHierarchy();
    }

    BusProbe* probe = nullptr;
};
