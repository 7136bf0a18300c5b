#pragma once
// A game scene in the headless engine: built by its builder, shown as the loader would show
// it, with a fresh player record and run record.
#include <string>
#include <vector>

#include "data/csv_data.h"
#include "data/user_data.h"
#include "engine/automation.h"
#include "engine/engine_fixture.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/pointer.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "events/event_manager.h"
#include "flight/character.h"
#include "flight/field_manager.h"
#include "flight/game_config.h"
#include "flight/game_manager.h"
#include "flight/scene_game.h"
#include "framework/pool_manager.h"
#include "framework/pool_object.h"
#include "framework/zelm_scene.h"
#include "scenes/scene_builders.h"
#include "ui/button.h"
#include "ui/camera.h"

class FlightTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        UserData::ResetForTests();
        GameConfig::Init();
        engine::Automation::SetAutopilot(false);
        engine::Time::SetTimeScale(1);
        ui::Camera::SetTouch(true);  // global: a test that left mid-popup may have turned it off
    }
    void TearDown() override {
        world().SetDriver(nullptr);
        engine::Automation::SetAutopilot(false);
        engine::Trace::Close();
        EngineTest::TearDown();
    }

    // Starts a scene loader that opens the game scene, as the application does.
    void LoadGame() {
        engine::SceneManager::Register("SceneGame", scenes::BuildGame);
        auto* loader = engine::GameObject::Create("Manager")->AddComponent<Zelm_Scene>();
        loader->startScene = Zelm_Scene::SceneName::SceneGame;
        for (int i = 0; i < 10 && !GameManager::Instance(); ++i) Frames(1);
        Frames(1);  // the controller's first frame
        gm = GameManager::Instance();
        ASSERT_NE(gm, nullptr);
    }

    // A tap on the jump button: press now, release on the next frame.
    void PressJump() { engine::Pointer::Press(gm->btn_jump->gameObject()); }
    void ReleaseJump() { engine::Pointer::Release(gm->btn_jump->gameObject()); }
    void TapJump() {
        PressJump();
        Frames(1);
        ReleaseJump();
    }
    // The back key, pressed in the next frame.
    void Back() {
        world().SetDriver([] { engine::Input::PressKey(engine::Key::Escape); });
        Frames(1);
        world().SetDriver([] { engine::Input::ReleaseKey(engine::Key::Escape); });
        Frames(1);
        world().SetDriver(nullptr);
    }
    static std::vector<engine::GameObject*> InUse(PoolManager* pool) {
        std::vector<engine::GameObject*> out;
        for (engine::GameObject* go : pool->GetList())
            if (go->GetComponent<PoolObject>()->isActive) out.push_back(go);
        return out;
    }
    Character& flyer() { return *gm->character; }
    FieldManager& field() { return *gm->field_manater; }

    GameManager* gm = nullptr;
};
