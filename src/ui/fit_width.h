#pragma once
// Shrinks an object evenly so content of a given width fits the view across: a window
// narrower than the layout's own shape (9:16 and up) would otherwise cut its sides off.
// Never grows it; follows the window as it is resized.
#include "engine/component.h"

namespace ui {

class FitWidth : public engine::Component {
public:
    float width = 720;  // layout units the content needs across, margins included

    void OnEnable() override { Apply(); }
    void LateUpdate() override { Apply(); }
    void Apply();
    float scale() const { return scale_; }

private:
    float scale_ = 1;
};

}  // namespace ui
