/*
 * Takes a coin from waiting through its jump to removal, steered by is_live and is_active. SetKind
 * readies it for use, OnHit starts the jump, and Update bobs or drops it until GameManager's field
 * manager takes it back.
 */
#include "flight/coin_item.h"

#include <cmath>

#include "engine/object.h"
#include "engine/time.h"
#include "flight/field_manager.h"
#include "flight/game_manager.h"
#include "framework/zelm_defines.h"
#include "ui/sprite.h"

namespace {
constexpr int kIconDepth = 10;
constexpr float kBobAmplitude = 20;
constexpr float kBobRate = 2;
constexpr float kBigScale = 1.5f;

// The shared game-speed factor is always 1 in this game, so the frame step is the scaled frame
// time.
float FrameStep() {
    return engine::Time::DeltaTime();
}
}  // namespace

void CoinItem::SetKind(KIND k) {
    kind = k;
    is_live = true;
    is_active = true;
    t = 0;
    fly = 0;
    if (icon) {
        icon->depth = kIconDepth;
        const float s = k == KIND::BIG ? kBigScale : 1.0f;
        icon->gameObject()->SetLocalScale({s, s, 1});
    }
}

void CoinItem::OnHit() {
    is_live = false;
    // A distance per update, not per second. With a step of 0.02 it starts at 20 and loses 2 an
    // update, reaching the removal limit of -10 after about 15.
    fly = jump_power * FrameStep();
    ZelmDefines::PlaySFX(kind == KIND::BIG ? ZelmDefines::SFX_NAME::Coin2
                                           : ZelmDefines::SFX_NAME::Coin);
}

void CoinItem::Update() {
    if (!is_active) return;
    const float s = FrameStep();
    if (is_live) {
        t += kBobRate * s;
        if (icon) {
            engine::Vec3 p = icon->gameObject()->localPosition();
            // Only the icon bobs, between -20 and 20; the coin's own object stays in place.
            icon->gameObject()->SetLocalPosition({p.x, std::sin(t) * kBobAmplitude, p.z});
        }
        return;
    }
    engine::Vec3 p = gameObject()->localPosition();
    gameObject()->SetLocalPosition({p.x, p.y + fly, p.z});
    fly -= gravity * s;
    if (fly <= remove_gravity) {
        // Cleared first, so later updates do nothing even when there is no manager to remove the
        // coin.
        is_active = false;
        GameManager* gm = GameManager::Instance();
        if (gm) gm->UpdateCoin();
        if (gm && gm->field_manater) gm->field_manater->RemoveCoin(gameObject());
    }
}
