// "World": what the game camera sees. The space backdrop; the course (pooled walls and coins,
// the cage with a caged character); the ground and ceiling strips with their colliders riding
// with the camera; and the flyer with its glow trails.
#include <algorithm>
#include <cmath>
#include <string>

#include "data/comfort.h"
#include "engine/component.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "flight/char_body.h"
#include "flight/character.h"
#include "flight/coin_item.h"
#include "flight/field_manager.h"
#include "flight/ghost.h"
#include "flight/ground_strip.h"
#include "flight/hit_checker.h"
#include "flight/prison_item.h"
#include "flight/run_tape.h"
#include "flight/wall_bot_item.h"
#include "flight/wall_top_item.h"
#include "framework/pool_manager.h"
#include "scenes/game/game_screens.h"
#include "ui/camera.h"
#include "ui/sprite.h"

namespace scenes::game {
namespace {

using engine::GameObject;

// Every collider's size and place is the flight core's, so the re-fly meets the same walls,
// coins and cage (flight/core/flight_rules.h). Colliders keep inside what is drawn: the flyer's
// fits every character's every flying frame, the coin's the coin's disc, the cage's its bars
// and floor.
namespace geo = flight::geometry;
constexpr float kFlyerStartY = geo::kFlyerStartY;
constexpr float kCameraLead = geo::kCameraLead;
constexpr float kGroundTop = geo::kGroundTop;
constexpr float kCeilingHeight = geo::kCeilingHeight;
constexpr float kViewTop = geo::kViewTop;
static_assert(kViewTop == ui::Camera::kLayoutHeight / 2);
constexpr float kTileWidth = 360;
constexpr int kWallWidth = geo::kWallWidth;
constexpr float kFlyerColliderW = geo::kFlyerW, kFlyerColliderH = geo::kFlyerH;
constexpr engine::Vec2 kFlyerColliderOffset{geo::kFlyerOffset.x, geo::kFlyerOffset.y};
constexpr float kCoinSize = geo::kCoinSize;
constexpr float kCageW = geo::kCageW, kCageH = geo::kCageH;
constexpr int kHaloSize = 150;

// Draw depths inside the game camera.
constexpr int kDepthTrail = 15, kDepthWall = 0, kDepthCoin = 10, kDepthCage = 12, kDepthGhost = 18,
              kDepthFlyer = 20, kDepthGround = 30;

PoolTemplate WallTemplate(bool top, ui::Camera* camera) {
    const std::string name = top ? "WallTop" : "WallBot";
    // High contrast is read as the course is built: the switch lives in the lobby.
    const bool bright = comfort::HighContrast();
    return PoolTemplate{
        name, [top, camera, name, bright](GameObject* parent) {
            GameObject* go = GameObject::Create(name, parent);
            go->SetTag("Wall");
            go->AddComponent<engine::BoxCollider2D>();
            auto* s = go->AddComponent<ui::Sprite>();
            s->SetSprite(std::string(top ? "wall_top" : "wall_bot") + (bright ? "_hc" : ""));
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
                            AddCollider(go, kCoinSize, kCoinSize, {}, "Coin");
                            auto* coin = go->AddComponent<CoinItem>();
                            coin->icon = AddSprite(go, "icon", "coin", kDepthCoin);
                            ui::SetLayerRecursively(go, ui::kLayerGame);
                            return go;
                        }};
}

// The cage: the caged character behind bars, a help bubble above.
PrisonItem* BuildCage(GameObject* field) {
    GameObject* cage = GameObject::Create("PrisonItem", field);
    auto* prison = cage->AddComponent<PrisonItem>();
    AddCollider(cage, kCageW, kCageH, {}, "Prison");
    prison->hit_checker = cage->AddComponent<HitChecker>();
    prison->char_body = AddCharBody(cage, kDepthCage, false);
    prison->rescue_anim = AddSprite(cage, "cage", "cage", kDepthCage + 1)->gameObject();
    prison->go_help =
        AddSprite(cage, "go_help", "help_bubble", kDepthCage + 2, {70, 120, 0})->gameObject();
    // The word shrinks into the bubble's body (its upper 120 x 58; the tail hangs below).
    AddText(prison->go_help, "lb_text", "Game_Help",
            {.size = 28, .color = palette::kHelp, .depth = kDepthCage + 3, .effectDistance = 1},
            {0, 9, 0}, 104, 44);
    return prison;
}

void BuildCourse(GameObject* world, World& w) {
    GameObject* go = GameObject::Create("FieldManager", world);
    auto* field = go->AddComponent<FieldManager>();
    field->camera = w.camera;
    AddViewEdges(w.camera->gameObject(), field->pos_left, field->pos_right);
    field->pool_wall_top = AddPool(go, "pool_wall_top", WallTemplate(true, w.camera), 4);
    field->pool_wall_bot = AddPool(go, "pool_wall_bot", WallTemplate(false, w.camera), 4);
    field->pool_coin = AddPool(go, "pool_coin", CoinTemplate(), 16);
    field->prison_item = BuildCage(go);
    w.field = field;
}

// Keeps a ground or ceiling strip and its collider as wide as the view: a window made wider
// (or full screen) gets more tiles on both sides and a wider collider, never a gap at its
// edges. The strip sits on a whole tile at or left of the camera, so the view spans at most
// from half a view left of the strip to a tile and half a view right of it.
class EdgeFitter : public engine::Component {
public:
    std::string sprite;
    int first = 0, last = -1;  // tile numbers made so far; tile n is centred at n tiles
    engine::BoxCollider2D* collider = nullptr;

    void Fit() {
        const float half = ui::Camera::ViewSize().x / 2;
        // The tiles only ever grow, and the collider only ever widens: a view as wide as at
        // the last fit has nothing to add.
        if (half == fitted_half_ && last >= first) {
            if (collider && collider->size.x < 6 * half) collider->size.x = 6 * half;
            return;
        }
        fitted_half_ = half;
        const int lo = static_cast<int>(std::floor((kTileWidth / 2 - half) / kTileWidth));
        const int hi = static_cast<int>(std::ceil((half + kTileWidth / 2) / kTileWidth));
        if (last < first) {  // the first row, with room to spare on the right
            first = -1;
            last = std::max(hi, static_cast<int>(2 * half / kTileWidth) + 2);
            for (int n = first; n <= last; ++n) AddTile(n);
        }
        while (first > lo) AddTile(--first);
        while (last < hi) AddTile(++last);
        if (collider) collider->size.x = std::max(collider->size.x, 6 * half);
    }
    void LateUpdate() override { Fit(); }

private:
    float fitted_half_ = -1;

    void AddTile(int n) {
        ui::Sprite* tile =
            AddSprite(gameObject(), "tile", sprite, kDepthGround, {n * kTileWidth, 0, 0});
        tile->pivot = ui::Pivot::Top;
        tile->gameObject()->layer = gameObject()->layer;
    }
};

void BuildEdges(GameObject* world, ui::Camera* camera) {
    const float view_w = ui::Camera::ViewSize().x;
    GameObject* cam_go = camera->gameObject();

    // The strips scroll by whole tiles; the colliders ride with the camera.
    auto edge = [&](const std::string& name, const std::string& sprite, float y) {
        GameObject* go = AddNode(world, name, {0, y, 0});
        auto* s = go->AddComponent<GroundStrip>();
        s->camera = cam_go;
        s->tile_width = kTileWidth;
        auto* fit = go->AddComponent<EdgeFitter>();
        fit->sprite = sprite;
        fit->Fit();
        return fit;
    };
    EdgeFitter* ground = edge("Ground", "ground", kGroundTop);
    EdgeFitter* ceiling = edge("Ceiling", "ceiling", kViewTop);

    constexpr float kThick = geo::kEdgeThick;
    GameObject* ground_hit = GameObject::Create("GroundCollider", cam_go);
    AddCollider(ground_hit, view_w * 3, kThick, {0, kGroundTop - kThick / 2}, "Ground");
    ground->collider = ground_hit->GetComponent<engine::BoxCollider2D>();
    GameObject* ceiling_hit = GameObject::Create("CeilingCollider", cam_go);
    AddCollider(ceiling_hit, view_w * 3, kThick, {0, kViewTop - kCeilingHeight + kThick / 2},
                "Ceiling");
    ceiling->collider = ceiling_hit->GetComponent<engine::BoxCollider2D>();
}

Character* BuildFlyer(GameObject* world, ui::Camera* camera) {
    GameObject* go = AddNode(world, "Character", {0, kFlyerStartY, 0});
    go->AddComponent<engine::TriggerBody>();
    AddCollider(go, kFlyerColliderW, kFlyerColliderH, kFlyerColliderOffset, "Character");
    auto* c = go->AddComponent<Character>();
    c->hit_checker = go->AddComponent<HitChecker>();
    c->camera_game = camera->gameObject();

    c->char_body = AddCharBody(go, kDepthFlyer);
    c->char_body->spr_fly_animation->framesPerSecond = 12;

    // Trails: a soft glow behind the flyer (a warmer one for the dog with the afro).
    ui::Sprite* trail = AddSprite(go, "go_trail", "particle_soft", kDepthTrail, {-50, 0, 0});
    trail->color = palette::kTrail;
    c->go_trail = trail->gameObject();
    ui::Sprite* afro =
        AddSprite(go, "go_trail_afrochihuahua", "particle_soft", kDepthTrail, {-50, 0, 0});
    afro->color = palette::kWarmTrail;
    c->go_trail_afrochihuahua = afro->gameObject();
    c->go_wall = GameObject::Create("go_wall", go);
    if (comfort::HighContrast()) {
        ui::Sprite* halo = AddSprite(go, "go_halo", "particle_soft", kDepthFlyer - 1);
        halo->SetDimensions(kHaloSize, kHaloSize);
        halo->color = palette::kHalo;
    }
    return c;
}

// The best run's ghost: the character's art only, no collider and no trail. Made before the
// flyer, so in each physics step it reads where the flyer was before the flyer moves.
Ghost* BuildGhost(GameObject* world) {
    GameObject* go = AddNode(world, "Ghost", {0, kFlyerStartY, 0});
    auto* ghost = go->AddComponent<Ghost>();
    ghost->char_body = AddCharBody(go, kDepthGhost);
    ghost->char_body->spr_fly_animation->framesPerSecond = 12;
    return ghost;
}

}  // namespace

void BuildWorld(GameObject* content, World& w) {
    GameObject* world = GameObject::Create("World", content);
    // First in the world, so it counts each physics step before the flyer moves in it.
    auto* tape = world->AddComponent<RunTape>();
    w.camera = AddGameCamera(world, {kCameraLead, 0, 0});
    AddSpaceBackdrop(world, w.camera,
                     {.randomColor = true, .planets = 8, .sparesForTheView = true});
    BuildCourse(world, w);
    BuildEdges(world, w.camera);
    Ghost* ghost = BuildGhost(world);
    w.character = BuildFlyer(world, w.camera);
    ghost->player = w.character;
    tape->field = w.field;
    tape->character = w.character;
    ui::SetLayerRecursively(world, ui::kLayerGame);
}

}  // namespace scenes::game
