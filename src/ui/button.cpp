/*
 * Turns presses and clicks into callbacks and keeps a target sprite's look in step with the
 * enabled and pressed state. State changes set their flags first and then call Apply, which works
 * out tint and picture from those flags alone. Awake has to pick the target before any look can
 * show.
 */
#include "ui/button.h"

#include "engine/object.h"
#include "ui/sprite.h"

namespace ui {

Button* Button::current = nullptr;

void Button::Awake() {
    if (!tweenTarget) tweenTarget = gameObject()->GetComponent<Sprite>();
    if (!tweenTarget) tweenTarget = gameObject()->GetComponentInChildren<Sprite>(true);
    // A tinted sprite keeps its own colour as the button's normal look.
    if (tweenTarget && defaultColor == engine::Color::White()) defaultColor = tweenTarget->color;
    Apply();
}

void Button::SetEnabled(bool enabled) {
    if (is_enabled_ == enabled) return;
    is_enabled_ = enabled;
    // OnPress drops the release while the button is disabled, so the press scale has to be undone
    // here.
    if (!enabled && pressed_) {
        pressed_ = false;
        gameObject()->SetLocalScale(base_scale_);
    }
    Apply();
}

void Button::OnPress(bool pressed) {
    if (!is_enabled_ || pressed == pressed_) return;
    pressed_ = pressed;
    if (pressed) {
        base_scale_ = gameObject()->localScale();
        gameObject()->SetLocalScale(base_scale_ * pressedScale);
    } else {
        gameObject()->SetLocalScale(base_scale_);
    }
    Apply();
    if (onPress) onPress(pressed);
}

void Button::OnClick() {
    if (!is_enabled_) return;
    Button* previous = current;
    current = this;
    // A handler may destroy this button. The watch ends the loop then, and the line after it
    // touches only a static and a local.
    auto watch = Watch();
    // A copy: a handler may replace the handlers.
    auto handlers = onClick;
    for (auto& h : handlers) {
        if (!watch.Alive()) break;
        if (h) h();
    }
    current = previous;
}

void Button::Apply() {
    if (!tweenTarget) return;
    const std::string* swap = nullptr;
    if (!is_enabled_) {
        tweenTarget->color = disabledColor;
        if (!disabledSprite.empty()) swap = &disabledSprite;
    } else if (pressed_) {
        tweenTarget->color = pressedColor;
        if (!pressedSprite.empty()) swap = &pressedSprite;
    } else {
        tweenTarget->color = defaultColor;
    }
    if (swap) {
        // Saved on the first swap only: going from the pressed to the disabled sprite must not
        // record the pressed one as the resting look.
        if (!swapped_) resting_sprite_ = tweenTarget->spriteName();
        swapped_ = true;
        tweenTarget->SetSprite(*swap);
    } else if (swapped_) {
        swapped_ = false;
        tweenTarget->SetSprite(normalSprite.empty() ? resting_sprite_ : normalSprite);
    } else if (!normalSprite.empty()) {
        tweenTarget->SetSprite(normalSprite);
    }
}

}  // namespace ui
