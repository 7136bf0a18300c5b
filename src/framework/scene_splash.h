#pragma once
// The splash scene's component. The splash's set-up calls FinishSplash once it has been
// shown; the component itself does nothing on its own.
#include "engine/component.h"

class SceneSplash : public engine::Component {
public:
    // Loads "SceneManager" at once, replacing the splash.
    void FinishSplash();
    void Start() override {}
    bool WantsUpdate() const override { return false; }
};
