/*
 * Turns the camera's pixels per unit into units per pixel: 2 becomes 0.5.
 */
#include "ui/root.h"

#include "ui/camera.h"

namespace ui {

float Root::PixelSizeAdjustment() {
    return 1.0f / Camera::PixelsPerUnit();
}

}  // namespace ui
