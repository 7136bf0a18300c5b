#pragma once
// The scene loader: one instance, survives scene changes; every change of scene goes through it.
// While a load runs it blocks touches (busy indicator without spinner), keeps a camera on
// screen and reports isLoaded false; when the new scene is in, it tells it (SceneLoaded).
// It also asks before quitting on the back key, except in the game scene.
#include <memory>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/coroutine.h"
#include "events/event_manager.h"

namespace engine {
struct SceneLoad;
class GameObject;
}  // namespace engine

class Zelm_Scene : public engine::Component {
public:
    enum class SceneName { None = 0, SceneLobby = 1, SceneGame = 2, SceneBlank = 3 };
    enum class EVENT { SceneLoaded = 0, AskQuit = 1, CancelQuit = 2 };

    // Where the application goes after the manager scene: the lobby.
    static constexpr SceneName kDefaultStartScene = SceneName::SceneLobby;

    static Zelm_Scene* Instance() { return instance; }

    std::shared_ptr<engine::SceneLoad> asyncScene;
    SceneName startScene = kDefaultStartScene;
    // A start scene by name for scenes outside SceneName (a gallery, a test scene); wins
    // over startScene when set.
    std::string startSceneName;
    SceneName currentScene = SceneName::None;
    bool isLoaded = true;
    engine::GameObject* dummy_cammera = nullptr;
    bool isPreload = false;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Loads a scene; None is ignored, a scene with no builder is reported and changes nothing.
    void Go(SceneName sceneName);
    void Go(const std::string& sceneName);

    // The animation preload (once per process): a persistent "PRELOAD" object that plays
    // every clip of the resource folder "Animations" once.
    void PreLoading();
    static void PrePlay_Animation(engine::GameObject* parent, const std::string& clip);

    // Whether the back key may ask the quit question right now, and asking it.
    bool CanAskQuit() const;
    void AskQuit();

private:
    void Load(const std::string& name, SceneName scene);
    engine::Co LoadSequence(std::string name, SceneName scene);
    void ShowDummyCamera(bool show);

    static inline Zelm_Scene* instance = nullptr;
};

DORVIK_ENUM_NAMES(Zelm_Scene::SceneName, None, SceneLobby, SceneGame, SceneBlank)
DORVIK_ENUM_NAMES(Zelm_Scene::EVENT, SceneLoaded, AskQuit, CancelQuit)

const char* SceneNameText(Zelm_Scene::SceneName name);
// The SceneName whose name is `text`, if any.
std::optional<Zelm_Scene::SceneName> SceneNameFromText(const std::string& text);
