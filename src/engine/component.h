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
#include <string>
#include <string_view>
#include <vector>

#include "engine/coroutine.h"
#include "engine/lifetime.h"
#include "engine/math.h"

namespace engine {

class GameObject;
class Collider2D;

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject* gameObject() const { return object_; }
    GameObject& Object() const { return *object_; }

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
    virtual void OnGUI() {}
    // Pointer events routed to the object under the pointer (or named by a script).
    virtual void OnPress(bool /*pressed*/) {}
    virtual void OnClick() {}
    virtual void OnDrag(Vec2 /*delta*/) {}

    // Which of the optional callbacks a component has; lets the engine skip the rest.
    virtual bool WantsUpdate() const { return true; }

private:
    friend class GameObject;
    friend class World;
    GameObject* object_ = nullptr;
    Lifetime lifetime_;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabled_called_ = false;  // OnEnable ran without a matching OnDisable
    bool destroyed_ = false;
};

}  // namespace engine
