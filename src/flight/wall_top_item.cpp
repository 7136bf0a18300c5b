/*
 * Sets the height of a wall whose pivot is its lower end to the distance from there up to the
 * camera's upper edge.
 */
#include "flight/wall_top_item.h"

#include "engine/object.h"
#include "flight/wall_bot_item.h"
#include "ui/camera.h"

void wall_top_item::UpdateAnchor() {
    ui::Camera* cam = camera ? camera : ui::Camera::Main();
    if (!cam) return;
    const float view_top = cam->gameObject()->position().y + ui::Camera::ViewSize().y / 2;
    const engine::GameObject* go = gameObject();
    // A zero scale counts as 1 to avoid dividing by zero; a distance of 600 at scale 2 gives
    // height 300.
    const float scale_y = go->lossyScale().y != 0 ? go->lossyScale().y : 1;
    wall_detail::SetWallHeight(gameObject(), widget, (view_top - go->position().y) / scale_y,
                               wall_detail::GapEnd::Bottom);
}
