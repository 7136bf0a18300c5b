/*
 * Switches two optional hint objects by the last input device, applying the choice on every enable
 * and afterwards only when the device changes.
 */
#include "ui/device_hint.h"

#include "engine/object.h"

namespace ui {

void DeviceHint::OnEnable() {
    placed_ = false;
    Show(engine::Input::LastDevice());
}

void DeviceHint::Update() {
    if (engine::Input::LastDevice() != shown_ || !placed_) Show(engine::Input::LastDevice());
}

void DeviceHint::Show(engine::Device device) {
    shown_ = device;
    placed_ = true;
    if (keys) keys->SetActive(device == engine::Device::Keyboard);
    if (pad) pad->SetActive(device == engine::Device::Pad);
}

}  // namespace ui
