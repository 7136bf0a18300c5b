#include "flight/character.h"

#include "data/user_data.h"
#include "engine/application.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "flight/coin_item.h"
#include "flight/game_config.h"
#include "flight/game_manager.h"
#include "flight/hit_checker.h"
#include "framework/zelm_defines.h"

namespace {
constexpr float kDemoSpeed = 100;
constexpr float kCameraLead = 50;  // layout units the camera looks ahead of the flyer
}  // namespace

void Character::SetKind(CharBody::KIND kind) {
    if (char_body) char_body->SetKind(kind);
    const bool afro = kind == CharBody::KIND::char_9;
    if (go_trail_afrochihuahua) go_trail_afrochihuahua->SetActive(afro);
    if (go_trail) go_trail->SetActive(!afro);
}

void Character::Demo() {
    speed = kDemoSpeed;
    SetBodyMotion(CharBody::MOTION::FLY);
    is_play = true;
}

void Character::Play() {
    is_move = true;
    speed = default_speed;
    is_control = true;
    is_play = true;
}

void Character::Jump() {
    if (!is_control) return;
    fly = jump_power * engine::Time::FixedDeltaTime();
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Jump);
}

void Character::Start() {
    if (!hit_checker) return;
    hit_checker->ActionTriggerEnter = [this](engine::Collider2D& other) { OnHitEnter(other); };
    hit_checker->ActionTriggerStay = [this](engine::Collider2D& other) { OnHitStay(other); };
}

void Character::FixedUpdate() {
    if (!GameConfig::is_play || GameConfig::is_pause) return;
    UpdateMove2();
    UpdateCameraFocus();
    if (go_wall) {
        engine::Vec3 p = go_wall->localPosition();
        go_wall->SetLocalPosition({0, p.y, p.z});
    }
}

void Character::UpdateMove2() {
    const float dt = engine::Time::DeltaTime();
    engine::Vec3 p = gameObject()->localPosition();
    if (is_play) p.x += dt * speed;
    if (is_move) {
        SetBodyMotion(fly > 0 ? CharBody::MOTION::FLY : CharBody::MOTION::IDLE);
        fly -= gravity * dt;
        p.y += fly;
    }
    gameObject()->SetLocalPosition(p);
}

void Character::UpdateCameraFocus() {
    if (!camera_game) return;
    // Moved through its local position: the x offset in world units, undone by the parents' scale.
    const float target = gameObject()->position().x + ZelmDefines::GetWorldPoint(kCameraLead);
    const float scale = camera_game->parent() ? camera_game->parent()->lossyScale().x : 1.0f;
    engine::Vec3 c = camera_game->localPosition();
    c.x += (target - camera_game->position().x) / (scale != 0 ? scale : 1.0f);
    camera_game->SetLocalPosition(c);
}

void Character::SetBodyMotion(CharBody::MOTION motion) {
    if (char_body && char_body->Motion() != motion) char_body->UpdateMotion(motion);
}

void Character::OnHitStay(engine::Collider2D& other) {
    if (!other.gameObject()->CompareTag("Ceiling")) return;
    if (is_play && fly > 0) fly = -gravity;
}

void Character::OnHitEnter(engine::Collider2D& other) {
    engine::GameObject* go = other.gameObject();
    const bool vibration = UserData::Instance()->is_vibration;
    if (go->CompareTag("Wall")) {
        engine::Trace::Emit("contact", {{"tag", "Wall"}});
        if (is_play) {
            ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Wall);
            if (vibration) engine::Application::Vibrate();
        }
        is_control = false;
        is_play = false;
        if (fly > 0) fly = 0;
    } else if (go->CompareTag("Ground")) {
        engine::Trace::Emit("contact", {{"tag", "Ground"}});
        if (is_play && vibration) engine::Application::Vibrate();
        is_control = false;
        is_play = false;
        is_move = false;
        if (GameConfig::is_play) {
            SetBodyMotion(CharBody::MOTION::DIE);
            ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Ground);
            if (GameManager* gm = GameManager::Instance()) gm->GameOver();
        }
    } else if (go->CompareTag("Ceiling")) {
        engine::Trace::Emit("contact", {{"tag", "Ceiling"}});
    } else if (go->CompareTag("Coin")) {
        CoinItem* coin = go->GetComponentInParent<CoinItem>();
        if (!coin || !coin->is_live) return;
        GameConfig::score += 1;
        GameConfig::coin += coin->kind == CoinItem::KIND::BIG ? 3 : 1;
        if (engine::Trace::Enabled())
            engine::Trace::Emit("coin", {{"score", GameConfig::score}, {"coin", GameConfig::coin}});
        coin->OnHit();
    }
}
