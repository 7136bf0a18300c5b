#pragma once
// The root component of every content scene (lobby, game). The scene's content stays hidden
// until the loader says the load is over, and a scene opened on its own first brings up the
// manager scene (which then loads its start scene).
#include "engine/component.h"

namespace engine {
class GameObject;
}

class SceneBase : public engine::Component {
public:
    engine::GameObject* root = nullptr;  // the scene's content, inactive when built

    // Subclasses call these first.
    void Awake() override;     // subscribes to SceneLoaded
    void OnEnable() override;  // loads "SceneManager" when there is no loader
    void OnDisable() override {}

protected:
    SceneBase() = default;  // only concrete scene roots are made

private:
    void OnSceneLoaded();
};
