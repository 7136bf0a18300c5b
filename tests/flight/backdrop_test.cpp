// The space backdrop over a long flight: its pools hold every planet and star the view can
// show from the start, and a steady frame of it takes no allocation.
#include <gtest/gtest.h>

#include <cstddef>

#include "engine/engine_fixture.h"
#include "engine/object.h"
#include "flight/game_bg.h"
#include "framework/pool_manager.h"
#include "scenes/kit.h"
#include "ui/camera.h"
#include "ui/ui_fixture.h"

// Under AddressSanitizer its allocator takes hooks that see every allocation; elsewhere the
// symbol is missing and the count is skipped.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace {

bool g_counting = false;
long long g_allocations = 0;
void CountAllocation(const volatile void*, size_t) {
    if (g_counting) ++g_allocations;
}
void IgnoreFree(const volatile void*) {}

bool CanCountAllocations() {
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks &&
        __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
    return installed;
}

class BackdropTest : public EngineTest {
protected:
    // The game's backdrop under a world camera, built as a scene is.
    void Build() {
        world().BeginBuild();
        engine::GameObject* root = engine::GameObject::Create("World");
        camera_ = scenes::AddGameCamera(root);
        bg_ = scenes::AddSpaceBackdrop(
            root, camera_, {.randomColor = true, .planets = 8, .sparesForTheView = true});
        world().EndBuild();
        Frames(1);
    }
    // The camera glides right at the flyer's pace, one frame at a time.
    void Fly(int frames) {
        for (int i = 0; i < frames; ++i) {
            engine::GameObject* cam = camera_->gameObject();
            const engine::Vec3 p = cam->localPosition();
            cam->SetLocalPosition({p.x + 5, p.y, p.z});
            Frames(1);
        }
    }
    ui::Camera* camera_ = nullptr;
    GameBG* bg_ = nullptr;
};

TEST_F(BackdropTest, TheViewsPlanetsAndStarsAreMadeUpFrontAndASteadyFrameAllocatesNothing) {
    Build();
    const float view_w = ui::Camera::ViewSize().x;
    PoolManager* pools[] = {bg_->pool_planet, bg_->pool_star};
    const int most[] = {GameBG::MostPlanets(view_w), GameBG::MostStars(view_w)};
    for (int i = 0; i < 2; ++i) EXPECT_EQ(pools[i]->GetCount(false), most[i]);

    Fly(600);  // the first copies wake as they are handed out
    for (PoolManager* pool : pools) EXPECT_GT(pool->GetCount(true), 0);
    const bool counting = CanCountAllocations();
    g_allocations = 0;
    g_counting = true;
    Fly(20 * 60);
    g_counting = false;
    // Never more than the view can hold, so never a copy made while flying.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(pools[i]->GetCount(false), most[i]);
    if (counting) {
        EXPECT_EQ(g_allocations, 0);
    }
    // Still laid ahead of the camera and taken back behind it.
    const float cam_x = camera_->gameObject()->position().x;
    for (PoolManager* pool : pools)
        for (engine::GameObject* go : pool->ActiveCopies()) {
            EXPECT_GE(go->position().x, cam_x - view_w);
            EXPECT_LE(go->position().x, cam_x + view_w + GameBG::kPlanetGapMax);
        }
}

// A wider window holds more: the pools grow to it, and then stay.
TEST_F(BackdropTest, AWiderViewGrowsThePoolsOnceAndThenNoMore) {
    Build();
    Fly(60);
    CountingDevice window;
    window.width = 2400;
    world().SetRenderer(&window);
    Fly(600);
    const int stars = bg_->pool_star->GetCount(false);
    EXPECT_GE(stars, GameBG::MostStars(720));
    EXPECT_LE(stars, GameBG::MostStars(2400));
    Fly(1200);
    EXPECT_LE(bg_->pool_star->GetCount(false), GameBG::MostStars(2400));
    world().SetRenderer(nullptr);
}

}  // namespace
