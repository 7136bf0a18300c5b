#pragma once
// The top of an interface: its layout is 1280 units high on every window (the cameras
// map those units to pixels), so the root's own scale stays 1 and root_scale reads 1.
#include "engine/component.h"

namespace ui {

class Root : public engine::Component {
public:
    int manualHeight = 1280;
    bool WantsUpdate() const override { return false; }
    // Layout units per device pixel (the inverse of Camera::PixelsPerUnit).
    static float PixelSizeAdjustment();
};

}  // namespace ui
