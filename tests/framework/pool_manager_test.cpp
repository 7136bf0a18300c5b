// The object pool: reuse, take-back, templates by name and restored scale.
#include "framework/pool_manager.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/object.h"
#include "framework/pool_object.h"
#include "framework_fixture.h"

namespace {

// Counts the copies the templates make, which tells a reused copy from a new one. MakePool sets it
// to zero; a test that builds its own pool has to do so too.
int made = 0;

// The function holds name and scale by value because the pool calls it after Template has
// returned. The copy gets a different name from the template, so a later match on the name can
// only come from the pool.
PoolTemplate Template(const std::string& name, engine::Vec3 scale = {1, 1, 1}) {
    return {name, [name, scale](engine::GameObject* parent) {
                ++made;
                auto* go = engine::GameObject::Create(name + " (copy)", parent);
                go->SetLocalScale(scale);
                return go;
            }};
}

class PoolManagerTest : public FrameworkTest {
protected:
    PoolManager* MakePool(int firstCount, PoolTemplate t) {
        // Cleared before the host is activated, because the first copies are made during
        // activation.
        made = 0;
        auto* host = engine::GameObject::Create("Pool");
        host->SetActive(false);  // settings first, then creation runs Initialize
        pool_ = host->AddComponent<PoolManager>();
        pool_->firstCount = firstCount;
        pool_->templateObject = std::move(t);
        // Handed-out copies hang under this object and idle ones under the pool itself.
        pool_->parent = engine::GameObject::Create("InUse");
        host->SetActive(true);
        return pool_;
    }
    PoolManager* pool_ = nullptr;
};

TEST_F(PoolManagerTest, ReusesATakenBackCopy) {
    auto* pool = MakePool(0, Template("Coin"));
    EXPECT_EQ(pool->GetCount(false), 0);

    engine::GameObject* a = pool->GetObject(true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name(), "Coin");  // the template's name exactly
    EXPECT_EQ(a->parent(), pool->parent);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_TRUE(a->GetComponent<PoolObject>()->isActive);

    pool->DeActive(a);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(a->parent(), pool->gameObject());
    EXPECT_EQ(pool->GetCount(true), 0);

    EXPECT_EQ(pool->GetObject(true), a);
    // Nothing is idle now, so this call makes a second copy and made goes to 2.
    engine::GameObject* b = pool->GetObject(true);
    EXPECT_NE(b, a);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(pool->GetCount(false), 2);
    EXPECT_EQ(pool->GetActiveList(), (std::vector<engine::GameObject*>{a, b}));

    pool->DeActiveAll();
    EXPECT_EQ(pool->GetCount(true), 0);
    EXPECT_EQ(pool->GetCount(false), 2);
}

TEST_F(PoolManagerTest, WarmCopiesAreMadeAtCreationAndIdle) {
    auto* pool = MakePool(3, Template("Wall"));
    EXPECT_EQ(made, 3);
    EXPECT_EQ(pool->GetCount(false), 3);
    EXPECT_EQ(pool->GetCount(true), 0);
    for (auto* go : pool->GetList()) EXPECT_FALSE(go->activeSelf());
    // Takes one of the three idle copies, so made stays at 3.
    pool->GetObject(true);
    EXPECT_EQ(made, 3);
}

// Spares are made with the pool but stay asleep until first handed out, then serve as any
// copy; a pool cycling within them makes nothing more.
TEST_F(PoolManagerTest, SparesSleepUntilFirstHandedOut) {
    // Counts its own Awake and Start calls, which shows when a copy first comes to life. It asks
    // for no updates, and Start is still expected to run.
    struct Waker : engine::Component {
        int awoken = 0, started = 0;
        void Awake() override { ++awoken; }
        void Start() override { ++started; }
        bool WantsUpdate() const override { return false; }
    };
    made = 0;
    auto* host = engine::GameObject::Create("Pool");
    host->SetActive(false);
    auto* pool = host->AddComponent<PoolManager>();
    pool->firstCount = 1;
    // The two counts are not added: 1 and 4 give four copies, the first already awake and the
    // other three asleep.
    pool->spareCount = 4;
    pool->templateObject = {"Star", [](engine::GameObject* parent) {
                                ++made;
                                auto* go = engine::GameObject::Create("Star", parent);
                                go->AddComponent<Waker>();
                                return go;
                            }};
    host->SetActive(true);
    Frames(1);
    const std::vector<engine::GameObject*> copies = pool->GetList();
    ASSERT_EQ(copies.size(), 4u);
    EXPECT_EQ(made, 4);
    EXPECT_EQ(host->ChildCount(), 4u);  // nothing else is left under the pool
    for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(copies[i]->activeSelf());
        EXPECT_EQ(copies[i]->parent(), host);
        EXPECT_EQ(copies[i]->GetComponent<Waker>()->awoken, i == 0 ? 1 : 0);
    }
    EXPECT_EQ(pool->GetObject(true), copies[0]);
    engine::GameObject* spare = pool->GetObject(true);
    EXPECT_EQ(spare, copies[1]);
    EXPECT_EQ(spare->GetComponent<Waker>()->awoken, 1);
    Frames(1);
    EXPECT_EQ(spare->GetComponent<Waker>()->started, 1);
    // Two copies are out before each round. Handing out two more uses all four, and taking back
    // copies[round] and copies[3] leaves two again, so the demand stays within four and nothing
    // new is made.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 2; ++i) pool->GetObject(true);
        EXPECT_EQ(pool->GetCount(true), 4);
        pool->DeActive(copies[round]);
        pool->DeActive(copies[3]);
    }
    EXPECT_EQ(made, 4);
    EXPECT_EQ(pool->GetCount(false), 4);
}

TEST_F(PoolManagerTest, ForeignObjectsAndNoTemplateChangeNothing) {
    auto* pool = MakePool(0, PoolTemplate{});
    // An empty template yields null and leaves no entry in the pool; once a template is set the
    // same pool works.
    EXPECT_EQ(pool->GetObject(true), nullptr);
    EXPECT_EQ(pool->GetCount(false), 0);

    pool->templateObject = Template("Coin");
    auto* mine = pool->GetObject(true);
    // Has the name of a pooled copy but was not made by the pool, so its name must not be enough
    // to take it in.
    auto* stranger = engine::GameObject::Create("Coin");
    pool->DeActive(stranger);
    EXPECT_TRUE(stranger->activeSelf());
    EXPECT_EQ(pool->GetCount(true), 1);
    EXPECT_TRUE(mine->activeSelf());
}

TEST_F(PoolManagerTest, SeveralTemplatesKeepTheirCopiesApart) {
    auto* pool = MakePool(0, Template("Planet01"));
    pool->isOneTemplate = false;
    pool->templateList = {Template("Planet01"), Template("Planet02")};
    auto* p1 = pool->GetObject(true);
    pool->DeActive(p1);

    pool->SetTemplate("Planet02");
    auto* p2 = pool->GetObject(true);
    EXPECT_NE(p2, p1);  // the idle Planet01 is skipped
    EXPECT_EQ(p2->name(), "Planet02");

    pool->SetTemplate("Nothing");  // unknown: the template stays
    pool->DeActive(p2);
    // p1 and p2 are both idle here, so getting p2 shows that Planet02 is still the chosen
    // template.
    EXPECT_EQ(pool->GetObject(true), p2);

    pool->isOneTemplate = true;  // any idle copy will do
    EXPECT_EQ(pool->GetObject(true), p1);
}

TEST_F(PoolManagerTest, HandedOutCopiesGetTheirScaleBack) {
    // A scale other than 1 tells a return to the template's scale from a plain reset to 1.
    auto* pool = MakePool(0, Template("Star", {2, 2, 1}));
    auto* s = pool->GetObject(true);
    EXPECT_EQ(s->localScale(), (engine::Vec3{2, 2, 1}));
    s->SetLocalScale({0.1f, 0.1f, 1});
    pool->DeActive(s);
    EXPECT_EQ(pool->GetObject(true), s);
    EXPECT_EQ(s->localScale(), (engine::Vec3{2, 2, 1}));
}

TEST_F(PoolManagerTest, ACopyDestroyedElsewhereIsForgotten) {
    auto* pool = MakePool(2, Template("Coin"));
    auto* first = pool->GetList()[0];
    engine::GameObject::Destroy(first);
    Frames(1);
    EXPECT_EQ(pool->GetCount(false), 1);
    EXPECT_NE(pool->GetObject(true), nullptr);
}

// A copy whose take-back destroys another copy: every other copy is still taken back.
TEST_F(PoolManagerTest, TakingAllBackSurvivesACopyDestroyedOnTheWay) {
    struct DestroysOnDisable : engine::Component {
        engine::GameObject* victim = nullptr;
        void OnDisable() override {
            // victim is cleared before Destroy is called, so disabling this copy again destroys
            // nothing.
            if (victim) engine::GameObject::Destroy(std::exchange(victim, nullptr));
        }
    };
    auto* pool = MakePool(0, Template("Coin"));
    std::vector<engine::GameObject*> copies;
    for (int i = 0; i < 5; ++i) copies.push_back(pool->GetObject(true));
    // The first copy taken back destroys the next in line, while DeActiveAll is still going
    // through them.
    copies[0]->AddComponent<DestroysOnDisable>()->victim = copies[1];
    pool->DeActiveAll();
    EXPECT_EQ(pool->GetCount(true), 0);
    // The destroyed copy has left the count at once, with no frame run in between.
    EXPECT_EQ(pool->GetCount(false), 4);
    // Index 1 is left out: that pointer belongs to the destroyed copy.
    for (size_t i : {0u, 2u, 3u, 4u}) {
        EXPECT_FALSE(copies[i]->activeSelf()) << i;
        EXPECT_EQ(copies[i]->parent(), pool->gameObject()) << i;
    }
    Frames(1);
}

// The handed-out list kept by the pool matches a scan of every copy's flag, in the pool's
// order, through hand-outs, take-backs and a copy destroyed behind the pool's back.
TEST_F(PoolManagerTest, HandedOutCopiesAreKeptInPoolOrder) {
    auto* pool = MakePool(0, Template("Coin"));
    // Works out the expected list afresh from each copy's isActive flag, in the order of GetList.
    const auto scanned = [&] {
        std::vector<engine::GameObject*> out;
        for (engine::GameObject* go : pool->GetList())
            if (go->GetComponent<PoolObject>()->isActive) out.push_back(go);
        return out;
    };
    std::vector<engine::GameObject*> copies;
    for (int i = 0; i < 5; ++i) copies.push_back(pool->GetObject(true));
    EXPECT_EQ(pool->ActiveCopies(), copies);
    pool->DeActive(copies[1]);
    pool->DeActive(copies[3]);
    EXPECT_EQ(pool->ActiveCopies(), scanned());
    EXPECT_EQ(pool->ActiveCopies().size(), 3u);
    EXPECT_EQ(pool->GetObject(true), copies[1]);  // the first idle copy, back in its place
    EXPECT_EQ(pool->ActiveCopies(), scanned());
    engine::GameObject::Destroy(copies[0]);
    Frames(1);
    EXPECT_EQ(pool->ActiveCopies(), scanned());
    // Copy 0 is destroyed and copy 3 is still idle, which leaves 1, 2 and 4.
    EXPECT_EQ(pool->ActiveCopies(), (std::vector{copies[1], copies[2], copies[4]}));
    EXPECT_EQ(pool->GetObject(true), copies[3]);
    pool->DeActiveAll();
    EXPECT_TRUE(pool->ActiveCopies().empty());
}

}  // namespace
