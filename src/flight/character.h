#pragma once
// Character: the flyer. Glides right at a constant speed, rises on a tap against gravity,
// drags the game camera with it and reacts to walls, the ground, the ceiling and coins.
// Physics run in the fixed step only, so a run does not depend on the frame rate; the rules
// themselves are the flight core's (flight/core/flight_rules.h), shared with the re-fly.
#include "engine/component.h"
#include "flight/char_body.h"
#include "flight/core/flight_rules.h"

namespace engine {
class GameObject;
class Collider2D;
}  // namespace engine
class HitChecker;

// The flyer's fields (gravity, jump_power, fly, default_speed, speed, is_control, is_play,
// is_move) are the core's FlyerState.
class Character : public engine::Component, public flight::FlyerState {
public:
    enum class MOTION { IDLE = 0, FLY = 1, DIE = 2 };

    CharBody* char_body = nullptr;
    HitChecker* hit_checker = nullptr;
    engine::GameObject* go_wall = nullptr;
    engine::GameObject* go_trail = nullptr;
    engine::GameObject* go_trail_afrochihuahua = nullptr;
    engine::GameObject* camera_game = nullptr;  // the object of the camera that follows the flyer

    void SetKind(CharBody::KIND kind);
    void Demo();
    void Play();
    void Jump();
    void UpdateCameraFocus();

    void Start() override;
    void FixedUpdate() override;
    bool WantsUpdate() const override { return false; }

    // Contact handlers, bound to the hit checker.
    void OnHitEnter(engine::Collider2D& other);
    void OnHitStay(engine::Collider2D& other);

private:
    void UpdateMove2();
    void SetBodyMotion(CharBody::MOTION motion);
};
