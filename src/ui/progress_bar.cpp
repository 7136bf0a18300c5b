/*
 * Cleans and stores a value, then shows it on the foreground sprite; onChange runs only when the
 * stored value changes.
 */
#include "ui/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "engine/object.h"
#include "ui/sprite.h"

namespace ui {

ProgressBar* ProgressBar::current = nullptr;

void ProgressBar::Awake() {
    Apply();
}

void ProgressBar::SetValue(float v) {
    v = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
    // With 5 steps, 0.6 becomes round(2.4) / 4 = 0.5.
    if (numberOfSteps > 1) v = std::round(v * (numberOfSteps - 1)) / (numberOfSteps - 1);
    if (v == value_) {
        Apply();
        return;
    }
    value_ = v;
    Apply();
    // Restored afterwards, so a callback that sets another bar still finds its own bar in current.
    ProgressBar* previous = current;
    current = this;
    for (auto& cb : onChange)
        if (cb) cb();
    current = previous;
}

void ProgressBar::Apply() {
    if (!foregroundWidget) return;
    if (foregroundWidget->type == Sprite::Type::Filled) {
        foregroundWidget->fill_amount = value_;
        return;
    }
    // The first width seen is kept as the full one, since the next line overwrites it.
    if (full_width_ < 0) full_width_ = foregroundWidget->width;
    foregroundWidget->width = static_cast<int>(std::lround(full_width_ * value_));
}

}  // namespace ui
