/*
 * Implements the object tree: creation, lookup, changes of parent, activation and 2D transforms.
 * Parents own their children through unique_ptr, and World supplies the two roots, carries out
 * destruction and is told of component activation. Each object caches its active state, refreshed
 * at once when a flag or parent changes, and its world transform, which is only marked dirty and
 * worked out again on the next read. Code that changes a flag, parent or local transform has to
 * keep those caches in step, and does so before any activation callback runs.
 */
#include "engine/object.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/log.h"
#include "engine/physics.h"
#include "engine/world.h"

namespace engine {

GameObject::GameObject(std::string name) : name_(std::move(name)) {}
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    World& w = World::Get();
    GameObject* target = parent ? parent : &w.SceneRoot();
    auto obj = std::make_unique<GameObject>(std::move(name));
    GameObject* raw = obj.get();
    raw->parent_ = target;
    // A new object's own flag is on, so its state is just the parent's; it has no components yet
    // that would need a callback.
    raw->active_in_hierarchy_ = target->active_in_hierarchy_;
    if (!target->lifetime_.Alive()) {
        // Under a part already torn down (from a late OnDestroy): it never lives, and its
        // memory goes with that part.
        raw->destroyed_ = true;
        raw->active_in_hierarchy_ = false;
        raw->lifetime_.Kill();
    }
    target->children_.push_back(std::move(obj));
    return raw;
}

void GameObject::Destroy(GameObject* object) {
    if (!object || object->destroyed_) return;
    World::Get().MarkDestroyed(object);
}

void GameObject::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    GameObject* root = object;
    // Climbs to the top-level object first, so a call on a nested child moves its whole tree. A
    // tree that is already persistent is left where it is.
    while (root->parent_ && root->parent_ != &World::Get().SceneRoot() &&
           root->parent_ != &World::Get().PersistentRoot())
        root = root->parent_;
    if (root->parent_ == &World::Get().SceneRoot()) root->SetParent(&World::Get().PersistentRoot());
}

namespace {
// Splits at the first slash: "A/B/C" returns "A" and leaves "B/C" in `rest`; without a slash
// `rest` is empty.
std::string_view FirstSegment(std::string_view path, std::string_view& rest) {
    auto slash = path.find('/');
    if (slash == std::string_view::npos) {
        rest = {};
        return path;
    }
    rest = path.substr(slash + 1);
    return path.substr(0, slash);
}

// Depth first: a child's whole subtree is searched before its next sibling, and `from` itself is
// not tested. A skipped child, destroyed or inactive, hides everything below it.
GameObject* FindDeep(const GameObject& from, std::string_view name, bool include_inactive) {
    for (auto& ch : from.children()) {
        if (ch->Destroyed()) continue;
        if (!include_inactive && !ch->activeSelf()) continue;
        if (ch->name() == name) return ch.get();
        if (auto* found = FindDeep(*ch, name, include_inactive)) return found;
    }
    return nullptr;
}
}  // namespace

GameObject* GameObject::Find(std::string_view name_or_path, bool include_inactive) {
    World& w = World::Get();
    // The scene comes first, so its objects win over persistent ones of the same name.
    for (GameObject* root : {&w.SceneRoot(), &w.PersistentRoot()}) {
        if (name_or_path.find('/') != std::string_view::npos) {
            // A path: the first segment may sit anywhere, the rest are direct children.
            std::string_view rest;
            std::string_view first = FirstSegment(name_or_path, rest);
            GameObject* start = FindDeep(*root, first, include_inactive);
            if (start) {
                GameObject* found = start->FindChild(rest);
                // FindChild also returns inactive children, so the result needs its own check
                // here.
                if (found && (include_inactive || found->activeInHierarchy())) return found;
            }
        } else if (auto* found = FindDeep(*root, name_or_path, include_inactive)) {
            return found;
        }
    }
    return nullptr;
}

void GameObject::RefreshActiveInHierarchy() {
    const bool now = active_ && !destroyed_ && (!parent_ || parent_->active_in_hierarchy_);
    // Unchanged here means unchanged below: the children were up to date with this value.
    if (now == active_in_hierarchy_) return;
    active_in_hierarchy_ = now;
    for (auto& ch : children_) ch->RefreshActiveInHierarchy();
}

bool GameObject::Persistent() const {
    const GameObject* o = this;
    while (o->parent_) o = o->parent_;
    return o == &World::Get().PersistentRoot();
}

void GameObject::SetActive(bool active) {
    if (active_ == active) return;
    bool was = activeInHierarchy();
    active_ = active;
    RefreshActiveInHierarchy();
    bool now = activeInHierarchy();
    // Under an inactive parent the flag changes but the hierarchy state does not, so no callbacks
    // run.
    if (was != now) PropagateActive(now);
}

void GameObject::PropagateActive(bool now_active) {
    World& w = World::Get();
    // Loops by index and rereads the size because a callback may add components, which would
    // invalidate iterators.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyed_) continue;
        if (now_active)
            w.OnComponentActivated(c);
        else
            w.OnComponentDeactivated(c);
        if (activeInHierarchy() != now_active) return;  // a callback flipped us back
    }
    for (size_t i = 0; i < children_.size(); ++i) {
        GameObject* ch = children_[i].get();
        // A child switched off by its own flag was inactive before and stays so, hence no callback
        // for it.
        if (ch->active_ && !ch->destroyed_) ch->PropagateActive(now_active);
    }
}

void GameObject::SetParent(GameObject* parent, bool keep_world) {
    if (!parent) parent = &World::Get().SceneRoot();
    if (parent == parent_) return;
    for (const GameObject* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // A dying object goes with its tree, and a part already torn down takes no new children:
    // either move would leave the teardown with objects it never reaches.
    if (destroyed_ || !parent->lifetime_.Alive()) {
        LogWarning("'{}' not moved under '{}': '{}' is being destroyed", name_, parent->name_,
                   destroyed_ ? name_ : parent->name_);
        return;
    }
    // Both values depend on the old parents, so they are read before the move.
    Vec3 world_pos = position();
    bool was = activeInHierarchy();
    std::unique_ptr<GameObject> self;
    if (parent_) {
        auto& sib = parent_->children_;
        auto it = std::find_if(sib.begin(), sib.end(), [&](auto& p) { return p.get() == this; });
        if (it != sib.end()) {
            // Ownership is taken out before the erase; otherwise erasing the slot would delete
            // this object.
            self = std::move(*it);
            sib.erase(it);
        }
    }
    // An object no parent owns, such as a root, has no pointer to hand over and cannot be moved.
    if (!self) return;
    GameObject* old_parent = parent_;
    parent_ = parent;
    parent->children_.push_back(std::move(self));
    MarkTransformDirty();
    detail::NoteTreeChange();
    if (may_hold_colliders_) {
        may_hold_colliders_ = false;  // so the walk up sets the new parents too
        NoteMayHoldColliders();
    }
    detail::RefilterMoved(*this, old_parent);
    RefreshActiveInHierarchy();
    if (keep_world) SetPosition(world_pos);
    bool now = activeInHierarchy();
    // Runs last, so callbacks see the new parent, active state and position.
    if (was != now) PropagateActive(now);
}

GameObject* GameObject::FindChild(std::string_view path) const {
    // An empty path means the object itself, so Find("A/") gives A.
    if (path.empty()) return const_cast<GameObject*>(this);
    std::string_view rest;
    std::string_view first = FirstSegment(path, rest);
    for (auto& ch : children_)
        if (!ch->destroyed_ && ch->name_ == first) {
            if (rest.empty()) return ch.get();
            // Siblings may share a name: when the rest is not found below this one, the next match
            // is tried.
            if (auto* f = ch->FindChild(rest)) return f;
        }
    return nullptr;
}

GameObject* GameObject::FindInChildren(std::string_view name, bool include_inactive) const {
    return FindDeep(*this, name, include_inactive);
}

GameObject* GameObject::Root() {
    GameObject* o = this;
    World& w = World::Get();
    while (o->parent_ && o->parent_ != &w.SceneRoot() && o->parent_ != &w.PersistentRoot())
        o = o->parent_;
    return o;
}

void GameObject::SetSiblingIndex(size_t index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    auto it = std::find_if(sib.begin(), sib.end(), [&](auto& p) { return p.get() == this; });
    if (it == sib.end()) return;
    auto self = std::move(*it);
    sib.erase(it);
    // The index counts positions after the removal: in A, B, C, moving A to 1 gives B, A, C.
    // Larger values put it last.
    index = std::min(index, sib.size());
    sib.insert(sib.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
}

namespace {
Vec2 Rotate(Vec2 v, float degrees) {
    if (degrees == 0) return v;
    float r = degrees * std::numbers::pi_v<float> / 180.0f;
    float c = std::cos(r), s = std::sin(r);
    // Counter-clockwise with y up: (1, 0) turned by 90 degrees becomes about (0, 1).
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
}  // namespace

Vec3 GameObject::TransformPoint(Vec3 local) const {
    Vec3 p = local;
    // Applies scale, rotation, then position, from this object outwards, stopping before the
    // topmost one, whose own transform is not applied. With scale 2, rotation 90 and position (10,
    // 0), the point (1, 0) goes to (2, 0), (0, 2) and then (10, 2).
    for (const GameObject* o = this; o && o->parent_; o = o->parent_) {
        Vec2 xy = Rotate({p.x * o->local_scale_.x, p.y * o->local_scale_.y}, o->local_rotation_);
        p = {xy.x + o->local_position_.x, xy.y + o->local_position_.y,
             p.z * o->local_scale_.z + o->local_position_.z};
    }
    return p;
}

Vec3 GameObject::ComputePosition() const {
    if (!parent_) return local_position_;
    return parent_->TransformPoint(local_position_);
}

Vec3 GameObject::ComputeLossyScale() const {
    Vec3 s{1, 1, 1};
    // A plain product per axis; rotations between the levels do not enter into it.
    for (const GameObject* o = this; o && o->parent_; o = o->parent_)
        s = {s.x * o->local_scale_.x, s.y * o->local_scale_.y, s.z * o->local_scale_.z};
    return s;
}

namespace {
uint64_t g_transform_seq = 0;  // never reset: a stamp is never handed out twice

// Bitwise: -0 in place of 0 is a change (it can show in results), the same NaN again is none.
bool SameBits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}
bool SameBits(const Vec3& a, const Vec3& b) {
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}
}  // namespace

void GameObject::RefreshWorldTransform() const {
    // Parents are refreshed first so that no current object sits below a dirty one.
    // MarkTransformDirty stops at an object already marked and would otherwise miss current
    // children below it.
    if (parent_ && parent_->transform_dirty_) parent_->RefreshWorldTransform();
    world_position_ = ComputePosition();
    lossy_scale_ = ComputeLossyScale();
    transform_stamp_ = ++g_transform_seq;
    transform_dirty_ = false;
}

void GameObject::MarkTransformDirty() {
    if (transform_dirty_) return;
    transform_dirty_ = true;
    for (auto& ch : children_) ch->MarkTransformDirty();
}

void GameObject::SetLocalPosition(Vec3 p) {
    // Writing the same value again keeps the cached transform and its stamp, so values derived
    // from them stay valid.
    if (SameBits(p, local_position_)) return;
    local_position_ = p;
    MarkTransformDirty();
}

void GameObject::SetLocalScale(Vec3 s) {
    if (SameBits(s, local_scale_)) return;
    local_scale_ = s;
    MarkTransformDirty();
}

void GameObject::SetLocalRotation(float degrees) {
    if (SameBits(degrees, local_rotation_)) return;
    local_rotation_ = degrees;
    MarkTransformDirty();
}

Vec3 GameObject::InverseTransformPoint(Vec3 world) const {
    // Undo the parents' transforms first, then this object's own; recursion keeps it
    // allocation-free.
    if (!parent_) return world;
    Vec3 p = parent_->parent_ ? parent_->InverseTransformPoint(world) : world;
    // The reverse order of TransformPoint: with scale 2, rotation 90 and position (10, 0), the
    // point (10, 2) goes to (0, 2), (2, 0) and then (1, 0).
    Vec2 xy = Rotate({p.x - local_position_.x, p.y - local_position_.y}, -local_rotation_);
    // A zero scale cannot be undone; using 1 avoids a division by zero.
    float sx = local_scale_.x == 0 ? 1 : local_scale_.x;
    float sy = local_scale_.y == 0 ? 1 : local_scale_.y;
    float sz = local_scale_.z == 0 ? 1 : local_scale_.z;
    return {xy.x / sx, xy.y / sy, (p.z - local_position_.z) / sz};
}

void GameObject::SetPosition(Vec3 world) {
    // The local position is measured in the parent's space, so the world point is converted into
    // that space first.
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(world) : world);
}

void GameObject::NoteMayHoldColliders() {
    // May stop at the first object already set, because whoever set it also set everything above.
    for (GameObject* o = this; o && !o->may_hold_colliders_; o = o->parent_)
        o->may_hold_colliders_ = true;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->object_ = this;
    // The cast relies on the type index, which AddComponent sets before calling Attach.
    if (ComponentCast<Collider2D>(raw)) NoteMayHoldColliders();
    components_.push_back(std::move(c));
    World::Get().Register(raw);
}

void GameObject::DestroyComponent(Component* c) {
    // A component that belongs to another object is ignored, as is one already destroyed.
    if (!c || c->destroyed_ || c->object_ != this) return;
    World::Get().MarkDestroyed(c);
}

}  // namespace engine
