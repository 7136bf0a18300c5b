/*
 * Rounds the camera's x down to a tile edge: with 360-wide tiles, 800 puts the strip at 720.
 */
#include "flight/ground_strip.h"

#include <cmath>

#include "engine/object.h"

void GroundStrip::LateUpdate() {
    if (!camera || tile_width <= 0) return;
    const engine::Vec3 p = gameObject()->localPosition();
    const float snapped = std::floor(camera->localPosition().x / tile_width) * tile_width;
    if (snapped != p.x) gameObject()->SetLocalPosition({snapped, p.y, p.z});
}
