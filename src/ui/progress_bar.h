#pragma once
// A bar that shows value (0..1) with its foreground sprite: a Filled sprite shows that
// share of its width; any other sprite is resized from its left edge (give it the Left
// pivot), keeping a sliced sprite's rounded ends.
#include <functional>
#include <vector>

#include "engine/component.h"

namespace ui {

class Sprite;

class ProgressBar : public engine::Component {
public:
    Sprite* foregroundWidget = nullptr;
    int numberOfSteps = 0;  // 0: continuous
    std::vector<std::function<void()>> onChange;

    float value() const { return value_; }
    void SetValue(float v);
    void Awake() override;
    bool WantsUpdate() const override { return false; }

    static ProgressBar* current;  // the bar whose onChange is running

private:
    void Apply();
    float value_ = 1.0f;
    int full_width_ = -1;
};

}  // namespace ui
