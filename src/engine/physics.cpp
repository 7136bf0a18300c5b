#include "engine/physics.h"

#include <bit>
#include <cmath>

#include "engine/object.h"
#include "engine/world.h"

namespace engine {

namespace {
bool SameBits(const Vec2& a, const Vec2& b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y);
}
uint64_t g_tree_epoch = 1;  // never reset, and never 0, which a new collider holds
}  // namespace

void detail::NoteTreeChange() {
    ++g_tree_epoch;
}

bool Collider2D::UnderBody() const {
    if (body_epoch_ != g_tree_epoch) {
        under_body_ = gameObject()->GetComponentInParent<TriggerBody>() != nullptr;
        body_epoch_ = g_tree_epoch;
    }
    return under_body_;
}

Rect Collider2D::WorldBounds() const {
    const GameObject* o = gameObject();
    const uint64_t stamp = o->TransformStamp();
    if (stamp == bounds_stamp_ && SameBits(size, bounds_size_) && SameBits(offset, bounds_offset_))
        return bounds_;
    Vec3 scale = o->lossyScale();
    Vec3 centre = o->TransformPoint({offset.x, offset.y, 0});
    float w = std::fabs(size.x * scale.x), h = std::fabs(size.y * scale.y);
    bounds_ = {centre.x - w / 2, centre.y - h / 2, w, h};
    bounds_stamp_ = stamp;
    bounds_size_ = size;
    bounds_offset_ = offset;
    return bounds_;
}

void Collider2D::OnEnable() {
    World::Get().AddCollider(this);
}
void Collider2D::OnDisable() {
    World::Get().RemoveCollider(this);
}

}  // namespace engine

namespace engine {

namespace {

// The filter that governs o: on o or its nearest parent; nullptr if none.
const CollisionScope* ScopeOf(const GameObject* o) {
    return o ? o->GetComponentInParent<CollisionScope>() : nullptr;
}

void Apply(Collider2D& c, uint32_t layers, uint32_t mask) {
    c.layers = layers;
    c.mask = mask;
}

// The colliders of a subtree, but for the parts below it that keep a filter of their own.
void ApplyDown(GameObject& o, uint32_t layers, uint32_t mask) {
    for (auto& c : o.components())
        if (auto* col = ComponentCast<Collider2D>(c.get())) Apply(*col, layers, mask);
    for (auto& ch : o.children())
        if (!ch->GetComponent<CollisionScope>()) ApplyDown(*ch, layers, mask);
}

// Every collider of a subtree, and the filters kept below: the subtree is filtered as a whole.
void FilterAll(GameObject& o, uint32_t layers, uint32_t mask) {
    for (auto& c : o.components()) {
        if (auto* col = ComponentCast<Collider2D>(c.get())) Apply(*col, layers, mask);
        if (auto* scope = ComponentCast<CollisionScope>(c.get())) {
            scope->layers = layers;
            scope->mask = mask;
        }
    }
    for (auto& ch : o.children()) FilterAll(*ch, layers, mask);
}

}  // namespace

void SetCollisionFilter(GameObject* root, uint32_t layers, uint32_t mask) {
    if (!root) return;
    if (!root->GetComponent<CollisionScope>()) root->AddComponent<CollisionScope>();
    FilterAll(*root, layers, mask);
}

namespace detail {

void TakeSubtreeFilter(Collider2D& collider) {
    if (const CollisionScope* scope = ScopeOf(collider.gameObject()))
        Apply(collider, scope->layers, scope->mask);
}

void RefilterMoved(GameObject& moved, const GameObject* old_parent) {
    if (moved.GetComponent<CollisionScope>()) return;  // its own filter goes with it
    const CollisionScope* scope = ScopeOf(moved.parent());
    if (scope == ScopeOf(old_parent)) return;
    if (scope)
        ApplyDown(moved, scope->layers, scope->mask);
    else
        ApplyDown(moved, kCollisionDefault, kCollisionAll);
}

}  // namespace detail

}  // namespace engine
