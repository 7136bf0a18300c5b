#pragma once
// Small helpers the lobby's popups share: a click handler that only runs while its owner
// lives, opening an address through the device utilities, and typed text without the spaces
// around it.
#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/object.h"
#include "framework/zelm_defines.h"
#include "ui/button.h"

// Gives the button on `button` a click handler that runs only while `owner` lives.
inline void BindClick(engine::Component* owner, engine::GameObject* button,
                      std::function<void()> action) {
    if (!button) return;
    auto* b = button->GetComponent<ui::Button>();
    if (!b) return;
    b->onClick.push_back([watch = owner->Watch(), action = std::move(action)] {
        if (watch.Alive()) action();
    });
}

// Through the device utilities when they exist, else the engine's own opener.
void OpenAddress(const std::string& address);

// The text without spaces, tabs, no-break and ideographic spaces at either end.
std::string TrimTyped(const std::string& text);
