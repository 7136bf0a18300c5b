// The lobby: a slowly scrolling space backdrop seen by the game camera, and the interface
// seen by the UI camera: the main menu ("Menu_Main"), the character collection
// ("Menu_Character") and the popup root ("POPUP"). Buttons are direct children of their
// menu, so scripts reach them as "Menu_Main/btn_start".
#include <string>

#include "engine/object.h"
#include "engine/physics.h"
#include "engine/resources.h"
#include "flight/char_body.h"
#include "flight/game_bg.h"
#include "flight/game_config.h"
#include "flight/planet_item.h"
#include "flight/star_item.h"
#include "framework/effect_manager.h"
#include "framework/number_ui.h"
#include "framework/pool_manager.h"
#include "lobby/character_item.h"
#include "lobby/character_list.h"
#include "lobby/coin_ui.h"
#include "lobby/lobby_manager.h"
#include "lobby/lobby_menu_character.h"
#include "lobby/lobby_menu_main.h"
#include "lobby/lobby_texts.h"
#include "lobby/scene_lobby.h"
#include "scenes/build_helpers.h"
#include "scenes/scene_builders.h"
#include "ui/anchor.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/label.h"
#include "ui/panel.h"
#include "ui/scroll_view.h"
#include "ui/sprite.h"
#include "ui/table.h"
#include "ui/tweening.h"
#include "ui/widget.h"

namespace scenes {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec3;

// ---- Look -----------------------------------------------------------------------------

const Color kOutline = Color::RGBA(0x2b, 0x20, 0x40);
const Color kGold = Color::RGBA(0xff, 0xd8, 0x4a);
const Color kCaption = Color::RGBA(0xc8, 0xd6, 0xff);
const Color kPill = Color::RGBA(0x1a, 0x1f, 0x45, 215);
const Color kGlow = Color::RGBA(150, 190, 255, 110);
const Color kBackdrop = Color::RGBA(0x1e, 0x2a, 0x3b);

// ---- Layout (layout units; the view is 1280 high, centred on 0) -------------------------

constexpr int kPanelWidth = 2400, kPanelHeight = 1400;
constexpr int kTopBarInset = 70;  // from the view's top and side edges to a corner button's centre
constexpr int kCoinPillW = 260, kCoinPillH = 76;
constexpr int kRoundButton = 104;

// Main menu.
constexpr float kLogoY = 420, kBestCaptionY = 265, kBestY = 195, kCharacterY = 10;
constexpr float kInfoRowY = -250, kInfoSpread = 150, kInfoCaptionY = -78;
constexpr float kStartY = -450;
constexpr int kStartW = 380, kStartH = 130;

// Collection.
constexpr float kTitleY = 470, kIndexY = 405, kListY = 130, kNameY = -110, kActionY = -290;
constexpr int kListClipW = 2400, kListClipH = 380, kCellW = 230, kCellH = 330;
constexpr int kActionW = 380, kBuyW = 440, kActionH = 120, kRescueW = 560, kRescueH = 130;
constexpr float kCageScale = 1.35f;

// Draw depths inside a menu's panel.
constexpr int kDepthBack = 0, kDepthBox = 5, kDepthIcon = 8, kDepthText = 10, kDepthBody = 20;

// ---- Small builders -------------------------------------------------------------------

ui::Label* AddLabel(GameObject* parent, const std::string& name, int size, Vec3 pos, int width,
                    Color color = Color::White(), int height = 0) {
    GameObject* go = GameObject::Create(name, parent);
    go->SetLocalPosition(pos);
    auto* l = go->AddComponent<ui::Label>();
    l->fontSize = size;
    l->bold = true;
    l->color = color;
    l->effect = ui::Label::Effect::Outline;
    l->effectColor = kOutline;
    l->SetDimensions(width, height > 0 ? height : size + 24);
    l->depth = kDepthText;
    return l;
}

// A label bound to a lobby text key, so it follows the language.
ui::Label* AddText(GameObject* parent, const std::string& name, const std::string& key, int size,
                   Vec3 pos, int width, Color color = Color::White(), int height = 0) {
    ui::Label* l = AddLabel(parent, name, size, pos, width, color, height);
    LobbyTexts::Bind(l, key);
    return l;
}

void AddCollider(GameObject* go, float w, float h) {
    go->AddComponent<engine::BoxCollider2D>()->size = {w, h};
}

// A wide button: a sliced skin with a collider; content goes under it.
GameObject* AddWideButton(GameObject* parent, const std::string& name, const std::string& skin,
                          int w, int h, Vec3 pos) {
    ui::Sprite* s = AddSliced(parent, name, skin + "_normal", w, h, kDepthBox, pos);
    GameObject* go = s->gameObject();
    AddCollider(go, static_cast<float>(w), static_cast<float>(h));
    auto* b = go->AddComponent<ui::Button>();
    b->normalSprite = skin + "_normal";
    b->pressedSprite = skin + "_pressed";
    return go;
}

// A round icon button.
GameObject* AddRoundButton(GameObject* parent, const std::string& name, const std::string& icon,
                           Vec3 pos, int size = kRoundButton) {
    ui::Sprite* s = AddSprite(parent, name, "button_round_normal", kDepthBox, pos);
    s->SetDimensions(size, size);
    GameObject* go = s->gameObject();
    AddCollider(go, static_cast<float>(size), static_cast<float>(size));
    auto* b = go->AddComponent<ui::Button>();
    b->normalSprite = "button_round_normal";
    b->pressedSprite = "button_round_pressed";
    AddSprite(go, "icon", icon, kDepthIcon, {0, 4, 0});
    return go;
}

void AnchorAt(GameObject* go, ui::Camera* cam, ui::Anchor::Side side, float x, float y) {
    auto* a = go->AddComponent<ui::Anchor>();
    a->target = cam;
    a->stretch = false;
    a->side = side;
    a->pixelOffset = {x, y};
}

// The coin balance in a dark pill, refreshed by CoinUI.
GameObject* AddCoinPill(GameObject* parent, Vec3 pos) {
    ui::Sprite* pill =
        AddSliced(parent, "coin", "panel_light", kCoinPillW, kCoinPillH, kDepthBack, pos);
    pill->color = kPill;
    GameObject* go = pill->gameObject();
    AddSprite(go, "icon_coin", "icon_coin", kDepthIcon, {-kCoinPillW / 2.0f + 34, 0, 0});
    ui::Label* l = AddLabel(go, "lb_coin", 40, {22, 0, 0}, kCoinPillW - 100, kGold);
    auto* coin = go->AddComponent<CoinUI>();
    coin->lb_coin = l;
    return go;
}

// The three sprites and the flapping animation of a character.
CharBody* AddCharBody(GameObject* parent, int depth) {
    GameObject* go = GameObject::Create("char_body", parent);
    auto* body = go->AddComponent<CharBody>();
    body->spr_idle = AddSprite(go, "spr_idle", "char_0_fly_0", depth);
    body->spr_fly = AddSprite(go, "spr_fly", "char_0_fly_0", depth);
    body->spr_fly_animation = body->spr_fly->gameObject()->AddComponent<ui::SpriteAnimation>();
    body->spr_die = AddSprite(go, "spr_die", "char_0_die", depth);
    body->UpdateMotion(CharBody::MOTION::FLY);
    return body;
}

GameObject* AddMenu(GameObject* menu_root, const std::string& name) {
    GameObject* go = GameObject::Create(name, menu_root);
    go->AddComponent<ui::Panel>()->depth = 0;
    return go;
}

// ---- The backdrop ---------------------------------------------------------------------

PoolTemplate PlanetTemplate() {
    return PoolTemplate{"Planet", [](GameObject* parent) {
                            GameObject* go = GameObject::Create("Planet", parent);
                            go->AddComponent<PlanetItem>()->img = AddSprite(
                                go, "img", "dorvik_planet01", GameConfig::depth_planet_near);
                            ui::SetLayerRecursively(go, ui::kLayerGame);
                            return go;
                        }};
}

PoolTemplate StarTemplate() {
    return PoolTemplate{"Star", [](GameObject* parent) {
                            GameObject* go = GameObject::Create("Star", parent);
                            go->AddComponent<StarItem>()->img =
                                AddSprite(go, "img", "dorvik_star01", GameConfig::depth_star);
                            ui::SetLayerRecursively(go, ui::kLayerGame);
                            return go;
                        }};
}

PoolManager* AddPool(GameObject* parent, const std::string& name, PoolTemplate tmpl,
                     int first_count) {
    auto* pool = GameObject::Create(name, parent)->AddComponent<PoolManager>();
    pool->templateObject = std::move(tmpl);
    pool->firstCount = first_count;
    return pool;
}

ui::Camera* BuildBackdrop(GameObject* content) {
    GameObject* world = GameObject::Create("World", content);
    GameObject* cam_go = GameObject::Create("CameraGame", world);
    auto* cam = cam_go->AddComponent<ui::Camera>();
    cam->depth = 0;
    cam->cullingMask = ui::LayerBit(ui::kLayerGame);
    cam->clearBackground = true;
    cam->backgroundColor = kBackdrop;

    GameObject* go = GameObject::Create("GameBG", world);
    auto* bg = go->AddComponent<GameBG>();
    bg->camera = cam;
    bg->is_random_color = false;  // the calm default blue behind the menus
    ui::Widget** fields[] = {&bg->field_0, &bg->field_1, &bg->field_2};
    for (int i = 0; i < 3; ++i) {
        ui::Sprite* panel = AddSprite(go, "field_" + std::to_string(i), "white", -200);
        panel->pivot = ui::Pivot::Left;
        panel->SetDimensions(kPanelWidth, kPanelHeight);
        *fields[i] = panel;
    }
    // Edge markers ride with the camera; they are placed for the widest view we expect.
    const float half = ui::Camera::ViewSize().x / 2;
    bg->pos_left = GameObject::Create("pos_left", cam_go);
    bg->pos_left->SetLocalPosition({-half, 0, 0});
    bg->pos_right = GameObject::Create("pos_right", cam_go);
    bg->pos_right->SetLocalPosition({half, 0, 0});
    bg->pool_planet = AddPool(go, "pool_planet", PlanetTemplate(), 6);
    bg->pool_star = AddPool(go, "pool_star", StarTemplate(), 40);
    ui::SetLayerRecursively(world, ui::kLayerGame);
    return cam;
}

// ---- The main menu --------------------------------------------------------------------

// An icon button of the info row with its caption under it.
GameObject* AddInfoButton(GameObject* menu, const std::string& name, const std::string& icon,
                          float x, ui::Label*& caption, const std::string& caption_name) {
    GameObject* b = AddRoundButton(menu, name, icon, {x, kInfoRowY, 0});
    caption = AddLabel(b, caption_name, 34, {0, kInfoCaptionY, 0}, 140, kCaption);
    return b;
}

void BuildMainMenu(GameObject* menu_root, ui::Camera* cam) {
    GameObject* go = AddMenu(menu_root, "Menu_Main");
    auto* menu = go->AddComponent<LobbyMenu_Main>();

    AnchorAt(AddCoinPill(go, {}), cam, ui::Anchor::Side::TopLeft, kCoinPillW / 2.0f + 24,
             -kTopBarInset);
    menu->btn_option = AddRoundButton(go, "btn_option", "icon_settings", {}, 92);
    AnchorAt(menu->btn_option, cam, ui::Anchor::Side::TopRight, -kTopBarInset, -kTopBarInset);

    AddSprite(go, "logo", "logo_dorvik", kDepthBack, {0, kLogoY, 0});

    AddText(go, "lb_best_caption", "Lobby_BestScore", 36, {0, kBestCaptionY, 0}, 520, kCaption);
    ui::Label* best = AddLabel(go, "n_best_score", 96, {0, kBestY, 0}, 480, kGold);
    auto* n_best = best->gameObject()->AddComponent<NumberUI>();
    n_best->align = NumberUI::Align::CENTER;
    n_best->format = NumberUI::Format::Comma;
    n_best->animate.isChange = true;
    n_best->animate.time = 0.6f;
    n_best->isStartZero = true;
    menu->n_best_score = n_best;

    // The chosen character, flying in place in a soft glow.
    GameObject* stage = GameObject::Create("stage", go);
    stage->SetLocalPosition({0, kCharacterY, 0});
    ui::Sprite* glow = AddSprite(stage, "glow", "particle_soft", kDepthBack);
    glow->SetDimensions(420, 420);
    glow->color = kGlow;
    menu->char_body = AddCharBody(stage, kDepthBody);

    menu->btn_character = AddInfoButton(go, "btn_character", "icon_character", -1.5f * kInfoSpread,
                                        menu->lb_character_count, "lb_character_count");
    menu->btn_ranking = AddInfoButton(go, "btn_ranking", "icon_ranking", -0.5f * kInfoSpread,
                                      menu->lb_best_rank, "lb_best_rank");
    menu->btn_achievement = AddInfoButton(go, "btn_achievement", "icon_trophy", 0.5f * kInfoSpread,
                                          menu->lb_achievement, "lb_achievement");
    ui::Label* free_caption = nullptr;
    menu->btn_cpi =
        AddInfoButton(go, "btn_cpi", "icon_video", 1.5f * kInfoSpread, free_caption, "lb_free");
    LobbyTexts::Bind(free_caption, "Lobby_FreeCoins");
    menu->lb_best_rank->SetText("-");
    menu->lb_achievement->SetText("-");

    // The start button pops in when the countdown ends.
    GameObject* start =
        AddWideButton(go, "btn_start", "button_green", kStartW, kStartH, {0, kStartY, 0});
    AddSprite(start, "icon", "icon_play", kDepthIcon, {-kStartW / 2.0f + 62, 4, 0});
    AddText(start, "lb_start", "Lobby_Start", 56, {30, 4, 0}, kStartW - 140);
    auto* pop = start->AddComponent<ui::TweenScale>();
    pop->from = {0.6f, 0.6f, 1};
    pop->to = {1, 1, 1};
    pop->duration = 0.25f;
    start->SetActive(false);
    menu->btn_start = start;
}

// ---- The character collection ---------------------------------------------------------

PoolTemplate CharacterTemplate(ui::CenterOnChild* center) {
    return PoolTemplate{
        "character", [center](GameObject* parent) {
            GameObject* go = GameObject::Create("character", parent);
            auto* hit = go->AddComponent<ui::Widget>();
            hit->SetDimensions(kCellW, kCellH);
            AddCollider(go, kCellW, kCellH);
            go->AddComponent<ui::DragScrollView>();
            // A tap on a side entry brings it to the middle.
            auto* tap = go->AddComponent<ui::Button>();
            tap->pressedScale = 1;
            tap->onClick.push_back([center, go] { center->CenterOn(go); });
            auto* item = go->AddComponent<CharacterItem>();
            item->char_body = AddCharBody(go, kDepthBody);
            ui::Sprite* cage = AddSprite(go, "prison", "cage", kDepthBody + 2, {0, 4, 0});
            cage->gameObject()->SetLocalScale({kCageScale, kCageScale, 1});
            item->prison = cage->gameObject();
            ui::SetLayerRecursively(go, ui::kLayerUI);
            return go;
        }};
}

void BuildCollection(GameObject* menu_root, ui::Camera* cam) {
    GameObject* go = AddMenu(menu_root, "Menu_Character");
    auto* menu = go->AddComponent<LobbyMenu_Character>();

    menu->btn_main = AddRoundButton(go, "btn_main", "icon_back", {}, 92);
    AnchorAt(menu->btn_main, cam, ui::Anchor::Side::TopLeft, kTopBarInset, -kTopBarInset);
    AnchorAt(AddCoinPill(go, {}), cam, ui::Anchor::Side::Top, 0, -kTopBarInset);
    menu->btn_option = AddRoundButton(go, "btn_option", "icon_settings", {}, 92);
    AnchorAt(menu->btn_option, cam, ui::Anchor::Side::TopRight, -kTopBarInset, -kTopBarInset);
    menu->btn_cpi = AddRoundButton(go, "btn_cpi", "icon_video", {}, 92);
    AnchorAt(menu->btn_cpi, cam, ui::Anchor::Side::TopRight, -kTopBarInset - 110, -kTopBarInset);

    AddText(go, "lb_title", "Lobby_Characters", 60, {0, kTitleY, 0}, 560);
    auto* list = go->AddComponent<CharacterList>();
    list->lb_index = AddLabel(go, "lb_index", 40, {0, kIndexY, 0}, 300, kCaption);

    // The spotlight marks the middle, where the list snaps.
    ui::Sprite* spot = AddSprite(go, "spotlight", "particle_soft", kDepthBack, {0, kListY, 0});
    spot->SetDimensions(420, 420);
    spot->color = kGlow;
    list->icon_select =
        AddSprite(go, "icon_select", "icon_check", kDepthText, {95, kListY + 120, 0})->gameObject();

    // Drags anywhere across the band scroll the list, also between entries.
    GameObject* band = GameObject::Create("drag_area", go);
    band->SetLocalPosition({0, kListY, 0});
    band->AddComponent<ui::Widget>()->SetDimensions(kListClipW, kListClipH);
    AddCollider(band, kListClipW, kListClipH);
    auto* band_drag = band->AddComponent<ui::DragScrollView>();

    GameObject* sv_go = GameObject::Create("scroll_view", go);
    sv_go->SetLocalPosition({0, kListY, 0});
    auto* panel = sv_go->AddComponent<ui::Panel>();
    panel->depth = 1;
    panel->clipping = true;
    panel->clip_size = {kListClipW, kListClipH};
    auto* sv = sv_go->AddComponent<ui::ScrollView>();
    sv->movement = ui::ScrollView::Movement::Horizontal;
    sv->restrictWithinPanel = false;
    band_drag->scrollView = sv;

    GameObject* table_go = GameObject::Create("table", sv_go);
    table_go->SetLocalPosition({0, kCellH / 2.0f, 0});  // the table lays its row out downwards
    auto* table = table_go->AddComponent<ui::Table>();
    table->sorting = ui::Table::Sorting::Alphabetic;
    table->cellWidth = kCellW;
    table->cellHeight = kCellH;
    auto* center = table_go->AddComponent<ui::CenterOnChild>();
    sv->centerOnChild = center;
    auto* pool = AddPool(go, "pool_character", CharacterTemplate(center), 0);
    pool->parent = table_go;

    list->scroll_view = sv;
    list->table = table;
    list->center = center;
    list->pool = pool;

    list->lb_name = AddLabel(go, "lb_name", 64, {0, kNameY, 0}, 600);

    // The actions under the name; exactly one shows for the focused character.
    list->go_select =
        AddWideButton(go, "go_select", "button_green", kActionW, kActionH, {0, kActionY, 0});
    AddText(list->go_select, "lb_select", "Lobby_Select", 50, {0, 4, 0}, kActionW - 60);

    ui::Sprite* in_use = AddSliced(go, "go_selected", "panel_light", kActionW, kActionH - 20,
                                   kDepthBox, {0, kActionY, 0});
    in_use->color = kPill;
    AddSprite(in_use->gameObject(), "icon", "icon_check", kDepthIcon,
              {-kActionW / 2.0f + 58, 0, 0});
    AddText(in_use->gameObject(), "lb_selected", "Lobby_Selected", 46, {30, 0, 0}, kActionW - 140,
            kGold);
    list->go_selected = in_use->gameObject();

    list->go_buy = AddWideButton(go, "go_buy", "button", kBuyW, kActionH, {0, kActionY, 0});
    AddText(list->go_buy, "lb_buy", "Lobby_Buy", 44, {-100, 4, 0}, 210);
    AddSprite(list->go_buy, "icon_coin", "icon_coin", kDepthIcon, {45, 4, 0});
    list->lb_price = AddLabel(list->go_buy, "lb_price", 46, {150, 4, 0}, 130, Color::White());
    list->lb_price->alignment = ui::Label::Alignment::Left;

    ui::Sprite* rescue =
        AddSliced(go, "go_rescue", "panel_purple", kRescueW, kRescueH, kDepthBox, {0, kActionY, 0});
    AddSprite(rescue->gameObject(), "icon", "icon_lock", kDepthIcon, {-kRescueW / 2.0f + 56, 0, 0});
    AddText(rescue->gameObject(), "lb_rescue", "Lobby_Rescue", 36, {36, 0, 0}, kRescueW - 140,
            Color::White(), kRescueH - 20);
    list->go_rescue = rescue->gameObject();

    menu->character_list = list;
    go->SetActive(false);
}

}  // namespace

void BuildLobby() {
    GameObject* scene = GameObject::Create("SceneLobby");
    auto* root = scene->AddComponent<SceneLobby>();
    GameObject* content = GameObject::Create("Root", scene);
    content->SetActive(false);
    root->root = content;

    // Labels bind to their keys as they are built, so the lobby's words must be in first.
    LobbyTexts::Install();

    ui::Camera* game_cam = BuildBackdrop(content);

    GameObject* ui_root = GameObject::Create("UI", content);
    GameObject* cam_go = GameObject::Create("CameraUI", ui_root);
    auto* cam = cam_go->AddComponent<ui::Camera>();
    cam->depth = 10;
    cam->cullingMask = ui::LayerBit(ui::kLayerUI);
    cam->eventReceiver = true;

    GameObject* menu_root = GameObject::Create("MENU", ui_root);
    BuildMainMenu(menu_root, cam);
    BuildCollection(menu_root, cam);
    // The lobby's popups (settings, language, privacy, name, coupon, cross-promotion) go here.
    GameObject* popup_root = GameObject::Create("POPUP", ui_root);
    popup_root->AddComponent<ui::Panel>()->depth = 50;

    GameObject* effects = GameObject::Create("EffectManager", ui_root);
    effects->AddComponent<ui::Panel>()->depth = 60;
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
