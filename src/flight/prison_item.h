#pragma once
// PrisonItem: the cage holding a character not freed yet. Flying into it frees the
// character once: its kind joins the player record's unlock list.
#include "engine/component.h"
#include "flight/char_body.h"

namespace engine {
class GameObject;
class Collider2D;
}  // namespace engine
class HitChecker;

class PrisonItem : public engine::Component {
public:
    CharBody* char_body = nullptr;
    HitChecker* hit_checker = nullptr;
    engine::GameObject* rescue_anim = nullptr;  // the cage bars; they spring open on rescue
    engine::GameObject* go_help = nullptr;
    bool is_play = false;

    void SetKind(CharBody::KIND kind);
    void Start() override;
    void OnHit(engine::Collider2D& other);
    bool WantsUpdate() const override { return false; }
};
