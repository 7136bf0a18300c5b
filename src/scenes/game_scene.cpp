// The game scene: the course world seen by the game camera (backdrop, walls, coins, cage,
// ground, ceiling, the flyer) and the interface seen by the UI camera (the heads-up display
// and the popups). Each part is built in its own file under game/.
//
// The interface lies over the course, its colliders on a collision layer of their own, so
// the full-screen jump button never touches the flyer.
#include "engine/object.h"
#include "engine/physics.h"
#include "flight/flight_autopilot.h"
#include "flight/game_manager.h"
#include "flight/scene_game.h"
#include "framework/menu_base.h"
#include "scenes/game/game_screens.h"
#include "scenes/scene_builders.h"
#include "scenes/scene_registry.h"
#include "ui/camera.h"

namespace scenes {
namespace {

using engine::GameObject;

void BuildInterface(GameObject* content, GameManager* gm, const game::World& w) {
    GameObject* ui_root = GameObject::Create("UI", content);
    ui::Camera* cam = AddUiCamera(ui_root);
    game::BuildHud(ui_root, cam, gm);

    GameObject* popup_root = GameObject::Create("POPUP", ui_root);
    BuildGamePopups(popup_root);
    GameObject* menu_root = GameObject::Create("MENU", ui_root);
    GameObject::Create("GameMenu_Main", menu_root)->AddComponent<MenuBase>();

    ui::SetLayerRecursively(ui_root, ui::kLayerUI);
    engine::SetCollisionFilter(ui_root, kCollisionUi, kCollisionUi);

    gm->camera_game = w.camera;
    gm->camera_ui = cam;
    gm->character = w.character;
    gm->field_manater = w.field;
    gm->POPUP = popup_root;
    gm->MENU = menu_root;

    auto* pilot = ui_root->AddComponent<FlightAutopilot>();
    pilot->game_manager = gm;
    pilot->character = w.character;
    pilot->field_manager = w.field;
    pilot->btn_jump = gm->btn_jump;
}

}  // namespace

void BuildGamePopups(GameObject* popup_root) {
    if (!popup_root) return;
    game::BuildResultPopup(popup_root);
    game::BuildPausePopup(popup_root);
    ui::SetLayerRecursively(popup_root, popup_root->layer);
}

void BuildGame() {
    GameObject* scene = GameObject::Create("SceneGame");
    auto* root = scene->AddComponent<SceneGame>();
    root->is_direct_start = Launch().start_scene == "SceneGame";
    GameObject* content = GameObject::Create("Root", scene);
    content->SetActive(false);
    root->root = content;

    game::World w;
    game::BuildWorld(content, w);
    // The controller comes after the world, so its creation finds every piece in place.
    auto* gm = GameObject::Create("GameManager", content)->AddComponent<GameManager>();
    BuildInterface(content, gm, w);
}

}  // namespace scenes
