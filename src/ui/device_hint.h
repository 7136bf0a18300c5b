#pragma once
// A hint that speaks the player's device: it shows `keys` after a key press, `pad` after a
// controller button, and neither after a touch or the mouse (the tap icon says it then).
#include "engine/component.h"
#include "engine/input.h"

namespace engine {
class GameObject;
}

namespace ui {

class DeviceHint : public engine::Component {
public:
    engine::GameObject* keys = nullptr;
    engine::GameObject* pad = nullptr;

    void OnEnable() override;
    void Update() override;

private:
    void Show(engine::Device device);
    engine::Device shown_ = engine::Device::Pointer;
    bool placed_ = false;
};

}  // namespace ui
