#pragma once
// Scene objects: a name, an active flag, a parent with ordered children, a 2D transform
// with depth, a tag, and owned components. Destruction is deferred to the end of the frame.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/component.h"
#include "engine/lifetime.h"
#include "engine/math.h"

namespace engine {

class GameObject {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // Creation. Objects live in the current scene unless made persistent.
    static GameObject* Create(std::string name, GameObject* parent = nullptr);
    // Marks for destruction at the end of the frame (children too).
    static void Destroy(GameObject* object);
    // Moves a root object (and its subtree) to the persistent root, surviving scene loads.
    static void DontDestroyOnLoad(GameObject* object);
    // First object by name in the scene (active only), or a path "A/B/C" from a root.
    static GameObject* Find(std::string_view name_or_path, bool include_inactive = false);

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer = 0;

    bool activeSelf() const { return active_; }
    // Cached: asked for every component several times a frame, so it is kept up to date
    // where it changes (activation, parent, destruction) instead of walking the parents.
    bool activeInHierarchy() const { return active_in_hierarchy_; }
    void SetActive(bool active);
    bool Destroyed() const { return destroyed_; }
    bool Persistent() const;
    LifetimeWatch Watch() const { return lifetime_.Watch(); }

    // Hierarchy.
    GameObject* parent() const { return parent_; }
    void SetParent(GameObject* parent, bool keep_world = false);
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    size_t ChildCount() const { return children_.size(); }
    GameObject* Child(size_t i) const { return children_[i].get(); }
    GameObject* FindChild(std::string_view name_or_path) const;  // direct child, or "a/b" path
    GameObject* FindInChildren(std::string_view name, bool include_inactive = true) const;  // deep
    GameObject* Root();
    void SetSiblingIndex(size_t index);

    // Transform. Positions in world/layout units, y up; z is a draw depth hint.
    Vec3 localPosition() const { return local_position_; }
    void SetLocalPosition(Vec3 p);
    Vec3 localScale() const { return local_scale_; }
    void SetLocalScale(Vec3 s);
    float localRotation() const { return local_rotation_; }  // degrees about z
    void SetLocalRotation(float degrees);
    // World position and scale are asked for many times a frame and change rarely, so they
    // are kept from the last walk up the parents until this object or a parent moves. The
    // kept values are the very results of that walk, bit for bit.
    Vec3 position() const {  // world
        if (transform_dirty_) RefreshWorldTransform();
        return world_position_;
    }
    void SetPosition(Vec3 world);
    Vec3 lossyScale() const {
        if (transform_dirty_) RefreshWorldTransform();
        return lossy_scale_;
    }
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    // Changes whenever the kept world transform is worked out anew: whoever keeps values
    // derived from it (a collider's bounds) can tell they still hold while it stays the same.
    uint64_t TransformStamp() const {
        if (transform_dirty_) RefreshWorldTransform();
        return transform_stamp_;
    }
    // The world position and scale walked up the parents now, without the kept values: for
    // checks that the kept ones are current.
    Vec3 ComputePosition() const;
    Vec3 ComputeLossyScale() const;

    // Components.
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        raw->type_index_ = detail::ComponentTypeIndex<T>();
        raw->callbacks_ = Component::OverriddenCallbacks<T>();
        Attach(std::move(c));
        return raw;
    }
    template <typename T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = ComponentCast<T>(c.get())) return t;
        return nullptr;
    }
    template <typename T>
    T* GetComponentInChildren(bool include_inactive = false) const {
        if (!include_inactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>(include_inactive)) return t;
        return nullptr;
    }
    template <typename T>
    void GetComponentsInChildren(std::vector<T*>& out, bool include_inactive = false) const {
        if (!include_inactive && !activeInHierarchy()) return;
        // Touch look-ups gather every collider of the scene: parts that never held one (the
        // backdrop, most texts and pictures) are passed over whole.
        if constexpr (std::is_same_v<T, Collider2D>)
            if (!may_hold_colliders_) return;
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = ComponentCast<T>(c.get())) out.push_back(t);
        for (auto& ch : children_) ch->GetComponentsInChildren<T>(out, include_inactive);
    }
    template <typename T>
    T* GetComponentInParent() const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    void DestroyComponent(Component* c);

private:
    friend class World;
    void Attach(std::unique_ptr<Component> c);
    void PropagateActive(bool now_active);
    // Brings the cached hierarchy state of this object and its subtree up to date.
    void RefreshActiveInHierarchy();
    // A kept world transform is current only while every parent's is: a dirty object has
    // only dirty objects below it, so marking stops at the first one already marked.
    void MarkTransformDirty();
    void RefreshWorldTransform() const;
    void NoteMayHoldColliders();

    std::string name_;
    std::string tag_ = "Untagged";
    bool active_ = true;
    bool destroyed_ = false;
    bool active_in_hierarchy_ = true;  // active_, not destroyed, and so are all parents
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Vec3 local_position_{};
    Vec3 local_scale_{1, 1, 1};
    float local_rotation_ = 0;
    mutable bool transform_dirty_ = true;
    mutable Vec3 world_position_{};
    mutable Vec3 lossy_scale_{1, 1, 1};
    mutable uint64_t transform_stamp_ = 0;
    // Set once a collider is added to this object or below it, or brought in with a subtree
    // that had one; never cleared, so false means none has ever been here.
    bool may_hold_colliders_ = false;
    Lifetime lifetime_;
};

}  // namespace engine
