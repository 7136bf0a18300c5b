/*
 * Scales the object by view width over needed width, capped at 1: a 576-unit view with width 720
 * gives 0.8.
 */
#include "ui/fit_width.h"

#include <algorithm>
#include <cmath>

#include "engine/object.h"
#include "ui/camera.h"

namespace ui {

void FitWidth::Apply() {
    const float view = Camera::ViewSize().x;
    const float s = width > 0 && view > 0 ? std::min(1.0f, view / width) : 1.0f;
    if (std::abs(s - scale_) < 1e-4f && std::abs(gameObject()->localScale().x - s) < 1e-4f) return;
    scale_ = s;
    gameObject()->SetLocalScale({s, s, 1});
}

}  // namespace ui
