#pragma once
// 2D box triggers. Contacts are computed after every fixed step for pairs in which at
// least one side carries a TriggerBody (the flyer), collected in a stable order and
// then reported as begin / stay / end to the components of both objects.
//
// Filtering works as in the usual physics engines: a collider sits on one or more
// collision layers (bits) and has a mask of the layers it meets. A pair is tested only when
// each side's layers meet the other's mask, so a screen-sized button can sit over the
// course without ever touching the flyer.
#include <cstdint>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class GameObject;

// The phases of a contact, reported to the components of both objects.
enum class ContactPhase { Begin, Stay, End };

constexpr uint32_t CollisionBit(int n) {
    return 1u << n;
}
constexpr uint32_t kCollisionDefault = CollisionBit(0);
constexpr uint32_t kCollisionAll = ~0u;

class Collider2D : public Component {
public:
    Vec2 size{100, 100};  // local units, scaled by the object's world scale
    Vec2 offset{0, 0};
    uint32_t layers = kCollisionDefault;  // the collision layers this collider is on
    uint32_t mask = kCollisionAll;        // the layers it makes contacts with
    Rect WorldBounds() const;
    // Whether its object or a parent carries a TriggerBody; kept until the tree or its
    // components next change.
    bool UnderBody() const;
    // Whether the filter bits of the two allow a contact between them.
    bool Meets(const Collider2D& other) const {
        return (layers & other.mask) != 0 && (other.layers & mask) != 0;
    }
    bool WantsUpdate() const override { return false; }
    void OnEnable() override;
    void OnDisable() override;
    uint64_t contact_id = 0;  // creation order, for a stable contact order

private:
    // The last bounds worked out, kept while the object's transform, size and offset stay.
    mutable uint64_t bounds_stamp_ = 0;
    mutable Vec2 bounds_size_, bounds_offset_;
    mutable Rect bounds_;
    mutable uint64_t body_epoch_ = 0;
    mutable bool under_body_ = false;
};
using BoxCollider2D = Collider2D;

// Sets the filter bits of every collider in a subtree (inactive parts too) and keeps them on
// the subtree's root: a collider added to the subtree later, or moved into it, takes them
// too. The nearest filtered parent decides.
void SetCollisionFilter(GameObject* root, uint32_t layers, uint32_t mask = kCollisionAll);

// The filter kept on a filtered subtree's root (added by SetCollisionFilter).
class CollisionScope : public Component {
public:
    uint32_t layers = kCollisionDefault;
    uint32_t mask = kCollisionAll;
    bool WantsUpdate() const override { return false; }
};

namespace detail {
// Engine use: a collider just added takes the filter of the subtree it is in.
void TakeSubtreeFilter(Collider2D& collider);
// Engine use: `moved` has just left `old_parent`. When another filter governs its new place,
// its colliders take that one (or the plain filter when none does).
void RefilterMoved(GameObject& moved, const GameObject* old_parent);
// Engine use: an object moved, or a component came or went, so what sits under a body may
// have changed.
void NoteTreeChange();
}  // namespace detail

// Marks an object whose colliders take part in contacts (like a rigid body would).
class TriggerBody : public Component {
public:
    bool WantsUpdate() const override { return false; }
};

}  // namespace engine
