#include "engine/physics.h"

#include <cmath>

#include "engine/object.h"
#include "engine/world.h"

namespace engine {

Rect Collider2D::WorldBounds() const {
    const GameObject* o = gameObject();
    Vec3 scale = o->lossyScale();
    Vec3 centre = o->TransformPoint({offset.x, offset.y, 0});
    float w = std::fabs(size.x * scale.x), h = std::fabs(size.y * scale.y);
    return {centre.x - w / 2, centre.y - h / 2, w, h};
}

void Collider2D::OnEnable() {
    World::Get().AddCollider(this);
}
void Collider2D::OnDisable() {
    World::Get().RemoveCollider(this);
}

}  // namespace engine

namespace engine {

void SetCollisionFilter(GameObject* root, uint32_t layers, uint32_t mask) {
    if (!root) return;
    for (auto& c : root->components())
        if (auto* col = ComponentCast<Collider2D>(c.get())) {
            col->layers = layers;
            col->mask = mask;
        }
    for (auto& ch : root->children()) SetCollisionFilter(ch.get(), layers, mask);
}

}  // namespace engine
