// "SceneManager": the application-wide pieces every scene relies on. Its root survives scene
// changes (the loader marks it), so the loader, the message box, the busy indicator, the
// fader and the capture camera are there in every scene after it.
//
// They draw with an overlay camera of their own, above every scene camera, on a layer no
// scene camera draws.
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
#include "scenes/build_helpers.h"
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

const engine::Color kDim = engine::Color::RGBA(8, 10, 30, 150);
const engine::Color kLoadingBackColor = engine::Color::RGBA(20, 24, 56, 220);

// A full-screen dimming touch blocker.
GameObject* AddWall(GameObject* parent, engine::Color color, int depth) {
    ui::Sprite* s = AddSprite(parent, "wall", "white", depth);
    s->color = color;
    s->gameObject()->AddComponent<Wall>()->widget = s;
    return s->gameObject();
}

GameObject* AddButton(GameObject* parent, const std::string& name, const std::string& skin,
                      const std::string& icon, Vec3 pos, int depth) {
    GameObject* go = GameObject::Create(name, parent);
    go->SetLocalPosition(pos);
    auto* s = go->AddComponent<ui::Sprite>();
    s->SetSprite(skin + "_normal");
    s->type = ui::Sprite::Type::Sliced;
    s->SetDimensions(kButtonWidth, kButtonHeight);
    s->depth = depth;
    go->AddComponent<engine::BoxCollider2D>()->size = {static_cast<float>(kButtonWidth),
                                                       static_cast<float>(kButtonHeight)};
    auto* b = go->AddComponent<ui::Button>();
    b->normalSprite = skin + "_normal";
    b->pressedSprite = skin + "_pressed";
    AddSprite(go, "icon", icon, depth + 1);
    return go;
}

ui::Panel* AddPanel(GameObject* go, int depth) {
    auto* p = go->AddComponent<ui::Panel>();
    p->depth = depth;
    return p;
}

ui::Camera* BuildOverlayCamera(GameObject* root) {
    GameObject* go = GameObject::Create("Camera_Overlay", root);
    auto* cam = go->AddComponent<ui::Camera>();
    cam->depth = kOverlayCameraDepth;
    cam->cullingMask = ui::LayerBit(kLayerOverlay);
    cam->eventReceiver = true;
    return cam;
}

void BuildLoader(GameObject* root) {
    GameObject* go = GameObject::Create("Zelm_Scene", root);
    auto* loader = go->AddComponent<Zelm_Scene>();
    // Something is always drawn while one scene replaces another.
    GameObject* dummy = GameObject::Create("dummy_cammera", go);
    auto* cam = dummy->AddComponent<ui::Camera>();
    cam->depth = -100;
    cam->cullingMask = 0;
    cam->clearBackground = true;
    cam->backgroundColor = engine::Color::RGBA(6, 8, 24);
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
    GameObject* blur = GameObject::Create("blurCamera", go);
    auto* cam = blur->AddComponent<ui::Camera>();
    cam->cullingMask = 0;
    blur->SetActive(false);
    capture->blurCamera = cam;
}

void BuildNotice(GameObject* root) {
    GameObject* go = GameObject::Create("NoticePopup", root);
    auto* notice = go->AddComponent<NoticePopup>();
    GameObject* panel = GameObject::Create("panel", go);
    AddPanel(panel, kDepthNotice);
    notice->wall = AddWall(panel, kDim, -10)->GetComponent<Wall>();

    ui::Sprite* box = AddSprite(panel, "box", "panel_blue", 0);
    box->type = ui::Sprite::Type::Sliced;
    box->SetDimensions(kBoxWidth, kBoxHeight);
    box->gameObject()->AddComponent<engine::BoxCollider2D>()->size = {
        static_cast<float>(kBoxWidth), static_cast<float>(kBoxHeight)};

    GameObject* text = GameObject::Create("lb_text", panel);
    text->SetLocalPosition({0, kTextY, 0});
    auto* label = text->AddComponent<ui::Label>();
    label->fontSize = kTextSize;
    label->SetDimensions(kTextWidth, kTextHeight);
    label->overflow = ui::Label::Overflow::ShrinkContent;
    label->effect = ui::Label::Effect::Shadow;
    label->depth = 5;
    notice->lb_text = label;

    notice->buttonYes = AddButton(panel, "buttonYes", "button_green", "icon_check",
                                  {-kButtonSpread, kButtonY, 0}, 5);
    notice->buttonNo =
        AddButton(panel, "buttonNo", "button", "icon_close", {kButtonSpread, kButtonY, 0}, 5);
    notice->buttonOk =
        AddButton(panel, "buttonOk", "button_green", "icon_check", {0, kButtonY, 0}, 5);
    notice->panel = panel;
}

void BuildLoading(GameObject* root) {
    GameObject* go = GameObject::Create("LoadingUI", root);
    auto* loading = go->AddComponent<LoadingUI>();
    GameObject* panel = GameObject::Create("panel", go);
    AddPanel(panel, kDepthLoading);
    // Invisible: it only has to catch touches.
    loading->wall = AddWall(panel, engine::Color::RGBA(0, 0, 0, 0), 0);
    GameObject* show = GameObject::Create("show", panel);
    ui::Sprite* back = AddSprite(show, "back", "button_round_normal", 1);
    back->color = kLoadingBackColor;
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
    auto* anchor = cover->AddComponent<ui::Anchor>();
    anchor->target = overlay;  // not the main camera: that is the scene's
    anchor->left = anchor->bottom = -10;
    anchor->right = anchor->top = 10;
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
    GameObject::Create("GlobalOption", root)->AddComponent<GlobalOption>();
    BuildServices(root, overlay);
    backend::AddToManagerScene(root);
    ui::SetLayerRecursively(root, kLayerOverlay);
}

}  // namespace scenes
