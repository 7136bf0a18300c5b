#pragma once
// Plays a named sound: from button or animation events (Play), or when its object is
// enabled while the shared isPlay switch is on.
#include <string>

#include "engine/component.h"

class SoundPlay : public engine::Component {
public:
    // Effect warm-up turns it off so hidden warm-up plays stay silent.
    static inline bool isPlay = false;
    // Objects parked at x 1000 are off screen (warm-ups): they stay silent too.
    static constexpr float kParkedX = 1000.0f;

    std::string audioName;

    void Play(const std::string& name);
    void OnEnable() override;
    bool WantsUpdate() const override { return false; }
};
