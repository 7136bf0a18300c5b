#pragma once
// Components and their engine callbacks. Lifecycle, per component:
//
//   | moment                                   | callback                    |
//   |------------------------------------------|-----------------------------|
//   | first time its object is active          | Awake, then OnEnable        |
//   |   (scene load: after the whole scene is built)                         |
//   | object activated / component enabled     | OnEnable                    |
//   | before its first Update (next frame)     | Start                       |
//   | every fixed step of 0.02 s game time     | FixedUpdate, then contacts  |
//   | every frame                              | Update, LateUpdate          |
//   | object deactivated / component disabled  | OnDisable (sequences stop)  |
//   | end of the frame it was destroyed in     | OnDisable, OnDestroy        |
//
// Frame order: pending scene load -> input -> Start -> fixed steps (FixedUpdate,
// contacts) -> UI input (press, release, click) -> Update -> sequences (next frame,
// seconds) -> LateUpdate -> draw -> end-of-frame sequences -> deferred destruction.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/coroutine.h"
#include "engine/lifetime.h"
#include "engine/math.h"

namespace engine {

class GameObject;
class Collider2D;
class Component;

namespace detail {
// A dense number per concrete component type, handed out on first use.
int NextComponentTypeIndex();
template <typename T>
int ComponentTypeIndex() {
    static const int index = NextComponentTypeIndex();
    return index;
}
}  // namespace detail

// Component look-ups by type without a dynamic_cast per candidate: an exact type matches by
// its number, and whether another concrete type is a T is found out once and remembered.
template <typename T>
T* ComponentCast(Component* c);

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject* gameObject() const { return object_; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, its object active in the scene, and not destroyed.
    bool IsActiveAndEnabled() const;
    bool Destroyed() const { return destroyed_; }

    LifetimeWatch Watch() const { return lifetime_.Watch(); }

    // Timed sequences: start runs it at once up to its first wait.
    void StartCoroutine(Co co, std::string name = {});
    void StopCoroutine(std::string_view name);
    void StopAllCoroutines();
    int RunningCoroutines() const;

    // Callbacks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter2D(Collider2D& /*other*/) {}
    virtual void OnTriggerStay2D(Collider2D& /*other*/) {}
    virtual void OnTriggerExit2D(Collider2D& /*other*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}
    // Immediate-mode debug drawing, once a frame after the scene is drawn: add lines with
    // engine::DebugOverlay::Text. Only components whose class overrides it are asked.
    virtual void OnGUI() {}
    // Pointer events routed to the object under the pointer (or named by a script).
    virtual void OnPress(bool /*pressed*/) {}
    virtual void OnClick() {}
    virtual void OnDrag(Vec2 /*delta*/) {}

    // The engine calls Update, LateUpdate, FixedUpdate and OnGUI only for components whose
    // class overrides them (found when the component is added). A class that inherits an
    // Update or LateUpdate it does not need says false here to be left out of both; read
    // once, when the component is added.
    virtual bool WantsUpdate() const { return true; }

    // Which per-frame callbacks a class overrides.
    enum : uint8_t {
        kHasUpdate = 1,
        kHasLateUpdate = 2,
        kHasFixedUpdate = 4,
        kHasOnGUI = 8,
        kHasAll = 15,
    };
    template <typename T>
    static constexpr uint8_t OverriddenCallbacks() {
        using Plain = void (Component::*)();
        uint8_t bits = 0;
        if (!std::is_same_v<decltype(&T::Update), Plain>) bits |= kHasUpdate;
        if (!std::is_same_v<decltype(&T::LateUpdate), Plain>) bits |= kHasLateUpdate;
        if (!std::is_same_v<decltype(&T::FixedUpdate), Plain>) bits |= kHasFixedUpdate;
        if (!std::is_same_v<decltype(&T::OnGUI), Plain>) bits |= kHasOnGUI;
        return bits;
    }

private:
    friend class GameObject;
    friend class World;
    template <typename T>
    friend T* ComponentCast(Component* c);
    GameObject* object_ = nullptr;
    int type_index_ = -1;          // of the concrete type, set when added to an object
    uint8_t callbacks_ = kHasAll;  // of the concrete type, set when added to an object
    Lifetime lifetime_;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabled_called_ = false;  // OnEnable ran without a matching OnDisable
    bool destroyed_ = false;
    bool torn_down_ = false;  // OnDestroy ran; memory goes at the end of the teardown pass
};

namespace detail {
// What is known of a concrete type for one target type: unknown, not a T, or a T at this
// distance from the Component part (fixed for a concrete type).
struct CastMemo {
    static constexpr std::ptrdiff_t kUnknown = PTRDIFF_MIN, kNotA = PTRDIFF_MIN + 1;
    std::vector<std::ptrdiff_t> offsets;
};
}  // namespace detail

template <typename T>
T* ComponentCast(Component* c) {
    if constexpr (std::is_same_v<T, Component>) {
        return c;
    } else {
        if (!c) return nullptr;
        const int index = c->type_index_;
        if constexpr (std::is_base_of_v<Component, T>)
            if (index == detail::ComponentTypeIndex<T>()) return static_cast<T*>(c);
        if (index < 0) return dynamic_cast<T*>(c);
        static detail::CastMemo memo;
        if (static_cast<size_t>(index) >= memo.offsets.size())
            memo.offsets.resize(static_cast<size_t>(index) + 1, detail::CastMemo::kUnknown);
        std::ptrdiff_t& offset = memo.offsets[static_cast<size_t>(index)];
        if (offset == detail::CastMemo::kUnknown) {
            T* t = dynamic_cast<T*>(c);
            offset = t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c)
                       : detail::CastMemo::kNotA;
        }
        if (offset == detail::CastMemo::kNotA) return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<char*>(c) + offset);
    }
}

}  // namespace engine
