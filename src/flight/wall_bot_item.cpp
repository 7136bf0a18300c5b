/*
 * Sizes a wall's widget and box collider from one height, so the picture and the contact area
 * change together.
 */
#include "flight/wall_bot_item.h"

#include <algorithm>
#include <cmath>

#include "engine/object.h"
#include "engine/physics.h"
#include "ui/widget.h"

void wall_detail::SetWallHeight(engine::GameObject* wall, ui::Widget* widget, float height,
                                GapEnd gap) {
    height = std::max(height, 0.0f);
    float w = 100;
    if (widget) {
        // The widget takes whole units while the collider keeps the fraction: 120.6 gives a widget
        // 121 high.
        widget->height = static_cast<int>(std::lround(height));
        w = static_cast<float>(widget->width);
    }
    if (auto* col = wall->GetComponent<engine::BoxCollider2D>()) {
        const flight::WallCollider box = flight::WallColliderFor(height, w, gap);
        col->size = {box.w, box.h};
        col->offset = {0, box.offset_y};
    }
}

void wall_bot_item::SetHeight(float height) {
    wall_detail::SetWallHeight(gameObject(), widget, height, wall_detail::GapEnd::Top);
}
