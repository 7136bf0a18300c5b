#pragma once
// Character: the flyer. Glides right at a constant speed, rises on a tap against gravity,
// drags the game camera with it and reacts to walls, the ground, the ceiling and coins.
// Physics run in the fixed step only, so a run does not depend on the frame rate.
#include "engine/component.h"
#include "flight/char_body.h"

namespace engine {
class GameObject;
class Collider2D;
}  // namespace engine
class HitChecker;

class Character : public engine::Component {
public:
    enum class MOTION { IDLE = 0, FLY = 1, DIE = 2 };

    float gravity = 50;
    float jump_power = 800;
    float fly = 0;
    float default_speed = 300;
    float speed = 0;
    bool is_control = false;
    bool is_play = false;
    bool is_move = false;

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
