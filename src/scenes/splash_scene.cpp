// The splash: the game's name on a starry sky, shown briefly while the manager scene comes up.
#include <cstdint>
#include <string>

#include "engine/object.h"
#include "engine/time.h"
#include "engine/world.h"
#include "framework/scene_splash.h"
#include "scenes/build_helpers.h"
#include "scenes/scene_builders.h"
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
        s->SetSprite(i % kBigStarEvery == 0 ? "dorvik_star02" : "dorvik_star01");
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
    AddSprite(root, "planet", "dorvik_planet04", -5, {170, kLogoY + 190, 0});
    AddSprite(root, "logo", "logo_dorvik", 10, {0, kLogoY, 0});  // the game's name
    AddSprite(root, "flyer", "char_0_fly_0", 10, {-40, kLogoY - 190, 0});
    ui::SetLayerRecursively(root, ui::kLayerUI);

    // Once the splash has been up for its moment, the manager scene replaces it.
    const double shown_at = engine::Time::UnscaledTimeSinceStart();
    engine::FrameHook hook;
    hook.owner = root->Watch();
    hook.dispatch_input = [splash, watch = splash->Watch(), shown_at, done = false]() mutable {
        if (done || !watch.Alive()) return;
        if (engine::Time::UnscaledTimeSinceStart() - shown_at + 1e-9 < kSplashSeconds) return;
        done = true;
        splash->FinishSplash();
    };
    engine::World::Get().AddHook(std::move(hook));
}

}  // namespace scenes
