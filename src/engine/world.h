#pragma once
// The world: every loaded object, the persistent root, the frame loop and the systems
// that walk it (sequences, contacts, scene loads, deferred destruction). One per process;
// tests make a fresh one per case with World::Reset().
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/render.h"

namespace engine {

class Collider2D;

// Things drawn or fed input once per frame outside the component callbacks
// (cameras, the widget root). Lower order draws first.
struct FrameHook {
    int order = 0;
    LifetimeWatch owner;                      // hook is skipped once the owner is gone
    std::function<void()> dispatch_input;     // UI input phase (may be empty)
    std::function<void(RenderDevice&)> draw;  // draw phase (may be empty)
};

class World {
public:
    static World& Get();
    // Destroys everything (persistent objects too) and starts empty.
    static void Reset();

    // Roots of the current scene and of the persistent objects.
    GameObject& SceneRoot() { return *scene_root_; }
    GameObject& PersistentRoot() { return *persistent_root_; }

    // One frame of the loop, given the unscaled time since the last frame.
    void Tick(float unscaled_dt);
    // Set to bracket a scene build: creation callbacks wait until the build ends.
    void BeginBuild();
    void EndBuild();
    bool Building() const { return building_ > 0; }

    void AddHook(FrameHook hook);
    void SetRenderer(RenderDevice* device) { renderer_ = device; }
    RenderDevice* Renderer() const { return renderer_; }
    // Runs before input dispatch each frame (script and autopilot).
    void SetDriver(std::function<void()> driver) { driver_ = std::move(driver); }
    void SetClearColor(Color c) { clear_color_ = c; }

    // Per-frame cost figures for --stats.
    struct FrameCost {
        double update_ms = 0, draw_ms = 0;
    };
    const FrameCost& LastFrameCost() const { return cost_; }

    // Engine internals used by objects and components.
    void Register(Component* c);
    void OnComponentActivated(Component* c);  // object became active / component enabled
    void OnComponentDeactivated(Component* c);
    // Grows whenever an object is marked for destruction or goes: whoever keeps lists of
    // objects can skip checking them while it stays the same. Never reset, not even by Reset().
    static uint64_t DestructionEpoch();
    void MarkDestroyed(GameObject* o);
    void MarkDestroyed(Component* c);
    void AddCollider(Collider2D* c);
    void RemoveCollider(Collider2D* c);
    void StartCoroutine(Component* owner, Co co, std::string name);
    void StopCoroutines(Component* owner, std::string_view name, bool all);
    int CoroutineCount(const Component* owner) const;
    void RequestSceneLoad(std::shared_ptr<struct SceneLoad> load, std::function<void()> builder);
    const std::string& CurrentScene() const { return current_scene_; }
    void SetCurrentScene(std::string name) { current_scene_ = std::move(name); }
    void BroadcastApplicationPause(bool paused);
    void BroadcastApplicationQuit();

    ~World();

private:
    World();
    struct Running;
    struct Contact;
    struct Shape;
    void FinishSceneLoad();
    void RunStarts();
    void RunFixedSteps();
    void ComputeContacts();
    void ResumeCoroutines(bool end_of_frame);
    void Draw();
    void DestroyPending();
    static bool ActiveAndEnabled(const Component* c);
    static bool Runs(const Component* c);
    void TeardownDisable(Component* c);
    void TeardownFinish(Component* c);
    void TeardownTree(GameObject* o);
    void FlushBuildQueue();

    std::unique_ptr<GameObject> scene_root_;
    std::unique_ptr<GameObject> persistent_root_;
    std::vector<Component*> components_;  // creation order; compacted at frame end
    // The components of each loop, in creation order: those whose class has the callback.
    std::vector<Component*> updaters_, late_updaters_, fixed_updaters_, gui_components_;
    std::vector<Component*> pending_start_;
    std::vector<Collider2D*> colliders_;
    std::vector<std::unique_ptr<Running>> coroutines_;
    std::vector<Contact> contacts_, next_contacts_;
    std::vector<Shape> shapes_;  // per fixed step: each collider's bounds and body flag
    std::vector<GameObject*> destroy_objects_;
    std::vector<Component*> destroy_components_;
    std::vector<FrameHook> hooks_;
    std::vector<Component*> build_queue_;
    std::shared_ptr<SceneLoad> pending_load_;
    std::function<void()> pending_builder_;
    std::function<void()> driver_;
    std::string current_scene_;
    RenderDevice* renderer_ = nullptr;
    Color clear_color_{0.02f, 0.02f, 0.06f, 1};
    double fixed_accumulator_ = 0;
    int building_ = 0;
    FrameCost cost_;
};

}  // namespace engine
