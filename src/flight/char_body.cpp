/*
 * Turns a kind into sprite names and shows one of three sprites at a time. SetKind builds the name
 * prefix and hands it to the sprites and the frame animation, while UpdateMotion switches their
 * objects on and off. Each pointer is tested before use, so a body may have only some of them.
 */
#include "flight/char_body.h"

#include "engine/log.h"
#include "engine/object.h"
#include "ui/sprite.h"

std::string CharBody::KindName(KIND kind) {
    int v = static_cast<int>(kind);
    if (v < 0 || v >= kKindCount) v = 0;
    return "char_" + std::to_string(v);
}

CharBody::KIND CharBody::KindFromInt(int value) {
    if (value < 0 || value >= kKindCount) {
        engine::LogWarning("Unknown character kind {}; showing char_0", value);
        return KIND::char_0;
    }
    return static_cast<KIND>(value);
}

void CharBody::SetKind(KIND k) {
    kind = k;
    const std::string name = KindName(k);
    if (spr_idle) {
        // For char_3 both the idle and the flying sprite get char_3_fly_0, a name under the
        // animation's prefix char_3_fly_.
        spr_idle->SetSprite(name + "_fly_0");
        spr_idle->MakePixelPerfect();
    }
    if (spr_die) {
        spr_die->SetSprite(name + "_die");
        spr_die->MakePixelPerfect();
    }
    if (spr_fly) spr_fly->SetSprite(name + "_fly_0");
    if (spr_fly_animation) spr_fly_animation->SetPrefix(name + "_fly_");
}

void CharBody::UpdateMotion(MOTION motion) {
    // Kept even when no sprite is set; Character::SetBodyMotion compares against it to skip
    // repeated switches.
    motion_ = motion;
    if (spr_idle) spr_idle->gameObject()->SetActive(motion == MOTION::IDLE);
    if (spr_fly) spr_fly->gameObject()->SetActive(motion == MOTION::FLY);
    if (spr_die) spr_die->gameObject()->SetActive(motion == MOTION::DIE);
}

void CharBody::SetColor(engine::Color color) {
    for (ui::Sprite* s : {spr_idle, spr_fly, spr_die})
        if (s) s->color = color;
}

void CharBody::SetScale(float scale) {
    gameObject()->SetLocalScale({scale, scale, 1});
}

void CharBody::SetFlySpeed(int fps) {
    if (spr_fly_animation) spr_fly_animation->framesPerSecond = fps;
}
