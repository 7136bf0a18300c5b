#pragma once
// A clickable object: needs an engine::BoxCollider2D on the same object for pointer hits
// (script taps work without one). Click, press and release callbacks; pressed and
// disabled looks tint the target sprite.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace ui {

class Sprite;

class Button : public engine::Component {
public:
    std::vector<std::function<void()>> onClick;
    std::function<void(bool pressed)> onPress;  // press (true) and release (false)
    Sprite* tweenTarget = nullptr;              // tinted by state; default: a Sprite on the object
    engine::Color defaultColor = engine::Color::White();
    engine::Color pressedColor = engine::Color::RGBA(200, 200, 200);
    engine::Color disabledColor = engine::Color::RGBA(128, 128, 128);
    // Optional sprite swaps. Without pressed/disabled sprites the sprite is never touched;
    // with them, the normal look is normalSprite, or else whatever the sprite showed before.
    std::string normalSprite, pressedSprite, disabledSprite;
    float pressedScale = 0.95f;

    bool isEnabled() const { return is_enabled_; }
    void SetEnabled(bool enabled);  // a disabled button ignores presses and shows its disabled look

    void OnPress(bool pressed) override;
    void OnClick() override;
    void Awake() override;
    bool WantsUpdate() const override { return false; }

    // The button that is clicking right now (inside an onClick callback).
    static Button* current;

private:
    void Apply();
    bool is_enabled_ = true;
    bool pressed_ = false;
    engine::Vec3 base_scale_{1, 1, 1};
    std::string resting_sprite_;  // what the sprite showed before a swap
    bool swapped_ = false;
};

}  // namespace ui
