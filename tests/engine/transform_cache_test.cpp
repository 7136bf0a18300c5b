// Kept world transforms, collider bounds and body flags: after any change anywhere in the
// parent chain they equal, bit for bit, what a fresh walk up the parents gives.
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/physics.h"
#include "engine_fixture.h"
#include "flight/flight_fixture.h"

namespace {

using engine::GameObject;
using engine::Vec3;

bool SameBits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}
bool SameBits(Vec3 a, Vec3 b) {
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

// The bounds from the object's transform as it is now, nothing kept.
engine::Rect FreshBounds(const engine::Collider2D& c) {
    const GameObject* o = c.gameObject();
    const Vec3 scale = o->ComputeLossyScale();
    const Vec3 centre = o->TransformPoint({c.offset.x, c.offset.y, 0});
    const float w = std::fabs(c.size.x * scale.x), h = std::fabs(c.size.y * scale.y);
    return {centre.x - w / 2, centre.y - h / 2, w, h};
}

// Every object of the subtree; returns how many were compared.
int ExpectCurrent(const GameObject& o, const std::string& when) {
    int n = 1;
    EXPECT_TRUE(SameBits(o.position(), o.ComputePosition())) << o.name() << " " << when;
    EXPECT_TRUE(SameBits(o.lossyScale(), o.ComputeLossyScale())) << o.name() << " " << when;
    for (auto& c : o.components()) {
        auto* col = engine::ComponentCast<engine::Collider2D>(c.get());
        if (!col || col->Destroyed()) continue;
        const engine::Rect kept = col->WorldBounds(), fresh = FreshBounds(*col);
        EXPECT_TRUE(SameBits(kept.x, fresh.x) && SameBits(kept.y, fresh.y) &&
                    SameBits(kept.w, fresh.w) && SameBits(kept.h, fresh.h))
            << o.name() << " " << when;
        EXPECT_EQ(col->UnderBody(), o.GetComponentInParent<engine::TriggerBody>() != nullptr)
            << o.name() << " " << when;
    }
    for (auto& ch : o.children()) n += ExpectCurrent(*ch, when);
    return n;
}

class TransformCacheTest : public EngineTest {};

// A chain a > b > c (c with a collider) and d beside it; each step changes one thing, then
// some objects are read before the next step (so some kept values are fresh and some stale
// when the next change comes), and at the end of the step all of them.
TEST_F(TransformCacheTest, KeptValuesFollowEveryKindOfChange) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b", a);
    GameObject* c = GameObject::Create("c", b);
    GameObject* d = GameObject::Create("d");
    auto* col = c->AddComponent<engine::Collider2D>();
    col->size = {30, 20};
    b->SetLocalPosition({10, 5, 1});
    c->SetLocalPosition({3, -7, 0});

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<GameObject*> read_after;  // read before the next change
    };
    const std::vector<Step> steps = {
        {"grandparent moves", [&] { a->SetLocalPosition(Vec3(100, 50, 0)); }, {c}},
        {"grandparent moves again, unread", [&] { a->SetLocalPosition(Vec3(120, 50, 0)); }, {a}},
        {"grandparent scales", [&] { a->SetLocalScale(Vec3(2, -0.5f, 1)); }, {b}},
        {"parent turns", [&] { b->SetLocalRotation(30); }, {c}},
        {"child moves in world terms", [&] { c->SetPosition(Vec3(7, 9, 0)); }, {}},
        {"at zero", [&] { c->SetLocalPosition(Vec3(0, 1, 0)); }, {c}},
        {"zero becomes minus zero", [&] { c->SetLocalPosition(Vec3(-0.0f, 1, 0)); }, {c}},
        {"the same value again", [&] { c->SetLocalPosition(Vec3(-0.0f, 1, 0)); }, {c}},
        {"collider resized and shifted",
         [&] {
             col->size = {12, 48};
             col->offset = {4, -2};
         },
         {c}},
        {"moved under another parent", [&] { c->SetParent(d); }, {a, b}},
        {"new parent moves", [&] { d->SetLocalPosition(Vec3(-40, 8, 2)); }, {}},
        {"new parent scales", [&] { d->SetLocalScale(Vec3(3, 3, 1)); }, {d}},
        {"back, keeping its world place", [&] { c->SetParent(b, true); }, {c}},
        {"a body on the grandparent", [&] { a->AddComponent<engine::TriggerBody>(); }, {c}},
        {"the body goes",
         [&] { a->DestroyComponent(a->GetComponent<engine::TriggerBody>()); },
         {c}},
        {"a body on the other root", [&] { d->AddComponent<engine::TriggerBody>(); }, {c}},
        {"moved under that body", [&] { c->SetParent(d); }, {}},
    };
    for (const Step& s : steps) {
        s.change();
        for (GameObject* o : s.read_after) {
            o->position();
            if (auto* k = o->GetComponent<engine::Collider2D>()) k->WorldBounds();
        }
        ExpectCurrent(*a, s.what);
        ExpectCurrent(*d, s.what);
        Frames(1);
        ExpectCurrent(*a, std::string(s.what) + ", a frame on");
        ExpectCurrent(*d, std::string(s.what) + ", a frame on");
    }
}

// The gathering of colliders passes over parts that never held one; a collider added deep in
// such a part, or a part with one moved under another, is still found.
TEST_F(TransformCacheTest, CollidersAreFoundWhereverTheyAreAddedOrMoved) {
    GameObject* plain = GameObject::Create("plain");
    GameObject* deep = GameObject::Create("deep", GameObject::Create("mid", plain));
    GameObject* other = GameObject::Create("other");
    const auto gathered = [&] {
        std::vector<engine::Collider2D*> out;
        world().SceneRoot().GetComponentsInChildren<engine::Collider2D>(out);
        return out;
    };
    EXPECT_TRUE(gathered().empty());
    auto* first = deep->AddComponent<engine::Collider2D>();
    EXPECT_EQ(gathered(), (std::vector<engine::Collider2D*>{first}));
    GameObject* carrier = GameObject::Create("carrier", other);
    GameObject* moved = GameObject::Create("moved");
    auto* second = GameObject::Create("holder", moved)->AddComponent<engine::Collider2D>();
    moved->SetParent(carrier);
    EXPECT_EQ(gathered(), (std::vector<engine::Collider2D*>{first, second}));
    deep->SetParent(moved);  // the first now sits below the second's object, after it
    EXPECT_EQ(gathered(), (std::vector<engine::Collider2D*>{second, first}));
}

class CourseTransformTest : public FlightTest {};

// A real course flown by the autopilot: walls, coins and the backdrop handed out and taken
// back, the camera and the flyer moving every frame. After every frame, every kept value of
// every object equals the recomputed one.
TEST_F(CourseTransformTest, EveryKeptValueIsCurrentThroughACourseRun) {
    engine::Automation::SetAutopilot(true);
    LoadGame();
    int compared = 0;
    for (int i = 0; i < 1800 && GameConfig::is_play; ++i) {
        Frames(1);
        const std::string when = "frame " + std::to_string(i);
        compared = ExpectCurrent(world().SceneRoot(), when);
        compared += ExpectCurrent(world().PersistentRoot(), when);
        if (HasFailure()) break;
    }
    EXPECT_GT(field().wave_count, 10);  // the course really ran
    EXPECT_GT(compared, 100);
}

}  // namespace
