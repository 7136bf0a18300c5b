/*
 * Connects the flight rules to the engine. Each fixed step moves the flyer through
 * flight::StepFlyer and then the camera, while Start binds the hit checker's trigger events to the
 * two contact handlers, which pass contacts on to the rules. Coins add to the shared totals in
 * GameConfig, and touching the ground during a run ends it through GameManager.
 */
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
constexpr float kCameraLead = flight::geometry::kCameraLead;
}  // namespace

void Character::SetKind(CharBody::KIND kind) {
    if (char_body) char_body->SetKind(kind);
    // One kind has its own trail; the two trails are switched in opposite directions so that they
    // never show together.
    const bool afro = kind == CharBody::KIND::char_9;
    if (go_trail_afrochihuahua) go_trail_afrochihuahua->SetActive(afro);
    if (go_trail) go_trail->SetActive(!afro);
}

void Character::Demo() {
    flight::StartDemo(*this);
    SetBodyMotion(CharBody::MOTION::FLY);
}

void Character::Play() {
    flight::StartRun(*this);
}

void Character::Jump() {
    if (!flight::Jump(*this, engine::Time::FixedDeltaTime())) return;
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Jump);
}

void Character::Start() {
    if (!hit_checker) return;
    hit_checker->ActionTriggerEnter = [this](engine::Collider2D& other) { OnHitEnter(other); };
    hit_checker->ActionTriggerStay = [this](engine::Collider2D& other) { OnHitStay(other); };
}

void Character::FixedUpdate() {
    // These are the run-wide flags in GameConfig, not the flyer's inherited is_play.
    if (!GameConfig::is_play || GameConfig::is_pause) return;
    UpdateMove2();
    // Must follow the move, because it reads the flyer's new world position; the other way round
    // the camera would trail by a step.
    UpdateCameraFocus();
    if (go_wall) {
        engine::Vec3 p = go_wall->localPosition();
        go_wall->SetLocalPosition({0, p.y, p.z});
    }
}

void Character::UpdateMove2() {
    const float dt = engine::Time::DeltaTime();
    engine::Vec3 p = gameObject()->localPosition();
    flight::Point place{p.x, p.y};
    // Sampled before the step, so the choice of sprite rests on the state the step began with,
    // whatever StepFlyer does to it.
    const bool moving = is_move;
    const bool rising = flight::StepFlyer(*this, place, dt);
    if (moving) SetBodyMotion(rising ? CharBody::MOTION::FLY : CharBody::MOTION::IDLE);
    gameObject()->SetLocalPosition({place.x, place.y, p.z});
}

void Character::UpdateCameraFocus() {
    if (!camera_game) return;
    // Moved through its local position: the x offset in world units, undone by the parents' scale.
    const float target = gameObject()->position().x + ZelmDefines::GetWorldPoint(kCameraLead);
    const float scale = camera_game->parent() ? camera_game->parent()->lossyScale().x : 1.0f;
    engine::Vec3 c = camera_game->localPosition();
    // Turns a world distance into a local one: a gap of 30 under a parent scaled 0.5 needs a local
    // shift of 60. A zero scale counts as 1 to avoid dividing by zero.
    c.x += (target - camera_game->position().x) / (scale != 0 ? scale : 1.0f);
    camera_game->SetLocalPosition(c);
}

void Character::SetBodyMotion(CharBody::MOTION motion) {
    if (char_body && char_body->Motion() != motion) char_body->UpdateMotion(motion);
}

void Character::OnHitStay(engine::Collider2D& other) {
    if (!other.gameObject()->CompareTag("Ceiling")) return;
    flight::StayAtCeiling(*this);
}

void Character::OnHitEnter(engine::Collider2D& other) {
    engine::GameObject* go = other.gameObject();
    const bool vibration = UserData::Instance()->is_vibration;
    if (go->CompareTag("Wall")) {
        engine::Trace::Emit("contact", {{"tag", "Wall"}});
        // Tested before HitWall gets the flyer, so sound and vibration depend on its state at the
        // moment of contact.
        if (is_play) {
            ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Wall);
            if (vibration) engine::Application::Vibrate();
        }
        flight::HitWall(*this);
    } else if (go->CompareTag("Ground")) {
        engine::Trace::Emit("contact", {{"tag", "Ground"}});
        if (is_play && vibration) engine::Application::Vibrate();
        flight::HitGround(*this);
        // The dead sprite, the sound and GameOver hang on the run-wide flag, the vibration above
        // on the flyer's own; HitGround runs in either case.
        if (GameConfig::is_play) {
            SetBodyMotion(CharBody::MOTION::DIE);
            ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Ground);
            if (GameManager* gm = GameManager::Instance()) gm->GameOver();
        }
    } else if (go->CompareTag("Ceiling")) {
        engine::Trace::Emit("contact", {{"tag", "Ceiling"}});
    } else if (go->CompareTag("Coin")) {
        CoinItem* coin = go->GetComponentInParent<CoinItem>();
        // OnHit clears is_live, so a further contact with the same coin while it falls away adds
        // nothing.
        if (!coin || !coin->is_live) return;
        GameConfig::score += 1;
        // A big coin is worth three coins but still one point of score.
        GameConfig::coin += coin->kind == CoinItem::KIND::BIG ? 3 : 1;
        if (engine::Trace::Enabled())
            engine::Trace::Emit("coin", {{"score", GameConfig::score}, {"coin", GameConfig::coin}});
        coin->OnHit();
    }
}
