// Retry loops: reloading a scene again and again must not leave anything of the old scenes
// behind (the bus used to keep each scene's listeners on events it never broadcast again,
// some 600 bytes a reload).
#include <string>

#include "events/event_manager.h"
#include "flight/flight_fixture.h"

namespace {

enum class QuietEvent { Never };

class QuietListener : public engine::Component {
public:
    void Awake() override {
        EventManager::AddListener(QuietEvent::Never, this, &QuietListener::On);
    }
    void On() {}
};

TEST_F(EngineTest, SceneReloadsLeaveNoListenersBehind) {
    engine::SceneManager::Register(
        "Retry", [] { engine::GameObject::Create("Run")->AddComponent<QuietListener>(); });
    for (int i = 0; i < 5; ++i) {
        engine::SceneManager::LoadAsync("Retry");
        Frames(1);
    }
    EXPECT_EQ(EventManager::ListenerCount(QuietEvent::Never), 1u);
}

TEST_F(FlightTest, RetriesOfTheGameSceneKeepTheBusTheSameSize) {
    LoadGame();
    const auto listeners = [] {
        return EventManager::ListenerCount(Zelm_Scene::EVENT::AskQuit) +
               EventManager::ListenerCount(Zelm_Scene::EVENT::CancelQuit);
    };
    const size_t after_first = listeners();
    for (int retry = 0; retry < 4; ++retry) {
        Zelm_Scene::Instance()->Go(Zelm_Scene::SceneName::SceneGame);
        Frames(90);  // the fade out, the load and the fade in
    }
    EXPECT_EQ(listeners(), after_first);
}

}  // namespace
