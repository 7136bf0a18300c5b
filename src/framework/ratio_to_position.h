#pragma once
// On tall screens the anchored top row drifts up; this lifts the main panel along with it
// (half the drift past 480 units, once the anchor sits above 500).
#include "engine/component.h"

namespace engine {
class GameObject;
}

class RatioToPosition : public engine::Component {
public:
    engine::GameObject* go_anchor = nullptr;
    engine::GameObject* go_Main = nullptr;
    float prev_y = 0;

    void Start() override { Apply(); }
    void FixedUpdate() override { Apply(); }
    void Apply();
};
