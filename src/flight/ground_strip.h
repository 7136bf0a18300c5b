#pragma once
// GroundStrip: keeps a row of identical tiles (ground, ceiling) under the camera while the
// course scrolls past: the strip jumps by whole tiles, so the tiles seem to move with the world.
#include "engine/component.h"

namespace engine {
class GameObject;
}

class GroundStrip : public engine::Component {
public:
    engine::GameObject* camera = nullptr;  // the game camera's object
    float tile_width = 360;

    void LateUpdate() override;
};
