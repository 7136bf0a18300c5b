#pragma once
// SceneLobby: the lobby scene's root. On creation it reads the tables and applies the sound
// switches; the content shows once the scene loader is done.
#include "framework/scene_base.h"

class SceneLobby : public SceneBase {
public:
    void Awake() override;
    void Start() override;
};
