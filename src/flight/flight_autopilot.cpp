#include "flight/flight_autopilot.h"

#include <limits>

#include "engine/automation.h"
#include "engine/object.h"
#include "engine/pointer.h"
#include "engine/time.h"
#include "flight/character.h"
#include "flight/field_manager.h"
#include "flight/game_config.h"
#include "flight/game_manager.h"
#include "flight/wall_bot_item.h"
#include "framework/pool_manager.h"
#include "framework/pool_object.h"
#include "ui/button.h"
#include "ui/widget.h"

namespace {
// A jump lifts the flyer about 120 units before it falls again; aim so that the whole
// bounce sits inside the gap with room to spare on both sides.
constexpr float kBounce = 120;
constexpr float kDefaultLine = 0;
}  // namespace

float FlightAutopilot::JumpLine() const {
    if (!character || !field_manager || !field_manager->pool_wall_bot) return kDefaultLine;
    const float char_left = character->gameObject()->localPosition().x - character_half_w;
    // The nearest bottom wall whose right edge the flyer has not cleared yet.
    engine::GameObject* next = nullptr;
    float best_x = std::numeric_limits<float>::max();
    for (engine::GameObject* go : field_manager->pool_wall_bot->GetList()) {
        auto* marker = go->GetComponent<PoolObject>();
        if (!marker || !marker->isActive) continue;
        const float x = go->localPosition().x;
        if (x + wall_half_w > char_left && x < best_x) {
            best_x = x;
            next = go;
        }
    }
    if (!next) return kDefaultLine;
    auto* wall = next->GetComponent<wall_bot_item>();
    const float gap_bottom = next->localPosition().y +
                             (wall && wall->widget ? static_cast<float>(wall->widget->height) : 0);
    float gap_top =
        gap_bottom + FieldManager::kMinGap;  // the narrowest gap, if its top is not found
    if (field_manager->pool_wall_top) {
        for (engine::GameObject* go : field_manager->pool_wall_top->GetList()) {
            auto* marker = go->GetComponent<PoolObject>();
            if (marker && marker->isActive && go->localPosition().x == best_x)
                gap_top = go->localPosition().y;
        }
    }
    const float centre = (gap_bottom + gap_top) / 2;
    return centre - kBounce / 2 - character_half_h / 2;
}

void FlightAutopilot::Tap() {
    engine::Pointer::Press(btn_jump->gameObject());
    pressed_ = true;
}

void FlightAutopilot::Update() {
    if (!btn_jump || !character || !game_manager) return;
    // A press is released on the next frame, like a quick tap.
    if (pressed_) {
        engine::Pointer::Release(btn_jump->gameObject());
        pressed_ = false;
        return;
    }
    if (!engine::Automation::Autopilot() || !GameConfig::is_play || GameConfig::is_pause) return;
    if (!btn_jump->gameObject()->activeInHierarchy()) return;
    if (!game_manager->IsFirstTapDone()) {
        if (++demo_count_ >= demo_frames) Tap();
        return;
    }
    if (!character->is_control) return;
    // Tap once the flyer sinks below the line (looking one step ahead).
    const float y = character->gameObject()->localPosition().y;
    const float next_y = y + character->fly - character->gravity * engine::Time::FixedDeltaTime();
    if (next_y < JumpLine()) Tap();
}
