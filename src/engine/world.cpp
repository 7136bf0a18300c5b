#include "engine/world.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/debug_overlay.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/trace.h"

namespace engine {

struct World::Running {
    Component* owner = nullptr;
    LifetimeWatch watch;
    std::string name;
    std::shared_ptr<CoState> state;
    int64_t last_frame = -1;
    bool stopped = false;
};

struct World::Contact {
    uint64_t a_id = 0, b_id = 0;  // stable order: creation sequence of the colliders
    Collider2D* a = nullptr;
    Collider2D* b = nullptr;
    LifetimeWatch a_watch, b_watch;
    bool operator<(const Contact& o) const {
        return a_id != o.a_id ? a_id < o.a_id : b_id < o.b_id;
    }
    bool SamePair(const Contact& o) const { return a_id == o.a_id && b_id == o.b_id; }
};

struct World::Shape {
    Collider2D* collider = nullptr;
    Rect bounds;
    uint64_t id = 0;
    bool body = false;
};

namespace {
std::unique_ptr<World>& Slot() {
    static std::unique_ptr<World> world;
    return world;
}
uint64_t g_collider_seq = 0;
uint64_t g_destruction_epoch = 0;
}  // namespace

// Read straight from the fields: asked for every component of every loop.
inline bool World::ActiveAndEnabled(const Component* c) {
    return c->enabled_ && !c->destroyed_ && c->object_->active_in_hierarchy_;
}
inline bool World::Runs(const Component* c) {
    return c->started_ && ActiveAndEnabled(c);
}

World& World::Get() {
    auto& w = Slot();
    if (!w) w.reset(new World());
    return *w;
}

void World::Reset() {
    auto& w = Slot();
    if (w) {
        // Tear down in a defined order: persistent objects last, like the end of the process.
        World* old = w.get();
        for (GameObject* root : {old->scene_root_.get(), old->persistent_root_.get()})
            for (auto& ch : root->children_) old->MarkDestroyed(ch.get());
        old->DestroyPending();
        w.reset();
    }
    g_collider_seq = 0;
    Time::Reset();
    w.reset(new World());
}

World::World()
    : scene_root_(std::make_unique<GameObject>("SceneRoot")),
      persistent_root_(std::make_unique<GameObject>("DontDestroyOnLoad")) {
    components_.reserve(1024);
    coroutines_.reserve(128);
    // Room for a busy course, so contacts do not allocate while a run is under way.
    contacts_.reserve(64);
    next_contacts_.reserve(64);
    shapes_.reserve(128);
}

World::~World() = default;

void World::BeginBuild() {
    ++building_;
}

void World::EndBuild() {
    if (building_ > 0 && --building_ == 0) FlushBuildQueue();
}

void World::FlushBuildQueue() {
    // Creation callbacks run only once the whole scene exists, in creation order.
    for (size_t i = 0; i < build_queue_.size(); ++i) {
        Component* c = build_queue_[i];
        if (!c->destroyed_ && c->object_->activeInHierarchy()) OnComponentActivated(c);
    }
    build_queue_.clear();
}

void World::Register(Component* c) {
    detail::NoteTreeChange();
    if (!c->object_->lifetime_.Alive()) {
        // Added to an object already torn down: it never lives.
        c->torn_down_ = c->destroyed_ = true;
        c->lifetime_.Kill();
        return;
    }
    components_.push_back(c);
    // Added after its subtree was filtered (a popup's cover, a card made later): filtered too.
    if (auto* collider = ComponentCast<Collider2D>(c)) detail::TakeSubtreeFilter(*collider);
    // Only components whose class has the callback take part in its loop.
    if ((c->callbacks_ & Component::kHasUpdate) && c->WantsUpdate()) updaters_.push_back(c);
    if ((c->callbacks_ & Component::kHasLateUpdate) && c->WantsUpdate())
        late_updaters_.push_back(c);
    if (c->callbacks_ & Component::kHasFixedUpdate) fixed_updaters_.push_back(c);
    if (c->callbacks_ & Component::kHasOnGUI) gui_components_.push_back(c);
    if (building_ > 0) {
        build_queue_.push_back(c);
        return;
    }
    if (c->object_->activeInHierarchy()) OnComponentActivated(c);
}

void World::OnComponentActivated(Component* c) {
    if (c->destroyed_ || !c->object_->activeInHierarchy()) return;
    if (building_ > 0 && !c->awoken_) return;  // waits for the end of the build
    if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
        if (c->destroyed_ || !c->object_->activeInHierarchy()) return;
    }
    if (c->enabled_ && !c->enabled_called_) {
        c->enabled_called_ = true;
        c->OnEnable();
        if (!c->started_) pending_start_.push_back(c);
    }
}

void World::OnComponentDeactivated(Component* c) {
    StopCoroutines(c, {}, true);
    if (c->enabled_called_) {
        c->enabled_called_ = false;
        c->OnDisable();
    }
}

uint64_t World::DestructionEpoch() {
    return g_destruction_epoch;
}

void World::MarkDestroyed(GameObject* o) {
    if (o->destroyed_) return;
    ++g_destruction_epoch;
    o->destroyed_ = true;
    o->RefreshActiveInHierarchy();
    destroy_objects_.push_back(o);
}

void World::MarkDestroyed(Component* c) {
    if (c->destroyed_) return;
    destroy_components_.push_back(c);
    // Flag after queueing: until the end of the frame it is skipped by every phase.
    c->destroyed_ = true;
    detail::NoteTreeChange();
}

void World::AddCollider(Collider2D* c) {
    if (std::find(colliders_.begin(), colliders_.end(), c) != colliders_.end()) return;
    colliders_.push_back(c);
    if (c->contact_id == 0) c->contact_id = ++g_collider_seq;
}

void World::RemoveCollider(Collider2D* c) {
    colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), c), colliders_.end());
}

void World::StartCoroutine(Component* owner, Co co, std::string name) {
    if (!co.Valid()) return;
    if (!owner || owner->destroyed_ || !owner->object_->activeInHierarchy()) {
        LogWarning("Sequence '{}' not started: its object '{}' is inactive", name,
                   owner && owner->object_ ? owner->object_->name() : "?");
        return;
    }
    auto run = std::make_unique<Running>();
    run->owner = owner;
    run->watch = owner->Watch();
    run->name = std::move(name);
    run->state = std::make_shared<CoState>();
    run->state->handle = co.Release();
    run->last_frame = Time::FrameCount();
    Running* raw = run.get();
    coroutines_.push_back(std::move(run));
    std::shared_ptr<CoState> keep = raw->state;  // the entry may be stopped from inside
    keep->Resume();
}

void World::StopCoroutines(Component* owner, std::string_view name, bool all) {
    for (auto& r : coroutines_)
        if (r->owner == owner && !r->stopped && (all || r->name == name)) r->stopped = true;
}

int World::CoroutineCount(const Component* owner) const {
    int n = 0;
    for (auto& r : coroutines_)
        if (r->owner == owner && !r->stopped && !r->state->finished) ++n;
    return n;
}

void World::ResumeCoroutines(bool end_of_frame) {
    const size_t count = coroutines_.size();
    const int64_t frame = Time::FrameCount();
    for (size_t i = 0; i < count; ++i) {
        Running* r = coroutines_[i].get();
        if (r->stopped || r->state->finished) continue;
        if (!r->watch.Alive()) {
            r->stopped = true;
            continue;
        }
        const auto& p = r->state->handle.promise();
        bool is_eof = p.wait == WaitKind::EndOfFrame;
        if (end_of_frame != is_eof) continue;
        if (!end_of_frame && r->last_frame >= frame)
            continue;  // waits begun this frame resume next frame
        if (!r->state->Ready()) continue;
        r->last_frame = frame;
        std::shared_ptr<CoState> keep = r->state;
        keep->Resume();
    }
    std::erase_if(coroutines_, [](const std::unique_ptr<Running>& r) {
        return r->stopped || r->state->finished;
    });
}

void World::RequestSceneLoad(std::shared_ptr<SceneLoad> load, std::function<void()> builder) {
    pending_load_ = std::move(load);
    pending_builder_ = std::move(builder);
}

void World::FinishSceneLoad() {
    if (!pending_load_) return;
    auto load = std::move(pending_load_);
    auto builder = std::move(pending_builder_);
    pending_load_.reset();
    pending_builder_ = nullptr;
    // Everything but the persistent objects goes, then the new scene is built.
    for (auto& ch : scene_root_->children_) MarkDestroyed(ch.get());
    DestroyPending();
    SceneManager::RunUnloadHooks();
    current_scene_ = load->name;
    BeginBuild();
    if (builder) builder();
    EndBuild();
    load->isDone = true;
    Trace::Emit("scene", {{"name", current_scene_}});
}

void World::RunStarts() {
    for (size_t i = 0; i < pending_start_.size(); ++i) {
        Component* c = pending_start_[i];
        if (c->destroyed_ || c->started_) continue;
        if (!c->IsActiveAndEnabled()) continue;
        c->started_ = true;
        c->Start();
    }
    std::erase_if(pending_start_, [](Component* c) { return c->started_ || c->destroyed_; });
}

void World::RunFixedSteps() {
    fixed_accumulator_ += Time::DeltaTime();
    const double step = Time::FixedDeltaTime();
    int steps = 0;
    while (fixed_accumulator_ + 1e-7 >= step && steps < 16) {
        fixed_accumulator_ -= step;
        ++steps;
        Time::SetInFixedStep(true);
        const size_t count = fixed_updaters_.size();
        for (size_t i = 0; i < count; ++i)
            if (Component* c = fixed_updaters_[i]; Runs(c)) c->FixedUpdate();
        ComputeContacts();
        Time::SetInFixedStep(false);
    }
    if (steps == 16) fixed_accumulator_ = 0;
}

namespace {
void SendContact(Collider2D* self, Collider2D* other, ContactPhase phase) {
    GameObject* o = self->gameObject();
    if (!o || o->Destroyed()) return;
    auto& comps = o->components();
    for (size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i].get();
        if (c->Destroyed()) continue;
        switch (phase) {
            case ContactPhase::Begin:
                c->OnTriggerEnter2D(*other);
                break;
            case ContactPhase::Stay:
                c->OnTriggerStay2D(*other);
                break;
            case ContactPhase::End:
                c->OnTriggerExit2D(*other);
                break;
        }
    }
}
}  // namespace

void World::ComputeContacts() {
    // Bodies and bounds once per step, not once per pair: nothing moves while pairs are tested.
    shapes_.clear();
    for (Collider2D* c : colliders_)
        shapes_.push_back({c, c->WorldBounds(), c->contact_id, c->UnderBody()});
    next_contacts_.clear();
    for (const Shape& a : shapes_) {
        if (!a.body) continue;
        for (const Shape& b : shapes_) {
            if (&a == &b) continue;
            if (b.body && b.id < a.id) continue;  // two bodies: count the pair once
            if (!a.collider->Meets(*b.collider) || !a.bounds.Overlaps(b.bounds)) continue;
            const bool a_first = a.id < b.id;
            Contact ct{std::min(a.id, b.id),
                       std::max(a.id, b.id),
                       a_first ? a.collider : b.collider,
                       a_first ? b.collider : a.collider,
                       {},
                       {}};
            ct.a_watch = ct.a->Watch();
            ct.b_watch = ct.b->Watch();
            next_contacts_.push_back(std::move(ct));
        }
    }
    std::sort(next_contacts_.begin(), next_contacts_.end());
    next_contacts_.erase(
        std::unique(next_contacts_.begin(), next_contacts_.end(),
                    [](const Contact& x, const Contact& y) { return x.SamePair(y); }),
        next_contacts_.end());
    // Merge old and new sets: begin, stay, end — dispatched after the whole set is known.
    std::swap(contacts_, next_contacts_);
    auto& old_set = next_contacts_;
    size_t i = 0, j = 0;
    // Pointing into the two sets, which stay as they are until the next step: copying the
    // contacts would copy their watches too.
    struct Event {
        const Contact* c;
        ContactPhase phase;
    };
    static std::vector<Event> events = [] {
        std::vector<Event> v;
        v.reserve(128);
        return v;
    }();
    events.clear();
    while (i < old_set.size() || j < contacts_.size()) {
        if (j >= contacts_.size() || (i < old_set.size() && old_set[i] < contacts_[j])) {
            events.push_back({&old_set[i++], ContactPhase::End});
        } else if (i >= old_set.size() || contacts_[j] < old_set[i]) {
            events.push_back({&contacts_[j++], ContactPhase::Begin});
        } else {
            events.push_back({&contacts_[j++], ContactPhase::Stay});
            ++i;
        }
    }
    for (const Event& e : events) {
        const Contact& c = *e.c;
        if (!c.a_watch.Alive() || !c.b_watch.Alive()) continue;
        SendContact(c.a, c.b, e.phase);
        if (c.a_watch.Alive() && c.b_watch.Alive()) SendContact(c.b, c.a, e.phase);
    }
}

void World::AddHook(FrameHook hook) {
    auto it = std::upper_bound(hooks_.begin(), hooks_.end(), hook.order,
                               [](int order, const FrameHook& h) { return order < h.order; });
    hooks_.insert(it, std::move(hook));
}

void World::Draw() {
    const bool drawing = renderer_ && renderer_->WantsFrame();
    if (drawing) {
        renderer_->BeginFrame(clear_color_);
        for (size_t i = 0; i < hooks_.size(); ++i)
            if (hooks_[i].draw && hooks_[i].owner.Alive()) hooks_[i].draw(*renderer_);
    }
    // The debug overlay: after the scene is drawn, over it. Its lines are collected on
    // frames nobody sees too, so headless runs and tests can read them.
    if (!gui_components_.empty() || !DebugOverlay::Lines().empty()) {
        DebugOverlay::BeginFrame();
        const size_t count = gui_components_.size();
        for (size_t i = 0; i < count; ++i)
            if (Component* c = gui_components_[i]; ActiveAndEnabled(c)) c->OnGUI();
        if (drawing) DebugOverlay::Paint(*renderer_);
    }
    if (drawing) renderer_->EndFrame();
}

void World::TeardownDisable(Component* c) {
    if (c->torn_down_ || !c->enabled_called_) return;
    c->enabled_called_ = false;
    c->OnDisable();
}

void World::TeardownFinish(Component* c) {
    if (c->torn_down_) return;
    c->torn_down_ = true;
    StopCoroutines(c, {}, true);
    c->OnDestroy();
    c->destroyed_ = true;
    detail::NoteTreeChange();
    c->lifetime_.Kill();
}

void World::TeardownTree(GameObject* g) {
    // The whole subtree is disabled before anything in it is destroyed; children go first.
    // The callbacks may reshape the tree meanwhile: a dying object stays where it is (SetParent
    // refuses it), but a live child may be taken out and a live object brought in. So the
    // children are walked until a pass finds none left untorn, once more after OnDestroy, and
    // everything still here when the memory goes has been torn down.
    g->destroyed_ = true;
    g->active_in_hierarchy_ = false;
    for (size_t i = 0; i < g->components_.size(); ++i) TeardownDisable(g->components_[i].get());
    for (int phase = 0; phase < 2; ++phase) {
        if (phase == 1)
            for (size_t i = 0; i < g->components_.size(); ++i)
                TeardownFinish(g->components_[i].get());
        for (bool again = true; again;) {
            again = false;
            for (size_t i = 0; i < g->children_.size(); ++i) {
                GameObject* child = g->children_[i].get();
                if (!child->lifetime_.Alive()) continue;  // torn down already
                TeardownTree(child);
                again = true;
            }
        }
    }
    g->lifetime_.Kill();
}

void World::DestroyPending() {
    // Components removed on their own first, then whole objects with their subtrees. Every
    // step runs once per component, however often it was marked; memory goes only once a
    // pass has run every callback, so no callback meets a freed object.
    while (!destroy_components_.empty() || !destroy_objects_.empty()) {
        auto comps = std::move(destroy_components_);
        destroy_components_.clear();
        auto objs = std::move(destroy_objects_);
        destroy_objects_.clear();
        for (Component* c : comps) {
            TeardownDisable(c);
            TeardownFinish(c);
        }
        for (GameObject* o : objs) {
            TeardownTree(o);
            ++g_destruction_epoch;
        }
        // Marked again meanwhile, or parts of a subtree already gone: nothing left to do.
        std::erase_if(destroy_components_, [](Component* c) { return c->torn_down_; });
        std::erase_if(destroy_objects_, [](GameObject* o) { return !o->lifetime_.Alive(); });
        const auto gone = [](Component* c) { return c->torn_down_; };
        for (auto* list : {&components_, &updaters_, &late_updaters_, &fixed_updaters_,
                           &gui_components_, &pending_start_, &build_queue_})
            std::erase_if(*list, gone);
        std::erase_if(hooks_, [](const FrameHook& h) { return !h.owner.Alive(); });

        std::vector<std::unique_ptr<Component>> dead_components;
        for (Component* c : comps) {
            GameObject* owner = c->object_;
            if (!owner->lifetime_.Alive()) continue;  // goes with its object
            auto& owned = owner->components_;
            auto it = std::find_if(owned.begin(), owned.end(),
                                   [c](const auto& p) { return p.get() == c; });
            if (it == owned.end()) continue;
            dead_components.push_back(std::move(*it));
            owned.erase(it);
        }
        std::vector<std::unique_ptr<GameObject>> dead_objects;
        for (GameObject* o : objs) {
            if (!o->parent_) continue;
            auto& sib = o->parent_->children_;
            auto it =
                std::find_if(sib.begin(), sib.end(), [o](const auto& p) { return p.get() == o; });
            if (it == sib.end()) continue;
            dead_objects.push_back(std::move(*it));
            sib.erase(it);
        }
    }
    std::erase_if(coroutines_, [](const std::unique_ptr<Running>& r) {
        return r->stopped || r->state->finished;
    });
}

void World::BroadcastApplicationPause(bool paused) {
    const size_t count = components_.size();
    for (size_t i = 0; i < count; ++i)
        if (Component* c = components_[i]; ActiveAndEnabled(c)) c->OnApplicationPause(paused);
}

void World::BroadcastApplicationQuit() {
    const size_t count = components_.size();
    for (size_t i = 0; i < count; ++i)
        if (Component* c = components_[i]; ActiveAndEnabled(c)) c->OnApplicationQuit();
}

void World::Tick(float unscaled_dt) {
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    Time::BeginFrame(unscaled_dt);
    FinishSceneLoad();
    Input::BeginFrame();
    if (driver_) driver_();
    RunStarts();
    RunFixedSteps();
    for (size_t i = 0; i < hooks_.size(); ++i)
        if (hooks_[i].dispatch_input && hooks_[i].owner.Alive()) hooks_[i].dispatch_input();
    const size_t count = updaters_.size();
    for (size_t i = 0; i < count; ++i)
        if (Component* c = updaters_[i]; Runs(c)) c->Update();
    ResumeCoroutines(false);
    const size_t count2 = late_updaters_.size();
    for (size_t i = 0; i < count2; ++i)
        if (Component* c = late_updaters_[i]; Runs(c)) c->LateUpdate();
    auto t1 = clock::now();
    Draw();
    auto t2 = clock::now();
    ResumeCoroutines(true);
    DestroyPending();
    auto t3 = clock::now();
    cost_.update_ms = std::chrono::duration<double, std::milli>((t1 - t0) + (t3 - t2)).count();
    cost_.draw_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
}

}  // namespace engine
