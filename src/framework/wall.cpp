/*
 * Stretches the widget over the view of the camera that draws it, then sizes a box collider to
 * match. Start sets up anchor and collider once, and LateUpdate repeats only the size copy.
 * Without a widget both stop early, so FitCollider can rely on having one.
 */
#include "framework/wall.h"

#include "engine/object.h"
#include "engine/physics.h"
#include "ui/anchor.h"
#include "ui/camera.h"
#include "ui/ui_registry.h"
#include "ui/widget.h"

namespace {
constexpr int kBeyondEdge = 10;  // layout units past each screen edge
}

void Wall::Start() {
    if (!widget) widget = gameObject()->GetComponent<ui::Widget>();
    if (!widget) return;
    auto* anchor = gameObject()->GetComponent<ui::Anchor>();
    if (!anchor) anchor = gameObject()->AddComponent<ui::Anchor>();
    anchor->target = ViewCamera(gameObject());
    anchor->stretch = true;
    anchor->left = -kBeyondEdge;
    anchor->bottom = -kBeyondEdge;
    anchor->right = kBeyondEdge;
    anchor->top = kBeyondEdge;
    // Comes before FitCollider, so that the collider takes the stretched size already in Start.
    anchor->Apply();
    if (!gameObject()->GetComponent<engine::BoxCollider2D>())
        gameObject()->AddComponent<engine::BoxCollider2D>();
    FitCollider();
}

void Wall::LateUpdate() {
    if (widget) FitCollider();
}

void Wall::FitCollider() {
    auto* collider = gameObject()->GetComponent<engine::BoxCollider2D>();
    if (!collider) return;
    collider->size = {static_cast<float>(widget->width), static_cast<float>(widget->height)};
}

ui::Camera* Wall::ViewCamera(const engine::GameObject* object) {
    ui::Camera* fallback = nullptr;
    for (ui::Camera* camera : ui::detail::Cameras()) {
        // A null object matches no camera, so the result is then Camera::Main().
        if (!object || !(camera->cullingMask & ui::LayerBit(object->layer))) continue;
        if (camera->eventReceiver) return camera;
        if (!fallback) fallback = camera;
    }
    return fallback ? fallback : ui::Camera::Main();
}
