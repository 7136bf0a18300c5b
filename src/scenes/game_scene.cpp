// The game scene: the course world seen by the game camera (backdrop, walls, coins, cage,
// ground, ceiling, the flyer) and the interface seen by the UI camera (the full-screen jump
// button, score, coin total, best badge, pause button, start hint, popups).
//
// The interface lives far above the course: contacts are computed for every collider, so
// keeping the buttons' colliders out of the flyer's reach keeps them out of its contacts.
#include <string>

#include "engine/object.h"
#include "engine/physics.h"
#include "flight/char_body.h"
#include "flight/character.h"
#include "flight/coin_item.h"
#include "flight/field_manager.h"
#include "flight/flight_autopilot.h"
#include "flight/game_bg.h"
#include "flight/game_config.h"
#include "flight/game_manager.h"
#include "flight/ground_strip.h"
#include "flight/guide_ui.h"
#include "flight/hit_checker.h"
#include "flight/planet_item.h"
#include "flight/prison_item.h"
#include "flight/scene_game.h"
#include "flight/star_item.h"
#include "flight/wall_bot_item.h"
#include "flight/wall_top_item.h"
#include "framework/menu_base.h"
#include "framework/number_ui.h"
#include "framework/pool_manager.h"
#include "framework/zelm_defines.h"
#include "scenes/build_helpers.h"
#include "scenes/scene_builders.h"
#include "ui/anchor.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/label.h"
#include "ui/sprite.h"
#include "ui/widget.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::Vec3;

// Layout of the course, in layout units (the view is 1280 high, centred on y = 0).
constexpr float kUiOffsetY = 20000;  // where the interface lives, far from the course
constexpr float kFlyerStartY = 60;
constexpr float kCameraLead = 50;
constexpr float kGroundTop = FieldManager::kGroundY;
constexpr float kCeilingHeight = 64;
constexpr float kViewTop = ui::Camera::kLayoutHeight / 2;
constexpr float kTileWidth = 360;
constexpr int kPanelWidth = 2400, kPanelHeight = 1400;
constexpr int kWallWidth = 120;
constexpr float kFlyerColliderW = 80, kFlyerColliderH = 68;
constexpr float kCoinSize = 56;
constexpr float kCageW = 150, kCageH = 160;

// Draw depths inside the game camera.
constexpr int kDepthPanel = -200, kDepthTrail = 15, kDepthWall = 0, kDepthCage = 12,
              kDepthFlyer = 20, kDepthGround = 30;

void AddCollider(GameObject* go, const std::string& tag, float w, float h,
                 engine::Vec2 offset = {}) {
    go->SetTag(tag);
    auto* c = go->AddComponent<engine::BoxCollider2D>();
    c->size = {w, h};
    c->offset = offset;
}

// A word over a textless badge, in the look the badge art expects; it follows the language and
// shrinks to its box, which is the badge's free area (w x h, centred at `pos`).
ui::Label* AddBadgeText(GameObject* badge, const std::string& key, int size, int w, int h, Vec3 pos,
                        engine::Color color, float outline, int depth) {
    GameObject* go = GameObject::Create("lb_text", badge);
    go->SetLocalPosition(pos);
    auto* l = go->AddComponent<ui::Label>();
    l->fontSize = size;
    l->bold = true;
    l->color = color;
    l->effect = ui::Label::Effect::Outline;
    l->effectColor = engine::Color::RGBA(0x2b, 0x20, 0x40);
    l->effectDistance = outline;
    l->SetDimensions(w, h);
    l->depth = depth;
    ZelmDefines::LocalizeLabel(l, key);
    return l;
}

// ---- Pooled course and backdrop pieces --------------------------------------------------

PoolTemplate WallTemplate(bool top, ui::Camera* camera) {
    const std::string name = top ? "WallTop" : "WallBot";
    return PoolTemplate{name, [top, camera, name](GameObject* parent) {
                            GameObject* go = GameObject::Create(name, parent);
                            go->SetTag("Wall");
                            go->AddComponent<engine::BoxCollider2D>();
                            auto* s = go->AddComponent<ui::Sprite>();
                            s->SetSprite(top ? "wall_top" : "wall_bot");
                            s->type = ui::Sprite::Type::Sliced;
                            s->pivot = ui::Pivot::Bottom;
                            s->depth = kDepthWall;
                            s->SetDimensions(kWallWidth, 100);
                            if (top) {
                                auto* item = go->AddComponent<wall_top_item>();
                                item->widget = s;
                                item->camera = camera;
                            } else {
                                go->AddComponent<wall_bot_item>()->widget = s;
                            }
                            ui::SetLayerRecursively(go, ui::kLayerGame);
                            return go;
                        }};
}

PoolTemplate CoinTemplate() {
    return PoolTemplate{"Coin", [](GameObject* parent) {
                            GameObject* go = GameObject::Create("Coin", parent);
                            AddCollider(go, "Coin", kCoinSize, kCoinSize);
                            auto* coin = go->AddComponent<CoinItem>();
                            coin->icon = AddSprite(go, "icon", "coin", 10);
                            ui::SetLayerRecursively(go, ui::kLayerGame);
                            return go;
                        }};
}

PoolTemplate PlanetTemplate() {
    return PoolTemplate{"Planet", [](GameObject* parent) {
                            GameObject* go = GameObject::Create("Planet", parent);
                            auto* item = go->AddComponent<PlanetItem>();
                            item->img = AddSprite(go, "img", "dorvik_planet01",
                                                  GameConfig::depth_planet_near);
                            ui::SetLayerRecursively(go, ui::kLayerGame);
                            return go;
                        }};
}

PoolTemplate StarTemplate() {
    return PoolTemplate{"Star", [](GameObject* parent) {
                            GameObject* go = GameObject::Create("Star", parent);
                            auto* item = go->AddComponent<StarItem>();
                            item->img =
                                AddSprite(go, "img", "dorvik_star01", GameConfig::depth_star);
                            ui::SetLayerRecursively(go, ui::kLayerGame);
                            return go;
                        }};
}

PoolManager* AddPool(GameObject* parent, const std::string& name, PoolTemplate tmpl,
                     int first_count) {
    GameObject* go = GameObject::Create(name, parent);
    auto* pool = go->AddComponent<PoolManager>();
    pool->templateObject = std::move(tmpl);
    pool->firstCount = first_count;
    return pool;
}

// ---- The course world -------------------------------------------------------------------

struct World {
    ui::Camera* camera = nullptr;
    Character* character = nullptr;
    FieldManager* field = nullptr;
};

// Edge markers that ride along with the camera.
void AddEdgeMarkers(GameObject* camera_go, GameObject*& left, GameObject*& right) {
    const float half = ui::Camera::ViewSize().x / 2;
    left = GameObject::Create("pos_left", camera_go);
    left->SetLocalPosition({-half, 0, 0});
    right = GameObject::Create("pos_right", camera_go);
    right->SetLocalPosition({half, 0, 0});
}

void BuildBackdrop(GameObject* world, ui::Camera* camera) {
    GameObject* go = GameObject::Create("GameBG", world);
    auto* bg = go->AddComponent<GameBG>();
    bg->camera = camera;
    bg->is_random_color = true;
    ui::Widget** fields[] = {&bg->field_0, &bg->field_1, &bg->field_2};
    for (int i = 0; i < 3; ++i) {
        ui::Sprite* panel = AddSprite(go, "field_" + std::to_string(i), "white", kDepthPanel);
        panel->pivot = ui::Pivot::Left;
        panel->SetDimensions(kPanelWidth, kPanelHeight);
        *fields[i] = panel;
    }
    AddEdgeMarkers(camera->gameObject(), bg->pos_left, bg->pos_right);
    bg->pool_planet = AddPool(go, "pool_planet", PlanetTemplate(), 8);
    bg->pool_star = AddPool(go, "pool_star", StarTemplate(), 40);
}

void BuildCourse(GameObject* world, World& w) {
    GameObject* go = GameObject::Create("FieldManager", world);
    auto* field = go->AddComponent<FieldManager>();
    field->camera = w.camera;
    AddEdgeMarkers(w.camera->gameObject(), field->pos_left, field->pos_right);
    field->pool_wall_top = AddPool(go, "pool_wall_top", WallTemplate(true, w.camera), 4);
    field->pool_wall_bot = AddPool(go, "pool_wall_bot", WallTemplate(false, w.camera), 4);
    field->pool_coin = AddPool(go, "pool_coin", CoinTemplate(), 16);

    // The cage: the caged character behind bars, a help bubble above.
    GameObject* cage = GameObject::Create("PrisonItem", go);
    auto* prison = cage->AddComponent<PrisonItem>();
    AddCollider(cage, "Prison", kCageW, kCageH);
    prison->hit_checker = cage->AddComponent<HitChecker>();
    GameObject* body_go = GameObject::Create("char_body", cage);
    auto* body = body_go->AddComponent<CharBody>();
    body->spr_idle = AddSprite(body_go, "spr_idle", "char_0_fly_0", kDepthCage);
    body->spr_die = AddSprite(body_go, "spr_die", "char_0_die", kDepthCage);
    prison->char_body = body;
    prison->rescue_anim = AddSprite(cage, "cage", "cage", kDepthCage + 1)->gameObject();
    prison->go_help =
        AddSprite(cage, "go_help", "help_bubble", kDepthCage + 2, {70, 120, 0})->gameObject();
    // The bubble's body is its upper 120 x 58; the tail hangs below.
    AddBadgeText(prison->go_help, "Game_Help", 28, 104, 44, {0, 9, 0},
                 engine::Color::RGBA(0xff, 0x3d, 0x6e), 1, kDepthCage + 3);
    field->prison_item = prison;
    w.field = field;
}

void BuildEdges(GameObject* world, ui::Camera* camera) {
    const float view_w = ui::Camera::ViewSize().x;
    const int tiles = static_cast<int>(view_w / kTileWidth) + 3;
    GameObject* cam_go = camera->gameObject();

    // The strips scroll by whole tiles; the colliders ride with the camera.
    auto strip = [&](const std::string& name, const std::string& sprite, float y, ui::Pivot pivot) {
        GameObject* go = GameObject::Create(name, world);
        go->SetLocalPosition({0, y, 0});
        auto* s = go->AddComponent<GroundStrip>();
        s->camera = cam_go;
        s->tile_width = kTileWidth;
        for (int i = -1; i < tiles; ++i) {
            ui::Sprite* tile = AddSprite(go, "tile", sprite, kDepthGround, {i * kTileWidth, 0, 0});
            tile->pivot = pivot;
        }
    };
    strip("Ground", "ground", kGroundTop, ui::Pivot::Top);
    strip("Ceiling", "ceiling", kViewTop, ui::Pivot::Top);

    constexpr float kThick = 400;
    GameObject* ground = GameObject::Create("GroundCollider", cam_go);
    AddCollider(ground, "Ground", view_w * 3, kThick, {0, kGroundTop - kThick / 2});
    GameObject* ceiling = GameObject::Create("CeilingCollider", cam_go);
    AddCollider(ceiling, "Ceiling", view_w * 3, kThick,
                {0, kViewTop - kCeilingHeight + kThick / 2});
}

Character* BuildFlyer(GameObject* world, ui::Camera* camera) {
    GameObject* go = GameObject::Create("Character", world);
    go->SetLocalPosition({0, kFlyerStartY, 0});
    go->AddComponent<engine::TriggerBody>();
    AddCollider(go, "Character", kFlyerColliderW, kFlyerColliderH);
    auto* c = go->AddComponent<Character>();
    c->hit_checker = go->AddComponent<HitChecker>();
    c->camera_game = camera->gameObject();

    GameObject* body_go = GameObject::Create("char_body", go);
    auto* body = body_go->AddComponent<CharBody>();
    body->spr_idle = AddSprite(body_go, "spr_idle", "char_0_fly_0", kDepthFlyer);
    body->spr_fly = AddSprite(body_go, "spr_fly", "char_0_fly_0", kDepthFlyer);
    body->spr_fly_animation = body->spr_fly->gameObject()->AddComponent<ui::SpriteAnimation>();
    body->spr_fly_animation->framesPerSecond = 12;
    body->spr_die = AddSprite(body_go, "spr_die", "char_0_die", kDepthFlyer);
    c->char_body = body;

    // Trails: a soft glow behind the flyer (a warmer one for the dog with the afro).
    ui::Sprite* trail = AddSprite(go, "go_trail", "particle_soft", kDepthTrail, {-50, 0, 0});
    trail->color = engine::Color::RGBA(150, 200, 255, 140);
    c->go_trail = trail->gameObject();
    ui::Sprite* afro =
        AddSprite(go, "go_trail_afrochihuahua", "particle_soft", kDepthTrail, {-50, 0, 0});
    afro->color = engine::Color::RGBA(255, 170, 90, 160);
    c->go_trail_afrochihuahua = afro->gameObject();
    c->go_wall = GameObject::Create("go_wall", go);
    return c;
}

void BuildWorld(GameObject* content, World& w) {
    GameObject* world = GameObject::Create("World", content);
    GameObject* cam_go = GameObject::Create("CameraGame", world);
    cam_go->SetLocalPosition({kCameraLead, 0, 0});
    w.camera = cam_go->AddComponent<ui::Camera>();
    w.camera->depth = 0;
    w.camera->cullingMask = ui::LayerBit(ui::kLayerGame);
    w.camera->clearBackground = true;
    w.camera->backgroundColor = engine::Color::RGBA(0x1e, 0x2a, 0x3b);

    BuildBackdrop(world, w.camera);
    BuildCourse(world, w);
    BuildEdges(world, w.camera);
    w.character = BuildFlyer(world, w.camera);
    ui::SetLayerRecursively(world, ui::kLayerGame);
}

// ---- The interface ----------------------------------------------------------------------

ui::Anchor* AnchorTo(GameObject* go, ui::Camera* cam, ui::Anchor::Side side, int x, int y) {
    auto* a = go->AddComponent<ui::Anchor>();
    a->target = cam;
    a->stretch = false;
    a->side = side;
    a->pixelOffset = {static_cast<float>(x), static_cast<float>(y)};
    return a;
}

void BuildInterface(GameObject* content, GameManager* gm, const World& w) {
    GameObject* ui_root = GameObject::Create("UI", content);
    ui_root->SetLocalPosition({0, kUiOffsetY, 0});
    GameObject* cam_go = GameObject::Create("CameraUI", ui_root);
    auto* cam = cam_go->AddComponent<ui::Camera>();
    cam->depth = 10;
    cam->cullingMask = ui::LayerBit(ui::kLayerUI);
    cam->eventReceiver = true;
    const engine::Vec2 view = ui::Camera::ViewSize();

    // The whole screen is the jump button; everything else sits above it.
    GameObject* jump = GameObject::Create("btn_jump", ui_root);
    auto* jump_area = jump->AddComponent<ui::Widget>();
    jump_area->SetDimensions(4000, 4000);
    jump_area->depth = -1000;
    jump->AddComponent<engine::BoxCollider2D>()->size = {4000, 4000};
    auto* btn_jump = jump->AddComponent<ui::Button>();
    btn_jump->pressedScale = 1;

    GameObject* hud = GameObject::Create("HUD", ui_root);
    // Score, big and centred at the top; the best badge shows under it once beaten.
    GameObject* score_go = GameObject::Create("lb_score", hud);
    score_go->SetLocalPosition({0, view.y / 2 - 150, 0});
    auto* lb_score = score_go->AddComponent<ui::Label>();
    lb_score->fontSize = 110;
    lb_score->bold = true;
    lb_score->effect = ui::Label::Effect::Outline;
    lb_score->SetDimensions(400, 130);
    lb_score->depth = 10;
    lb_score->SetText("0");
    AnchorTo(score_go, cam, ui::Anchor::Side::Top, 0, -150);

    ui::Sprite* best = AddSprite(hud, "go_best_score", "badge_best", 10, {0, view.y / 2 - 250, 0});
    AnchorTo(best->gameObject(), cam, ui::Anchor::Side::Top, 0, -250);
    // The ribbon's middle band is 104 x 40, 4 units above the sprite's centre.
    AddBadgeText(best->gameObject(), "Game_Best", 24, 88, 32, {0, 4, 0}, engine::Color::White(), 2,
                 11);
    best->gameObject()->SetActive(false);

    // Coin total, top left.
    GameObject* coin_go = GameObject::Create("coin", hud);
    coin_go->SetLocalPosition({-view.x / 2 + 60, view.y / 2 - 60, 0});
    AnchorTo(coin_go, cam, ui::Anchor::Side::TopLeft, 60, -60);
    AddSprite(coin_go, "icon_coin", "icon_coin", 10);
    GameObject* n_coin_go = GameObject::Create("n_coin", coin_go);
    n_coin_go->SetLocalPosition({44, 0, 0});
    auto* lb_coin = n_coin_go->AddComponent<ui::Label>();
    lb_coin->fontSize = 48;
    lb_coin->bold = true;
    lb_coin->effect = ui::Label::Effect::Outline;
    lb_coin->alignment = ui::Label::Alignment::Left;
    lb_coin->SetDimensions(300, 60);
    lb_coin->depth = 10;
    auto* n_coin = n_coin_go->AddComponent<NumberUI>();
    n_coin->align = NumberUI::Align::LEFT;
    n_coin->format = NumberUI::Format::Comma;
    n_coin->animate.isChange = true;
    n_coin->animate.time = 0.5f;

    // Pause button, top right.
    ui::Sprite* pause = AddSprite(hud, "btn_pause", "button_round_normal", 10,
                                  {view.x / 2 - 70, view.y / 2 - 70, 0});
    pause->gameObject()->AddComponent<engine::BoxCollider2D>()->size = {88, 88};
    auto* btn_pause = pause->gameObject()->AddComponent<ui::Button>();
    btn_pause->normalSprite = "button_round_normal";
    btn_pause->pressedSprite = "button_round_pressed";
    AddSprite(pause->gameObject(), "icon", "icon_pause", 11);
    AnchorTo(pause->gameObject(), cam, ui::Anchor::Side::TopRight, -70, -70);

    // Start hint: the chosen character and a tapping finger.
    GameObject* guide_go = GameObject::Create("guide_ui", ui_root);
    guide_go->SetLocalPosition({0, -220, 0});
    auto* guide = guide_go->AddComponent<GuideUI>();
    guide->spr_char = AddSprite(guide_go, "spr_char", "char_0_fly_2", 20, {0, 0, 0});
    AddSprite(guide_go, "icon_tap", "icon_tap", 21, {60, -80, 0});
    guide_go->SetActive(false);

    GameObject* popup_root = GameObject::Create("POPUP", ui_root);
    BuildGamePopups(popup_root);
    GameObject* menu_root = GameObject::Create("MENU", ui_root);
    GameObject::Create("GameMenu_Main", menu_root)->AddComponent<MenuBase>();

    ui::SetLayerRecursively(ui_root, ui::kLayerUI);

    gm->camera_game = w.camera;
    gm->camera_ui = cam;
    gm->btn_jump = btn_jump;
    gm->btn_pause = btn_pause;
    gm->guide_ui = guide;
    gm->go_best_score = best->gameObject();
    gm->character = w.character;
    gm->field_manater = w.field;
    gm->lb_score = lb_score;
    gm->n_coin = n_coin;
    gm->POPUP = popup_root;
    gm->MENU = menu_root;

    auto* pilot = ui_root->AddComponent<FlightAutopilot>();
    pilot->game_manager = gm;
    pilot->character = w.character;
    pilot->field_manager = w.field;
    pilot->btn_jump = btn_jump;
}

}  // namespace

void BuildGame() {
    GameObject* scene = GameObject::Create("SceneGame");
    auto* root = scene->AddComponent<SceneGame>();
    GameObject* content = GameObject::Create("Root", scene);
    content->SetActive(false);
    root->root = content;

    World w;
    BuildWorld(content, w);
    // The controller comes after the world, so its creation finds every piece in place.
    auto* gm = GameObject::Create("GameManager", content)->AddComponent<GameManager>();
    BuildInterface(content, gm, w);
}

}  // namespace scenes
