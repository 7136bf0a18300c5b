/*
 * Builds small object trees, runs a chosen number of frames and checks which callbacks ran, in
 * which order, and what state the tree is left in. Components defined here write their callbacks
 * into a shared log, a counter or a list owned by the test, and the test compares that with the
 * expected sequence. The log is cleared after the setup steps, so a comparison covers just the
 * part under test. The cases go from activation and look-up through destruction, coroutines, time
 * and trigger contacts to scene loading and transforms.
 */
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/object.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "engine_fixture.h"

namespace {

// Global, so that entries outlive the components that wrote them: OnDestroy can still be checked
// after its component is gone.
std::vector<std::string> g_log;

// Logs each callback as "id.Callback", so one log shows the order across several objects. Two
// recorders with the same id cannot be told apart in it.
class Recorder : public engine::Component {
public:
    std::string id;
    explicit Recorder(std::string i = "r") : id(std::move(i)) {}
    void Awake() override { g_log.push_back(id + ".Awake"); }
    void OnEnable() override { g_log.push_back(id + ".OnEnable"); }
    void Start() override { g_log.push_back(id + ".Start"); }
    void Update() override { g_log.push_back(id + ".Update"); }
    void LateUpdate() override { g_log.push_back(id + ".LateUpdate"); }
    void FixedUpdate() override { g_log.push_back(id + ".FixedUpdate"); }
    void OnDisable() override { g_log.push_back(id + ".OnDisable"); }
    void OnDestroy() override { g_log.push_back(id + ".OnDestroy"); }
};

class WorldTest : public EngineTest {
protected:
    // Clears the log after the base setup, so a test starts empty whatever the test before it left
    // behind.
    void SetUp() override {
        EngineTest::SetUp();
        g_log.clear();
    }
};

TEST_F(WorldTest, CallbackOrderOverTheFirstFrames) {
    auto* o = engine::GameObject::Create("A");
    o->AddComponent<Recorder>("a");
    // Awake and OnEnable run inside AddComponent when the object is active; Start waits for the
    // next frame.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    g_log.clear();
    Frames(1, 0.02f);  // exactly one fixed step
    // Start comes before even the first FixedUpdate, so a fixed step can rely on what Start has
    // set up.
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

TEST_F(WorldTest, InactiveObjectAwakesOnFirstActivation) {
    auto* o = engine::GameObject::Create("A");
    o->SetActive(false);
    o->AddComponent<Recorder>("a");
    // A component added to an inactive object gets no callback, however many frames pass. Awake is
    // put off to the first activation, not skipped.
    EXPECT_TRUE(g_log.empty());
    Frames(2);
    EXPECT_TRUE(g_log.empty());
    o->SetActive(true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    g_log.clear();
    o->SetActive(false);
    o->SetActive(true);
    // Awake does not come back on the second activation; only the OnDisable and OnEnable pair
    // repeats.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.OnDisable", "a.OnEnable"}));
}

TEST_F(WorldTest, ParentDeactivationReachesChildren) {
    auto* p = engine::GameObject::Create("P");
    auto* c = engine::GameObject::Create("C", p);
    c->AddComponent<Recorder>("c");
    g_log.clear();
    p->SetActive(false);
    // activeSelf is the object's own switch and stays on; activeInHierarchy also needs the parents
    // to be on, and the callbacks follow it.
    EXPECT_FALSE(c->activeInHierarchy());
    EXPECT_TRUE(c->activeSelf());
    EXPECT_EQ(g_log, (std::vector<std::string>{"c.OnDisable"}));
}

TEST_F(WorldTest, ActiveInHierarchyFollowsEveryChange) {
    auto* a = engine::GameObject::Create("A");
    auto* b = engine::GameObject::Create("B", a);
    auto* c = engine::GameObject::Create("C", b);
    auto* other = engine::GameObject::Create("Other");
    other->SetActive(false);
    struct Step {
        const char* what;
        std::function<void()> change;
        bool b_active, c_active;
    };
    // The steps build on one another, so their order matters: "child on" needs the parent and
    // grandparent switched back on by the step before it.
    const Step steps[] = {
        {"grandparent off", [&] { a->SetActive(false); }, false, false},
        {"child off under an inactive parent", [&] { c->SetActive(false); }, false, false},
        {"grandparent on, child still off", [&] { a->SetActive(true); }, true, false},
        {"child on", [&] { c->SetActive(true); }, true, true},
        {"moved under an inactive parent", [&] { b->SetParent(other); }, false, false},
        {"created under an inactive parent", [&] { c = engine::GameObject::Create("C2", b); },
         false, false},
        {"moved back", [&] { b->SetParent(a); }, true, true},
        {"parent marked for destruction", [&] { engine::GameObject::Destroy(a); }, false, false},
    };
    // b and c are read afresh after each change, since the creating step points c at the new C2.
    // No frame runs in between: the state must be right at once, also after Destroy, which only
    // marks the object.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(b->activeInHierarchy(), step.b_active);
        EXPECT_EQ(c->activeInHierarchy(), step.c_active);
    }
}

TEST_F(WorldTest, CallbacksSeeTheNewStateOfTheWholeSubtree) {
    // A child's OnDisable looking at a sibling must already see it inactive.
    struct Peek : engine::Component {
        engine::GameObject* sibling = nullptr;
        // -1 means OnDisable never ran, so the final check for 0 cannot pass by default.
        int seen_active = -1;
        void OnDisable() override { seen_active = sibling->activeInHierarchy(); }
    };
    auto* p = engine::GameObject::Create("P");
    auto* first = engine::GameObject::Create("First", p);
    auto* second = engine::GameObject::Create("Second", p);
    auto* peek = first->AddComponent<Peek>();
    peek->sibling = second;
    // First is told before or after Second, but the flags of both must be down before either
    // callback runs. Updating and notifying object by object would let First still see its sibling
    // active.
    p->SetActive(false);
    EXPECT_EQ(peek->seen_active, 0);
}

struct Shape : engine::Component {};
struct Round : Shape {};
// Not a Component, so a look-up for it has to go across from the component type. Within Ball it
// sits behind the Round part at another address, and reading mark through the result shows that
// the pointer was adjusted.
struct Tagged {
    virtual ~Tagged() = default;
    int mark = 7;
};
struct Ball : Round, Tagged {};
struct Plain : engine::Component {};

TEST_F(WorldTest, LookUpsByTypeFindBasesExactTypesAndInterfaces) {
    auto* o = engine::GameObject::Create("O");
    auto* plain = o->AddComponent<Plain>();
    auto* ball = o->AddComponent<Ball>();
    for (int pass = 0; pass < 2; ++pass) {  // the second pass answers from what it remembered
        SCOPED_TRACE(pass);
        EXPECT_EQ(o->GetComponent<Plain>(), plain);
        EXPECT_EQ(o->GetComponent<Ball>(), ball);
        EXPECT_EQ(o->GetComponent<Round>(), static_cast<Round*>(ball));
        EXPECT_EQ(o->GetComponent<Shape>(), static_cast<Shape*>(ball));
        Tagged* tagged = o->GetComponent<Tagged>();
        ASSERT_EQ(tagged, static_cast<Tagged*>(ball));
        EXPECT_EQ(tagged->mark, 7);
        // A type the object does not have is asked for twice as well, so a remembered "not found"
        // is covered too.
        EXPECT_EQ(o->GetComponent<engine::Collider2D>(), nullptr);
    }
    // The look-ups above have already found ball as a Shape, so a remembered answer must not bring
    // it back once it is marked.
    o->DestroyComponent(ball);
    EXPECT_EQ(o->GetComponent<Shape>(), nullptr);  // marked components are not found
}

TEST_F(WorldTest, DestructionIsDeferredToTheEndOfTheFrame) {
    auto* o = engine::GameObject::Create("A");
    auto* r = o->AddComponent<Recorder>("a");
    // The watch can still be asked after the component is freed; r itself would be dangling by
    // then.
    auto watch = r->Watch();
    Frames(1);
    g_log.clear();
    engine::GameObject::Destroy(o);
    EXPECT_TRUE(watch.Alive());  // still there until the frame ends
    // Find already passes over a marked object, even though its component is still alive.
    EXPECT_EQ(engine::GameObject::Find("A"), nullptr);
    Frames(1);
    EXPECT_FALSE(watch.Alive());
    // No Update or LateUpdate shows up for the last frame: once marked, the object gets only its
    // closing callbacks.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.OnDisable", "a.OnDestroy"}));
}

// Teardown in odd orders: every component is destroyed exactly once and nothing touches
// freed memory (ASan checks the latter).
struct TeardownCase {
    const char* name;
    // A plain function pointer, so the lambdas can capture nothing and get both objects as
    // arguments.
    void (*destroy)(engine::GameObject* parent, engine::GameObject* child);
};
class TeardownOrderTest : public WorldTest, public ::testing::WithParamInterface<TeardownCase> {};

TEST_P(TeardownOrderTest, RunsOncePerComponentWhateverTheOrder) {
    auto* p = engine::GameObject::Create("P");
    p->AddComponent<Recorder>("p");
    auto* c = engine::GameObject::Create("C", p);
    c->AddComponent<Recorder>("c");
    Frames(1);
    g_log.clear();
    // The second call in each case still has valid pointers, because memory is released only when
    // the frame ends. In ParentThenChild the child is already doomed through its parent when it is
    // destroyed itself.
    GetParam().destroy(p, c);
    Frames(1);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "p.OnDestroy"), 1);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "c.OnDestroy"), 1);
    // The tree must be empty too: a child destroyed on its own may not stay listed anywhere under
    // the scene root.
    EXPECT_EQ(world().SceneRoot().ChildCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, TeardownOrderTest,
    ::testing::Values(TeardownCase{"ChildThenParent",
                                   [](engine::GameObject* p, engine::GameObject* c) {
                                       engine::GameObject::Destroy(c);
                                       engine::GameObject::Destroy(p);
                                   }},
                      TeardownCase{"ParentThenChild",
                                   [](engine::GameObject* p, engine::GameObject* c) {
                                       engine::GameObject::Destroy(p);
                                       engine::GameObject::Destroy(c);
                                   }},
                      TeardownCase{"AComponentTwiceThenItsObject",
                                   [](engine::GameObject* p, engine::GameObject* c) {
                                       auto* r = c->GetComponent<Recorder>();
                                       c->DestroyComponent(r);
                                       // The second call meets a component that is already marked
                                       // and must not queue it again, or OnDestroy would run
                                       // twice.
                                       c->DestroyComponent(r);
                                       engine::GameObject::Destroy(p);
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldTest, OnDestroyMayDestroyAndAddOnItsDyingObject) {
    // Killer is added before its victim, so its OnDestroy runs first. At that point it destroys a
    // component that is going anyway and adds one to the list being torn down, which must upset
    // neither the walk nor the count of callbacks.
    struct Killer : engine::Component {
        engine::Component* victim = nullptr;
        void OnDestroy() override {
            g_log.push_back("killer.OnDestroy");
            gameObject()->DestroyComponent(victim);
            gameObject()->AddComponent<Recorder>("late");
        }
    };
    auto* o = engine::GameObject::Create("O");
    auto* killer = o->AddComponent<Killer>();
    killer->victim = o->AddComponent<Recorder>("victim");
    Frames(1);
    g_log.clear();
    engine::GameObject::Destroy(o);
    // One frame is enough for the teardown; the second would bring out a callback that runs again
    // or comes late.
    Frames(2);
    // The late one was never active, but like every component of the object it is told.
    EXPECT_EQ(g_log, (std::vector<std::string>{"victim.OnDisable", "killer.OnDestroy",
                                               "victim.OnDestroy", "late.OnDestroy"}));
}

// Callbacks that reshape the tree while it is torn down: moving objects out of it, into it
// or under a part already gone. Every object either goes exactly once or lives on whole,
// and nothing stays in a loop after its memory went (ASan checks the latter).
std::map<std::string, engine::GameObject*> g_objects;
// The map holds raw pointers and is not told when an object goes, so the final checks look up only
// survivors. A name that was never made throws.
engine::GameObject* Obj(const std::string& name) {
    return g_objects.at(name);
}
// Runs a given function once, from OnDisable or OnDestroy as in_destroy says. This puts the change
// to the tree in the middle of the teardown walk.
struct Reshaper : engine::Component {
    bool in_destroy = false;
    void (*reshape)(engine::GameObject* self) = nullptr;
    void OnDisable() override {
        if (!in_destroy) Run();
    }
    void OnDestroy() override {
        if (in_destroy) Run();
    }
    void Run() {
        // The pointer is emptied before the call: the function may move objects and so set off
        // further callbacks on this same component, which must not start it again.
        if (auto* r = std::exchange(reshape, nullptr)) r(gameObject());
    }
};
struct ReshapeCase {
    const char* name;
    const char* reshaper;  // the object whose callback reshapes the tree
    bool in_destroy;       // in OnDestroy, else in OnDisable
    void (*reshape)(engine::GameObject* self);
    std::vector<std::string> survivors;  // of A, B, C and X
};
class TeardownReshapeTest : public WorldTest, public ::testing::WithParamInterface<ReshapeCase> {};

TEST_P(TeardownReshapeTest, EveryObjectGoesOnceOrLivesOnWhole) {
    const ReshapeCase& c = GetParam();
    g_objects.clear();
    // Objects keep the capital name as their key in g_objects, while their recorder logs in lower
    // case: "A" writes "a.FixedUpdate". The checks below convert names the same way.
    auto make = [](const std::string& name, engine::GameObject* parent) {
        engine::GameObject* o = engine::GameObject::Create(name, parent);
        std::string id = name;
        std::transform(id.begin(), id.end(), id.begin(), ::tolower);
        o->AddComponent<Recorder>(id);  // steps in fixed time: caught if left behind
        g_objects[name] = o;
        return o;
    };
    engine::GameObject* p = make("P", nullptr);
    for (const char* name : {"A", "B", "C"}) make(name, p);
    // The inner call runs first, so X starts out as a live child of Elsewhere, outside the tree
    // that is destroyed.
    make("X", make("Elsewhere", nullptr));
    auto* r = Obj(c.reshaper)->AddComponent<Reshaper>();
    r->in_destroy = c.in_destroy;
    r->reshape = c.reshape;
    // Gets the first frame with its Start calls over before the log is cleared, so the counts
    // below begin with the teardown.
    Frames(1, 0.02f);
    g_log.clear();

    engine::GameObject::Destroy(p);
    Frames(1, 0.005f);  // too short for a fixed step: only survivors step from here on
    Frames(3, 0.02f);
    for (const char* name : {"A", "B", "C", "X"}) {
        std::string id(1, static_cast<char>(::tolower(name[0])));
        const bool lives =
            std::find(c.survivors.begin(), c.survivors.end(), name) != c.survivors.end();
        // A survivor logs no OnDestroy and exactly three fixed steps: 0.005 s plus three frames of
        // 0.02 s make 0.065 s, which holds three steps of 0.02 s. A destroyed object logs one
        // OnDestroy and no step, so one still registered in a loop is noticed.
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), id + ".OnDestroy"), lives ? 0 : 1) << name;
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), id + ".FixedUpdate"), lives ? 3 : 0)
            << name;
        if (lives) {
            // In these cases a survivor ends up under Elsewhere, whether it was moved there or,
            // like X, never left.
            EXPECT_EQ(Obj(name)->parent(), Obj("Elsewhere")) << name;
        }
    }
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "p.OnDestroy"), 1);
    // Only the last case creates "late"; its object joins a part that is already gone, so it must
    // not wake.
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "late.Awake"), 0);
    EXPECT_EQ(world().SceneRoot().ChildCount(), 1u);  // Elsewhere
}

// A, B and C are made in that order. A's OnDisable therefore runs while B can still be saved, and
// by C's OnDestroy A is already gone. The cases use these two moments to move objects out of, into
// and below the dying tree.
INSTANTIATE_TEST_SUITE_P(
    Reshapes, TeardownReshapeTest,
    ::testing::Values(
        // A dying object stays where it is: it goes with its tree.
        ReshapeCase{"ADyingObjectMovingItselfOutStays",
                    "A",
                    false,
                    [](engine::GameObject* self) { self->SetParent(Obj("Elsewhere")); },
                    {"X"}},
        // One not reached yet is still alive: taken out, it lives on.
        ReshapeCase{"ASiblingTakenOutFirstLivesOn",
                    "A",
                    false,
                    [](engine::GameObject*) { Obj("B")->SetParent(Obj("Elsewhere")); },
                    {"B", "X"}},
        ReshapeCase{"ALiveObjectPulledInGoesWithTheTree",
                    "P",
                    true,
                    [](engine::GameObject* self) { Obj("X")->SetParent(self); },
                    {}},
        ReshapeCase{"APartAlreadyGoneTakesNoChild",
                    "C",
                    true,
                    [](engine::GameObject*) { Obj("X")->SetParent(Obj("A")); },
                    {"X"}},
        ReshapeCase{
            "AnObjectMadeUnderAPartAlreadyGoneNeverLives",
            "C",
            true,
            [](engine::GameObject*) {
                // Create has to return a usable object even under a dead parent, since the
                // component is added straight through its result.
                engine::GameObject::Create("Late", Obj("A"))->AddComponent<Recorder>("late");
            },
            {"X"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldTest, LoopsCallOnlyTheCallbacksAClassHasAndWants) {
    struct Ticker : engine::Component {
        int updates = 0, late = 0, fixed = 0;
        void Update() override { ++updates; }
        void LateUpdate() override { ++late; }
        void FixedUpdate() override { ++fixed; }
    };
    // Inherits Update and LateUpdate it has no use for; still steps in fixed time.
    struct Quiet : Ticker {
        // Returning false takes the class out of the Update and LateUpdate loops together;
        // FixedUpdate is not affected.
        bool WantsUpdate() const override { return false; }
    };
    auto* o = engine::GameObject::Create("O");
    auto* ticker = o->AddComponent<Ticker>();
    auto* quiet = o->AddComponent<Quiet>();
    Frames(3, 0.02f);
    EXPECT_EQ(ticker->updates, 3);
    EXPECT_EQ(ticker->late, 3);
    EXPECT_EQ(quiet->updates, 0);
    EXPECT_EQ(quiet->late, 0);
    EXPECT_EQ(quiet->fixed, 3);
    // The mask covers only the three per-frame loops: Recorder also overrides Awake, Start and
    // others, and these add no bit.
    EXPECT_EQ(engine::Component::OverriddenCallbacks<Recorder>(),
              engine::Component::kHasUpdate | engine::Component::kHasLateUpdate |
                  engine::Component::kHasFixedUpdate);
    EXPECT_EQ(engine::Component::OverriddenCallbacks<engine::TriggerBody>(), 0);
}

// steps counts how far the coroutines have come, so a test can tell which wait one is standing at.
// Run passes four marks: 1 at once, 2 after a frame, 3 after scaled seconds and 4 after real
// seconds.
class Seq : public engine::Component {
public:
    int steps = 0;
    engine::Co Run() {
        ++steps;
        co_await engine::NextFrame();
        ++steps;
        co_await engine::WaitSeconds(0.5);
        ++steps;
        co_await engine::WaitRealSeconds(0.5);
        ++steps;
    }
    engine::Co Child() {
        co_await engine::WaitSeconds(0.1);
        ++steps;
    }
    engine::Co Parent() {
        co_await Child();
        // Adds ten where Child adds one, so the total shows which parts have run: 1 is the child
        // alone, 11 is both.
        steps += 10;
    }
};

TEST_F(WorldTest, SequencesWaitFramesAndSeconds) {
    auto* s = engine::GameObject::Create("S")->AddComponent<Seq>();
    s->StartCoroutine(s->Run(), "Run");
    EXPECT_EQ(s->steps, 1);  // runs at once to its first wait
    Frames(1);
    EXPECT_EQ(s->steps, 2);
    Frames(29);  // 0.483 s
    EXPECT_EQ(s->steps, 2);
    // The wait began at step 2, so 29 + 2 = 31 frames of 1/60 s make about 0.517 s, just past the
    // 0.5 s asked for.
    Frames(2);
    EXPECT_EQ(s->steps, 3);
    engine::Time::SetTimeScale(0);  // real seconds run on while paused
    // Again about 0.517 s, now on the real clock. With the time scale at 0 a scaled wait would
    // never end here.
    Frames(31);
    EXPECT_EQ(s->steps, 4);
    EXPECT_EQ(s->RunningCoroutines(), 0);
}

TEST_F(WorldTest, NestedSequenceRunsToItsEndFirst) {
    auto* s = engine::GameObject::Create("S")->AddComponent<Seq>();
    s->StartCoroutine(s->Parent());
    // Three frames are 0.05 s, short of the child's 0.1 s. After five more it is about 0.133 s,
    // and the parent goes on within the same stretch, with no wait of its own.
    Frames(3);
    EXPECT_EQ(s->steps, 0);
    Frames(5);
    EXPECT_EQ(s->steps, 11);
}

TEST_F(WorldTest, SequencesStopWithTheirObjectAndByName) {
    auto* o = engine::GameObject::Create("S");
    auto* s = o->AddComponent<Seq>();
    s->StartCoroutine(s->Run(), "Run");
    // Switching the object off ends the coroutine for good. Switching it on again does not resume
    // it, so steps stays at 1 through 120 frames, or 2 s, well beyond the waits in Run.
    o->SetActive(false);
    o->SetActive(true);
    Frames(120);
    EXPECT_EQ(s->steps, 1);

    s->StartCoroutine(s->Run(), "Run");
    s->StopCoroutine("Other");
    Frames(1);
    // The new run adds 1 at its start and 1 after the frame, so 1 becomes 3. Stopping "Other"
    // matched nothing and left it running.
    EXPECT_EQ(s->steps, 3);
    s->StopCoroutine("Run");
    Frames(120);
    EXPECT_EQ(s->steps, 3);

    s->StartCoroutine(s->Run(), "Run");
    engine::GameObject::Destroy(o);
    Frames(120);  // destroyed owner: never resumed (ASan catches a dangling resume)
}

TEST_F(WorldTest, TimeScaleZeroStopsFixedStepsAndScaledTime) {
    struct Counter : engine::Component {
        int fixed = 0;
        void FixedUpdate() override { ++fixed; }
    };
    auto* c = engine::GameObject::Create("C")->AddComponent<Counter>();
    Frames(60);
    // Sixty frames of 1/60 s are one second, or 50 steps of 0.02 s. The margin of one allows for
    // rounding when the frame times are added up.
    EXPECT_NEAR(c->fixed, 50, 1);
    engine::Time::SetTimeScale(0);
    double scaled = engine::Time::TimeSinceStart(),
           unscaled = engine::Time::UnscaledTimeSinceStart();
    Frames(60);
    // Still about 50: the paused second added no steps, while the unscaled clock below moved on by
    // 1.0.
    EXPECT_NEAR(c->fixed, 50, 1);
    EXPECT_DOUBLE_EQ(engine::Time::TimeSinceStart(), scaled);
    EXPECT_NEAR(engine::Time::UnscaledTimeSinceStart() - unscaled, 1.0, 1e-4);
    EXPECT_EQ(engine::Time::DeltaTime(), 0.0f);
}

TEST_F(WorldTest, FixedStepsDoNotDependOnTheFrameRate) {
    struct Counter : engine::Component {
        int fixed = 0;
        void FixedUpdate() override { ++fixed; }
    };
    auto* c = engine::GameObject::Create("C")->AddComponent<Counter>();
    Frames(40, 1.0f / 40);  // one second at 40 fps
    // Taken out before Reset, which drops the world and with it the object c points to; c is then
    // set anew.
    int at40 = c->fixed;
    engine::World::Reset();
    c = engine::GameObject::Create("C")->AddComponent<Counter>();
    Frames(144, 1.0f / 144);
    // At 40 fps a frame lasts 0.025 s, or 1.25 steps, so some frames run two. At 144 fps a step
    // spans 2.88 frames and many frames run none. Both must come to about 50 a second.
    EXPECT_EQ(at40, 50);
    EXPECT_NEAR(c->fixed, 50, 1);
}

// Writes each contact event with the other object's name to a list owned by the test. out is used
// unchecked, so it must be set before the first fixed step that finds a contact.
class Toucher : public engine::Component {
public:
    std::vector<std::string>* out = nullptr;
    void OnTriggerEnter2D(engine::Collider2D& o) override {
        out->push_back("begin " + o.gameObject()->name());
    }
    void OnTriggerStay2D(engine::Collider2D& o) override {
        out->push_back("stay " + o.gameObject()->name());
    }
    void OnTriggerExit2D(engine::Collider2D& o) override {
        out->push_back("end " + o.gameObject()->name());
    }
};

TEST_F(WorldTest, ContactsBeginStayAndEnd) {
    std::vector<std::string> events;
    auto* flyer = engine::GameObject::Create("Flyer");
    flyer->AddComponent<engine::TriggerBody>();
    flyer->AddComponent<engine::BoxCollider2D>()->size = {10, 10};
    flyer->AddComponent<Toucher>()->out = &events;
    auto* wall = engine::GameObject::Create("Wall");
    wall->SetLocalPosition({100, 0, 0});
    wall->AddComponent<engine::BoxCollider2D>()->size = {10, 10};
    std::vector<std::string> rock_events;  // two plain colliders never touch
    for (const char* name : {"Rock", "Rock2"}) {
        auto* rock = engine::GameObject::Create(name);
        // Both rocks lie in the same place and overlap fully; it is the lack of a TriggerBody on
        // either that keeps them silent.
        rock->SetLocalPosition({300, 0, 0});
        rock->AddComponent<engine::BoxCollider2D>()->size = {10, 10};
        rock->AddComponent<Toucher>()->out = &rock_events;
    }

    Frames(1, 0.02f);
    EXPECT_TRUE(events.empty());
    // The sizes are full widths: the flyer now spans 90 to 100 and the wall 95 to 105. At the
    // start it spanned -5 to 5 and was clear of it.
    flyer->SetLocalPosition({95, 0, 0});
    Frames(2, 0.02f);
    // Two fixed steps give one event each: the step that begins a contact does not also report a
    // stay.
    EXPECT_EQ(events, (std::vector<std::string>{"begin Wall", "stay Wall"}));
    events.clear();
    // The two boxes still overlap, so the end comes from the deactivation alone. The wall's name
    // must still be readable in the callback.
    wall->SetActive(false);  // a collider that goes away ends its contact
    Frames(1, 0.02f);
    EXPECT_EQ(events, (std::vector<std::string>{"end Wall"}));
    EXPECT_TRUE(rock_events.empty());
}

TEST_F(WorldTest, ContactsReachBothSides) {
    std::vector<std::string> flyer_events, coin_events;
    auto* flyer = engine::GameObject::Create("Flyer");
    flyer->AddComponent<engine::TriggerBody>();
    flyer->AddComponent<engine::BoxCollider2D>();
    flyer->AddComponent<Toucher>()->out = &flyer_events;
    auto* coin = engine::GameObject::Create("Coin");
    coin->AddComponent<engine::BoxCollider2D>();
    // The coin has no TriggerBody of its own. One body in the pair is enough, and both objects are
    // told.
    coin->AddComponent<Toucher>()->out = &coin_events;
    Frames(1, 0.02f);
    EXPECT_EQ(flyer_events, (std::vector<std::string>{"begin Coin"}));
    EXPECT_EQ(coin_events, (std::vector<std::string>{"begin Flyer"}));
}

// A pair touches only if each side's mask includes a layer of the other. The two "LeavesOut" cases
// each break one direction and keep the other, so testing just one side would fail one of them.
// One shared layer is enough for an object on several.
struct FilterCase {
    const char* name;
    uint32_t body_layers, body_mask, other_layers, other_mask;
    bool touches;
};
class CollisionFilterTest : public WorldTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(CollisionFilterTest, DecidesWhichPairsTouch) {
    const FilterCase& c = GetParam();
    std::vector<std::string> events;
    auto* flyer = engine::GameObject::Create("Flyer");
    flyer->AddComponent<engine::TriggerBody>();
    auto* fc = flyer->AddComponent<engine::BoxCollider2D>();
    fc->layers = c.body_layers;
    fc->mask = c.body_mask;
    flyer->AddComponent<Toucher>()->out = &events;
    auto* button = engine::GameObject::Create("Button");
    // Large enough to overlap the flyer in every case, so only the filter decides the result.
    button->AddComponent<engine::BoxCollider2D>()->size = {4000, 4000};
    engine::SetCollisionFilter(button, c.other_layers, c.other_mask);
    Frames(1, 0.02f);
    EXPECT_EQ(events,
              c.touches ? std::vector<std::string>{"begin Button"} : std::vector<std::string>{});
}

// Must lie outside kCollisionDefault, or the cases that leave a layer out would meet after all.
constexpr uint32_t kUiLayer = engine::CollisionBit(5);
INSTANTIATE_TEST_SUITE_P(
    Filters, CollisionFilterTest,
    ::testing::Values(FilterCase{"DefaultsMeet", engine::kCollisionDefault, engine::kCollisionAll,
                                 engine::kCollisionDefault, engine::kCollisionAll, true},
                      FilterCase{"BodyMaskLeavesTheLayerOut", engine::kCollisionDefault,
                                 engine::kCollisionDefault, kUiLayer, engine::kCollisionAll, false},
                      FilterCase{"OtherMaskLeavesTheBodyOut", engine::kCollisionDefault,
                                 engine::kCollisionAll, kUiLayer, kUiLayer, false},
                      FilterCase{"OnTwoLayersOneMet", engine::kCollisionDefault | kUiLayer,
                                 kUiLayer, kUiLayer, engine::kCollisionAll, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The interface is filtered when it is built, but some of its colliders come later (a
// popup's cover, a card made on demand): they take the filter of the subtree they join.
TEST_F(WorldTest, CollidersJoiningAFilteredSubtreeLaterTakeItsFilter) {
    std::vector<std::string> events;
    auto* flyer = engine::GameObject::Create("Flyer");
    flyer->AddComponent<engine::TriggerBody>();
    // Covers the whole area, so each collider made below overlaps the flyer and a missing event
    // can only come from the filter.
    flyer->AddComponent<engine::BoxCollider2D>()->size = {4000, 4000};
    flyer->AddComponent<Toucher>()->out = &events;
    world().BeginBuild();
    auto* ui = engine::GameObject::Create("UI");
    auto* popup = engine::GameObject::Create("Popup", ui);
    engine::GameObject::Create("Button", popup)->AddComponent<engine::BoxCollider2D>();
    // Set on the root of the interface after the button has its collider, so it has to reach down
    // to colliders that already exist.
    engine::SetCollisionFilter(ui, kUiLayer, kUiLayer);
    world().EndBuild();
    Frames(1, 0.02f);
    EXPECT_TRUE(events.empty());

    // Made inside after the build: on a new object deep down, and on one already there.
    engine::GameObject::Create("Blur", popup)->AddComponent<engine::BoxCollider2D>();
    popup->AddComponent<engine::BoxCollider2D>();
    // A control outside the interface: its "begin" proves that the flyer still meets things while
    // the two colliders inside stay silent.
    auto* card = engine::GameObject::Create("Card");
    card->AddComponent<engine::BoxCollider2D>();
    Frames(1, 0.02f);
    EXPECT_EQ(events, (std::vector<std::string>{"begin Card"}));  // outside: it meets
    events.clear();
    // Moved in, it takes the filter; moved out again, the plain one.
    card->SetParent(popup);
    Frames(1, 0.02f);
    EXPECT_EQ(events, (std::vector<std::string>{"end Card"}));
    events.clear();
    card->SetParent(nullptr);
    Frames(1, 0.02f);
    EXPECT_EQ(events, (std::vector<std::string>{"begin Card"}));
    // Clears the card away and drops its "end Card", so the lists below hold only events of the
    // objects made next.
    engine::GameObject::Destroy(card);
    Frames(1, 0.02f);
    events.clear();

    // The nearest filtered parent decides; filtering the whole again makes it one part.
    auto* course = engine::GameObject::Create("Course", ui);
    // The course sits inside the filtered interface but has its own filter, so Coin meets the
    // flyer while Rock, directly under ui, does not.
    engine::SetCollisionFilter(course, engine::kCollisionDefault, engine::kCollisionAll);
    engine::GameObject::Create("Coin", course)->AddComponent<engine::BoxCollider2D>();
    engine::GameObject::Create("Rock", ui)->AddComponent<engine::BoxCollider2D>();
    Frames(1, 0.02f);
    EXPECT_EQ(events, (std::vector<std::string>{"begin Coin"}));
    events.clear();
    engine::SetCollisionFilter(ui, kUiLayer, kUiLayer);
    engine::GameObject::Create("Coin2", course)->AddComponent<engine::BoxCollider2D>();
    Frames(1, 0.02f);
    // The new filter on ui replaces the one set on course: Coin loses its running contact, and
    // Coin2, made under course afterwards, never begins one.
    EXPECT_EQ(events, (std::vector<std::string>{"end Coin"}));
}

TEST_F(WorldTest, SceneLoadReplacesAllButPersistentObjects) {
    engine::SceneManager::Register(
        "TestA", [] { engine::GameObject::Create("InA")->AddComponent<Recorder>("a"); });
    engine::SceneManager::Register("TestB", [] {
        engine::GameObject::Create("InB1")->AddComponent<Recorder>("b1");
        engine::GameObject::Create("InB2")->AddComponent<Recorder>("b2");
    });
    auto* keep = engine::GameObject::Create("Keep");
    engine::GameObject::DontDestroyOnLoad(keep);
    auto load = engine::SceneManager::LoadAsync("TestA");
    // LoadAsync only requests the load. The scene is switched during the next frame, so until then
    // the old objects are still there.
    EXPECT_FALSE(load->isDone);
    Frames(1, 0.005f);  // short frames: no fixed step in this test
    EXPECT_TRUE(load->isDone);
    EXPECT_NE(engine::GameObject::Find("InA"), nullptr);
    g_log.clear();
    engine::SceneManager::LoadAsync("TestB");
    Frames(1, 0.005f);
    EXPECT_EQ(engine::GameObject::Find("InA"), nullptr);
    EXPECT_NE(engine::GameObject::Find("Keep"), nullptr);
    // The old scene goes first; the new scene's creation callbacks run once it is all built.
    std::vector<std::string> expected{
        "a.OnDisable", "a.OnDestroy", "b1.Awake",  "b1.OnEnable", "b2.Awake",      "b2.OnEnable",
        "b1.Start",    "b2.Start",    "b1.Update", "b2.Update",   "b1.LateUpdate", "b2.LateUpdate"};
    // All of this happens in one frame, from the end of the old scene to the first LateUpdate of
    // the new one. Keep has no recorder and so leaves no entry.
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(engine::SceneManager::Current(), "TestB");
}

TEST_F(WorldTest, UnknownSceneFailsAndChangesNothing) {
    engine::GameObject::Create("Here");
    auto load = engine::SceneManager::LoadAsync("NoSuchScene");
    // An unknown name is reported at once, without waiting for a frame; the frames that follow
    // show that the current scene was not torn down for it.
    EXPECT_TRUE(load->failed);
    Frames(2);
    EXPECT_NE(engine::GameObject::Find("Here"), nullptr);
}

TEST_F(WorldTest, FindByNameAndPath) {
    auto* menu = engine::GameObject::Create("Menu_Main");
    auto* btn = engine::GameObject::Create("btn_start", menu);
    auto* other = engine::GameObject::Create("Menu_Other");
    engine::GameObject::Create("btn_start", other);
    // Both menus have a btn_start, so the name alone would be ambiguous; the parent in the path
    // picks the right one.
    EXPECT_EQ(engine::GameObject::Find("Menu_Main/btn_start"), btn);
    menu->SetActive(false);
    EXPECT_EQ(engine::GameObject::Find("Menu_Main/btn_start"), nullptr);
    // Passing true also searches inactive objects. By default a button under a switched-off menu
    // is not found, though its own switch is on.
    EXPECT_EQ(engine::GameObject::Find("Menu_Main/btn_start", true), btn);
}

TEST_F(WorldTest, WorldTransformsFollowParents) {
    auto* p = engine::GameObject::Create("P");
    p->SetLocalPosition({100, 50, 0});
    p->SetLocalScale({2, 2, 1});
    auto* c = engine::GameObject::Create("C", p);
    c->SetLocalPosition({10, 10, 0});
    // Parent position plus scaled local position: 100 + 2 * 10 = 120 and 50 + 2 * 10 = 70.
    EXPECT_EQ(c->position(), (engine::Vec3{120, 70, 0}));
    c->SetPosition({0, 0, 0});
    // Setting a world position solves the same sum for the local one: (0 - 100) / 2 = -50 and (0 -
    // 50) / 2 = -25.
    EXPECT_EQ(c->localPosition(), (engine::Vec3{-50, -25, 0}));
}

}  // namespace
