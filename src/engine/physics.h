#pragma once
// 2D box triggers. Contacts are computed after every fixed step for pairs in which at
// least one side carries a TriggerBody (the flyer), collected in a stable order and
// then reported as begin / stay / end to the components of both objects.
#include <cstdint>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class Collider2D : public Component {
public:
    Vec2 size{100, 100};  // local units, scaled by the object's world scale
    Vec2 offset{0, 0};
    Rect WorldBounds() const;
    bool WantsUpdate() const override { return false; }
    void OnEnable() override;
    void OnDisable() override;
    uint64_t contact_id = 0;  // creation order, for a stable contact order
};
using BoxCollider2D = Collider2D;

// Marks an object whose colliders take part in contacts (like a rigid body would).
class TriggerBody : public Component {
public:
    bool WantsUpdate() const override { return false; }
};

}  // namespace engine
