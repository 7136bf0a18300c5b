#pragma once
// Receives the events of animation clips: a text for whoever listens, or a sound to play.
#include <functional>
#include <string>

#include "engine/component.h"

class AnimationEventListener : public engine::Component {
public:
    std::function<void(const std::string&)> CallString;

    void SetString(const std::string& str);
    void SetSound(const std::string& audioName);
    bool WantsUpdate() const override { return false; }
};
