/*
 * Frees the caged character on the first touch by an object tagged Character. Start hooks OnHit to
 * the hit checker and arms is_play; OnHit then adds the kind to the unlock list, raises the run's
 * rescue count and disarms the cage.
 */
#include "flight/prison_item.h"

#include "data/user_data.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/trace.h"
#include "flight/game_config.h"
#include "flight/hit_checker.h"
#include "framework/zelm_defines.h"
#include "ui/tweening.h"

namespace {
constexpr float kRescuePunch = 0.4f;
constexpr float kRescueSeconds = 0.5f;
}  // namespace

void PrisonItem::SetKind(CharBody::KIND kind) {
    if (char_body) {
        char_body->SetKind(kind);
        char_body->UpdateMotion(CharBody::MOTION::IDLE);
    }
    if (go_help) go_help->SetActive(true);
}

void PrisonItem::Start() {
    if (hit_checker)
        hit_checker->ActionTriggerEnter = [this](engine::Collider2D& other) { OnHit(other); };
    is_play = true;
}

void PrisonItem::OnHit(engine::Collider2D& other) {
    if (!other.gameObject()->CompareTag("Character")) return;
    if (is_play && char_body) {
        if (go_help) go_help->SetActive(false);
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Rescue);
        if (rescue_anim) rescue_anim->SetActive(false);
        ui::Tweening::PunchScale(char_body->gameObject(), {kRescuePunch, kRescuePunch, 0},
                                 kRescueSeconds);
        const int kind = static_cast<int>(char_body->kind);
        // Changes the record in memory; this method does not save it.
        UserData::Instance()->unlock_list.push_back(kind);
        GameConfig::rescue += 1;
        engine::Trace::Emit("rescue", {{"kind", EnumValueName(char_body->kind)}});
    }
    // Cleared after the first touch, so further contacts cannot add the kind or count the rescue a
    // second time.
    is_play = false;
}
