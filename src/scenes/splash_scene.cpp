// The splash: the game's name on a starry sky, shown briefly while the manager scene comes up.
// It draws from its own small atlas page (copies named splash_*), so the first frame does not
// wait for the large pages; those are decoded one a frame while the splash holds.
#include <cstdint>
#include <string>

#include "engine/object.h"
#include "engine/time.h"
#include "engine/world.h"
#include "framework/scene_splash.h"
#include "scenes/build_helpers.h"
#include "scenes/scene_builders.h"
#include "ui/atlas.h"
#include "ui/camera.h"
#include "ui/sprite.h"

namespace scenes {
namespace {

using engine::GameObject;

constexpr double kSplashSeconds = 0.3;  // real time the splash stays up
constexpr int kStarCount = 70;
constexpr int kBigStarEvery = 9;
constexpr float kLogoY = 60;
const engine::Color kSky = engine::Color::RGBA(0x12, 0x16, 0x3a);
// One sprite of each page the lobby draws from; they load during the hold (the course's page
// waits for the game scene, as before).
constexpr const char* kPagesToWarm[] = {"char_0_fly_0", "logo_dorvik", "dorvik_planet01"};

// Decodes the next page not yet on the drawing device; false once all are.
bool WarmNextPage(size_t& next) {
    engine::RenderDevice* device = engine::World::Get().Renderer();
    if (!device) return false;
    while (next < std::size(kPagesToWarm)) {
        const ui::SpriteInfo* sprite = ui::Atlas::Find(kPagesToWarm[next++]);
        if (!sprite) continue;
        ui::Atlas::TextureOf(*device, sprite->atlas);
        return true;
    }
    return false;
}

// A fixed sky: the same stars every start, and no draw from the game's random streams.
struct SkyRandom {
    uint32_t state = 0x2545F491u;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
};

void AddStars(GameObject* parent) {
    const engine::Vec2 view = ui::Camera::ViewSize();
    SkyRandom rnd;
    for (int i = 0; i < kStarCount; ++i) {
        GameObject* go = GameObject::Create("star", parent);
        go->SetLocalPosition({(rnd.Next() - 0.5f) * view.x, (rnd.Next() - 0.5f) * view.y, 0});
        auto* s = go->AddComponent<ui::Sprite>();
        s->SetSprite(i % kBigStarEvery == 0 ? "splash_dorvik_star02" : "splash_dorvik_star01");
        s->MakePixelPerfect();
        s->alpha = 0.4f + 0.6f * rnd.Next();
        s->depth = -10;
    }
}

}  // namespace

void BuildSplash() {
    GameObject* root = GameObject::Create("Splash");
    auto* splash = root->AddComponent<SceneSplash>();
    auto* cam = GameObject::Create("Camera", root)->AddComponent<ui::Camera>();
    cam->clearBackground = true;
    cam->backgroundColor = kSky;
    cam->cullingMask = ui::LayerBit(ui::kLayerUI);

    AddStars(root);
    AddSprite(root, "planet", "splash_dorvik_planet04", -5, {170, kLogoY + 190, 0});
    AddSprite(root, "logo", "splash_logo_dorvik", 10, {0, kLogoY, 0});  // the game's name
    AddSprite(root, "flyer", "splash_char_0_fly_0", 10, {-40, kLogoY - 190, 0});
    ui::SetLayerRecursively(root, ui::kLayerUI);

    // Once the splash has been up for its moment, the manager scene replaces it.
    const double shown_at = engine::Time::UnscaledTimeSinceStart();
    engine::FrameHook hook;
    hook.owner = root->Watch();
    const int64_t first_frame = engine::Time::FrameCount();
    hook.dispatch_input = [splash, watch = splash->Watch(), shown_at, first_frame, done = false,
                           page = size_t{0}]() mutable {
        if (done || !watch.Alive()) return;
        // Once the splash is on screen, the pages of the next scenes, one a frame.
        if (engine::Time::FrameCount() > first_frame && WarmNextPage(page)) return;
        if (engine::Time::UnscaledTimeSinceStart() - shown_at + 1e-9 < kSplashSeconds) return;
        done = true;
        splash->FinishSplash();
    };
    engine::World::Get().AddHook(std::move(hook));
}

}  // namespace scenes
