// "SceneManager": the application-wide pieces every scene relies on. Its root survives scene
// changes (the loader marks it), so the loader, the message box, the busy indicator, the
// fader and the capture camera are there in every scene after it.
//
// They draw with an overlay camera of their own, above every scene camera, on a layer no
// scene camera draws. Their colliders, made now or later, are on the interface's collision
// layer: they lie over every course without touching the flyer.
#include <string>

#include "backend/backend_setup.h"
#include "data/global_option.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "framework/loading_ui.h"
#include "framework/notice_popup.h"
#include "framework/wall.h"
#include "framework/zelm_camera.h"
#include "framework/zelm_scene.h"
#include "framework/zelm_screen_fader.h"
#include "scenes/kit.h"
#include "scenes/scene_builders.h"
#include "scenes/scene_registry.h"
#include "scenes/services/services_screens.h"
#include "ui/anchor.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/label.h"
#include "ui/panel.h"
#include "ui/sprite.h"
#include "ui/texture.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::Vec3;

constexpr int kLayerOverlay = 9;
constexpr int kOverlayCameraDepth = 100;

// Panel depths inside the overlay: the fader covers everything, even a message box.
constexpr int kDepthNotice = 100, kDepthLoading = 200, kDepthFader = 300;

// Message box layout, in layout units.
constexpr int kBoxWidth = 600, kBoxHeight = 440;
constexpr int kTextWidth = 520, kTextHeight = 220, kTextSize = 38;
constexpr int kButtonWidth = 220, kButtonHeight = 100;
constexpr float kButtonY = -130, kButtonSpread = 125, kTextY = 50;

ui::Button* AddBoxButton(GameObject* parent, const std::string& name, const std::string& skin,
                         const std::string& icon, Vec3 pos, int depth) {
    return AddIconButton(parent, name, icon,
                         {.skin = skin, .w = kButtonWidth, .h = kButtonHeight, .depth = depth}, pos,
                         {}, depth + 1);
}

ui::Camera* BuildOverlayCamera(GameObject* root) {
    return AddCamera(
        root, "Camera_Overlay",
        {.depth = kOverlayCameraDepth, .layers = ui::LayerBit(kLayerOverlay), .events = true});
}

void BuildLoader(GameObject* root) {
    GameObject* go = GameObject::Create("Zelm_Scene", root);
    auto* loader = go->AddComponent<Zelm_Scene>();
    // Something is always drawn while one scene replaces another.
    GameObject* dummy =
        AddCamera(go, "dummy_cammera",
                  {.depth = -100, .layers = 0, .clear = true, .background = palette::kLoaderBack})
            ->gameObject();
    dummy->SetActive(false);
    loader->dummy_cammera = dummy;

    const std::string& wanted = Launch().start_scene;
    if (!wanted.empty()) {
        if (auto known = SceneNameFromText(wanted))
            loader->startScene = *known;
        else
            loader->startSceneName = wanted;  // a scene outside the game's list (gallery, tests)
    }
}

void BuildCapture(GameObject* root) {
    GameObject* go = GameObject::Create("Zelm_Camera", root);
    auto* capture = go->AddComponent<Zelm_Camera>();
    capture->blurCamera = AddCamera(go, "blurCamera", {.layers = 0});
    capture->blurCamera->gameObject()->SetActive(false);
}

void BuildNotice(GameObject* root) {
    GameObject* go = GameObject::Create("NoticePopup", root);
    auto* notice = go->AddComponent<NoticePopup>();
    GameObject* panel = GameObject::Create("panel", go);
    AddPanel(panel, kDepthNotice);
    notice->wall = AddCover(panel, palette::kNoticeDim, -10)->GetComponent<Wall>();
    AddPlate(panel, "box", "panel_blue", kBoxWidth, kBoxHeight, 0);
    notice->lb_text = AddLabel(panel, "lb_text", "",
                               {.size = kTextSize,
                                .depth = 5,
                                .effect = ui::Label::Effect::Shadow,
                                .effectColor = palette::kShadow,
                                .bold = false},
                               {0, kTextY, 0}, kTextWidth, kTextHeight);

    notice->buttonYes = AddBoxButton(panel, "buttonYes", "button_green", "icon_check",
                                     {-kButtonSpread, kButtonY, 0}, 5)
                            ->gameObject();
    notice->buttonNo =
        AddBoxButton(panel, "buttonNo", "button", "icon_close", {kButtonSpread, kButtonY, 0}, 5)
            ->gameObject();
    notice->buttonOk =
        AddBoxButton(panel, "buttonOk", "button_green", "icon_check", {0, kButtonY, 0}, 5)
            ->gameObject();
    notice->panel = panel;
}

void BuildLoading(GameObject* root) {
    GameObject* go = GameObject::Create("LoadingUI", root);
    auto* loading = go->AddComponent<LoadingUI>();
    GameObject* panel = GameObject::Create("panel", go);
    AddPanel(panel, kDepthLoading);
    // Invisible: it only has to catch touches.
    loading->wall = AddCover(panel, palette::kClear, 0);
    GameObject* show = GameObject::Create("show", panel);
    ui::Sprite* back = AddSprite(show, "back", "button_round_normal", 1);
    back->color = palette::kBusyBack;
    AddSprite(show, "spinner", "icon_retry", 2);
    loading->panel = panel;
    loading->show = show;
}

void BuildFader(GameObject* root, ui::Camera* overlay) {
    GameObject* go = GameObject::Create("Zelm_ScreenFader", root);
    auto* fader = go->AddComponent<Zelm_ScreenFader>();
    GameObject* panel = GameObject::Create("panel", go);
    AddPanel(panel, kDepthFader);
    GameObject* cover = GameObject::Create("texture", panel);
    auto* texture = cover->AddComponent<ui::Texture>();
    StretchTo(cover, overlay, -10, -10, 10, 10);  // not the main camera: that is the scene's
    fader->panel = panel;
    fader->texture = texture;
}

}  // namespace

void BuildManager() {
    GameObject* root = GameObject::Create("SceneManager");
    ui::Camera* overlay = BuildOverlayCamera(root);
    BuildLoader(root);
    BuildCapture(root);
    BuildNotice(root);
    BuildLoading(root);
    BuildFader(root, overlay);
    AddFocusRing(root);
    GameObject::Create("GlobalOption", root)->AddComponent<GlobalOption>();
    BuildServices(root, overlay);
    backend::AddToManagerScene(root);
    ui::SetLayerRecursively(root, kLayerOverlay);
    engine::SetCollisionFilter(root, kCollisionUi, kCollisionUi);
}

}  // namespace scenes
