// The lobby: a slowly scrolling space backdrop seen by the game camera, and the interface
// seen by the UI camera: the main menu ("Menu_Main"), the character collection
// ("Menu_Character"), the ranking ("Menu_Ranking") and the popup root ("POPUP") with the
// settings, privacy, language, name and coupon popups. Buttons are direct children of their
// menu, so scripts reach them as "Menu_Main/btn_start". Each screen is built in its own
// file under lobby/.
#include "engine/object.h"
#include "flight/game_bg.h"
#include "framework/effect_manager.h"
#include "lobby/lobby_manager.h"
#include "lobby/lobby_texts.h"
#include "lobby/scene_lobby.h"
#include "scenes/lobby/lobby_screens.h"
#include "scenes/scene_builders.h"
#include "ui/camera.h"

namespace scenes {

using engine::GameObject;

void BuildLobby() {
    GameObject* scene = GameObject::Create("SceneLobby");
    auto* root = scene->AddComponent<SceneLobby>();
    GameObject* content = GameObject::Create("Root", scene);
    content->SetActive(false);
    root->root = content;

    // Labels bind to their keys as they are built, so the lobby's words must be in first.
    LobbyTexts::Install();

    GameObject* world = GameObject::Create("World", content);
    ui::Camera* game_cam = AddGameCamera(world);
    AddSpaceBackdrop(world, game_cam, {.randomColor = false, .planets = 6});
    ui::SetLayerRecursively(world, ui::kLayerGame);

    GameObject* ui_root = GameObject::Create("UI", content);
    ui::Camera* cam = AddUiCamera(ui_root);
    GameObject* menu_root = GameObject::Create("MENU", ui_root);
    lobby::BuildMainMenu(menu_root, cam);
    lobby::BuildCollection(menu_root, cam);
    lobby::BuildRanking(menu_root, cam);
    // The lobby's popups, each built in its own file under lobby/.
    GameObject* popup_root = GameObject::Create("POPUP", ui_root);
    AddPanel(popup_root, 50);
    lobby::BuildCpiPopup(popup_root);
    lobby::BuildOptionPopup(popup_root);
    lobby::BuildPrivacyPopup(popup_root);
    lobby::BuildLanguagePopup(popup_root);
    lobby::BuildComfortPopup(popup_root);
    lobby::BuildChangeNamePopup(popup_root);
    lobby::BuildCouponPopup(popup_root);

    GameObject* effects = GameObject::Create("EffectManager", ui_root);
    AddPanel(effects, 60);
    effects->AddComponent<EffectManager>();

    ui::SetLayerRecursively(ui_root, ui::kLayerUI);

    // The controller comes last, so its creation finds every menu and popup in place.
    auto* lobby = GameObject::Create("LobbyManager", content)->AddComponent<LobbyManager>();
    lobby->camera_game = game_cam;
    lobby->camera_ui = cam;
    lobby->MENU = menu_root;
    lobby->POPUP = popup_root;
}

}  // namespace scenes
