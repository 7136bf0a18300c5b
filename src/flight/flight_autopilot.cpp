#include "flight/flight_autopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/automation.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/time.h"
#include "flight/character.h"
#include "flight/field_manager.h"
#include "flight/game_config.h"
#include "flight/game_manager.h"
#include "flight/prison_item.h"
#include "flight/wall_bot_item.h"
#include "framework/pool_manager.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/widget.h"

namespace {
// A jump lifts the flyer about 120 units before it falls again; aim so that the whole
// bounce sits inside the gap with room to spare on both sides.
constexpr float kBounce = 120;
constexpr float kDefaultLine = 0;

// The rescue path. Alongside the wall before the cage the flyer skims the bottom of the gap
// by kLowMargin so that it has less to fall; past that wall it falls onto the cage and only
// taps to keep kFloor above the ground.
constexpr float kLowMargin = 16;
constexpr float kFloor = FieldManager::kGroundY + 90;
// The rehearsal counts a path as safe only with this much room to the walls and the ground,
// and as reaching the cage only when the flyer is this far into its box: the real flight
// taps on frames, not steps, and drifts a little from the rehearsal.
constexpr float kMarginX = 6;
constexpr float kMarginY = 10;
constexpr float kHitMargin = 8;
// The rescue must also hold if the cage is noticed this many steps late.
constexpr int kLateSteps = 3;
constexpr int kMaxSteps = 600;
}  // namespace

bool FlightAutopilot::GapsCurrent() const {
    PoolManager* bots = field_manager->pool_wall_bot;
    PoolManager* tops = field_manager->pool_wall_top;
    // Looking at the copies first drops any destroyed behind the pools' backs (a new version),
    // so no kept wall is read after it is gone.
    bots->ActiveCopies();
    if (tops) tops->ActiveCopies();
    if (bots->Version() != bot_version_ || (tops ? tops->Version() : 0) != top_version_)
        return false;
    for (const Source& s : sources_)
        if (s.wall->TransformStamp() != s.stamp || (s.widget && s.widget->height != s.height))
            return false;
    return true;
}

const std::vector<FlightAutopilot::Gap>& FlightAutopilot::Gaps() const {
    std::vector<Gap>& gaps = gaps_;
    if (!field_manager || !field_manager->pool_wall_bot) {
        gaps.clear();
        bot_version_ = UINT64_MAX;
        return gaps;
    }
    if (GapsCurrent()) return gaps;
    gaps.clear();
    sources_.clear();
    PoolManager* tops = field_manager->pool_wall_top;
    for (engine::GameObject* go : field_manager->pool_wall_bot->ActiveCopies()) {
        auto* wall = go->GetComponent<wall_bot_item>();
        const ui::Widget* widget = wall ? wall->widget : nullptr;
        const int height = widget ? widget->height : 0;
        const float x = go->localPosition().x;
        const float bottom = go->localPosition().y + static_cast<float>(height);
        float top = bottom + FieldManager::kMinGap;  // the narrowest gap, if its top is not found
        if (tops) {
            for (engine::GameObject* t : tops->ActiveCopies())
                if (t->localPosition().x == x) top = t->localPosition().y;
        }
        gaps.push_back({x, bottom, top});
        sources_.push_back({go, go->TransformStamp(), widget, height});
    }
    if (tops)
        for (engine::GameObject* t : tops->ActiveCopies())
            sources_.push_back({t, t->TransformStamp(), nullptr, 0});
    bot_version_ = field_manager->pool_wall_bot->Version();
    top_version_ = tops ? tops->Version() : 0;
    std::sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.x < b.x; });
    return gaps;
}

bool FlightAutopilot::CageBox(Box& out) const {
    if (!field_manager || !field_manager->prison_item) return false;
    PrisonItem* cage = field_manager->prison_item;
    engine::GameObject* go = cage->gameObject();
    if (!cage->is_play || !go->activeInHierarchy()) return false;
    auto* col = go->GetComponent<engine::BoxCollider2D>();
    if (!col) return false;
    const float cx = go->localPosition().x + col->offset.x;
    const float cy = go->localPosition().y + col->offset.y;
    out = {cx - col->size.x / 2, cx + col->size.x / 2, cy - col->size.y / 2, cy + col->size.y / 2};
    return true;
}

const FlightAutopilot::Gap* FlightAutopilot::GapAhead(const std::vector<Gap>& gaps, float x) const {
    const float char_left = x - character_half_w;
    for (const Gap& g : gaps)
        if (g.x + wall_half_w > char_left) return &g;
    return nullptr;
}

float FlightAutopilot::NormalLine(const std::vector<Gap>& gaps, float x) const {
    const Gap* g = GapAhead(gaps, x);
    if (!g) return kDefaultLine;
    const float centre = (g->bottom + g->top) / 2;
    return centre - kBounce / 2 - character_half_h / 2;
}

bool FlightAutopilot::RescueTap(const std::vector<Gap>& gaps, const Box& cage, float x, float y,
                                float fly) const {
    const float dt = engine::Time::FixedDeltaTime();
    const float fall = character->gravity * dt;
    const float lift = character->jump_power * dt;
    const float vx = character->speed * dt;
    const Gap* g = GapAhead(gaps, x);
    if (!g) return y + fly - fall < kDefaultLine;
    if (g->x >= cage.left) {
        // Past the wall before the cage: fall onto it, kept off the ground.
        if (x - character_half_w < cage.right) return y + fly - fall < kFloor;
        return y + fly - fall < NormalLine(gaps, x);
    }
    const Gap* after = g + 1;
    if (after != gaps.data() + gaps.size() && after->x < cage.left)
        return y + fly - fall < NormalLine(gaps, x);  // an earlier wall: the plain line
    // The wall before the cage: tap as late as possible, so that the flyer leaves it low.
    // A tap is needed now if, without it, the next step or the rise after a tap on the step
    // after would come too close to the wall's lower part.
    const auto too_low = [&](float px, float py) {
        if (py < kFloor) return true;
        if (std::abs(px - g->x) >= wall_half_w + character_half_w + kMarginX) return false;
        return py - character_half_h < g->bottom + kLowMargin;
    };
    float f = fly - fall, py = y + f, px = x + vx;
    if (too_low(px, py)) return true;
    for (f = lift - fall; f > 0; f -= fall) {
        py += f;
        px += vx;
        if (too_low(px, py)) return true;
    }
    return false;
}

bool FlightAutopilot::RescueIsSafe(const std::vector<Gap>& gaps, const Box& cage,
                                   int late_steps) const {
    // The walls after the cage that must be cleared: the next one, and the one after if known.
    auto first_after =
        std::find_if(gaps.begin(), gaps.end(), [&](const Gap& g) { return g.x > cage.right; });
    if (first_after == gaps.end()) return false;
    const Gap& last = (first_after + 1 != gaps.end()) ? *(first_after + 1) : *first_after;
    const float end_x = last.x + wall_half_w + character_half_w + kMarginX;

    const float dt = engine::Time::FixedDeltaTime();
    const float fall = character->gravity * dt;
    const float lift = character->jump_power * dt;
    const float vx = character->speed * dt;
    const engine::Vec3 p = character->gameObject()->localPosition();
    float x = p.x, y = p.y, fly = character->fly;
    bool tapped_last = false;
    int since_hit = -1;
    for (int step = 0; step < kMaxSteps; ++step) {
        const bool climbing = since_hit >= late_steps;
        const bool want =
            climbing ? y + fly - fall < NormalLine(gaps, x) : RescueTap(gaps, cage, x, y, fly);
        // A tap needs a press and a release, so the rehearsal never taps on two steps running.
        if (!tapped_last && want) {
            fly = lift;
            tapped_last = true;
        } else {
            tapped_last = false;
        }
        fly -= fall;
        y += fly;
        x += vx;

        const float bottom = y - character_half_h, top = y + character_half_h;
        if (bottom < FieldManager::kGroundY + kMarginY) return false;
        for (const Gap& g : gaps) {
            if (std::abs(x - g.x) >= wall_half_w + character_half_w + kMarginX) continue;
            if (bottom < g.bottom + kMarginY || top > g.top - kMarginY) return false;
        }
        if (since_hit >= 0) {
            ++since_hit;
        } else if (x + character_half_w > cage.left + kHitMargin &&
                   x - character_half_w < cage.right - kHitMargin &&
                   bottom < cage.top - kHitMargin && top > cage.bottom + kHitMargin) {
            since_hit = 0;
        } else if (x - character_half_w >= cage.right - kHitMargin) {
            return false;  // flew past it
        }
        if (since_hit >= 0 && x > end_x) return true;
    }
    return false;
}

float FlightAutopilot::JumpLine() const {
    if (!character || !field_manager) return kDefaultLine;
    return NormalLine(Gaps(), character->gameObject()->localPosition().x);
}

void FlightAutopilot::Tap() {
    // A finger on the middle of the jump button: it presses only when a touch there reaches
    // the button, so a popup or a fade over it stops the autopilot as it stops a player.
    const ui::Camera::Aim aim = ui::Camera::AimAt(btn_jump->gameObject());
    if (!aim.reaches) return;
    ui::Camera::Touch({engine::PointerEvent::Type::Down, aim.pixels});
    pressed_ = true;
    pressed_at_ = aim.pixels;
}

void FlightAutopilot::Update() {
    if (!btn_jump || !character || !game_manager) return;
    // A press is released on the next frame, like a quick tap.
    if (pressed_) {
        ui::Camera::Touch({engine::PointerEvent::Type::Up, pressed_at_});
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
    // Decided afresh every frame: the moment the rehearsal fails, fly the plain line again.
    const engine::Vec3 p = character->gameObject()->localPosition();
    Box cage;
    rescuing_ = false;
    if (rescue && field_manager && CageBox(cage)) {
        const std::vector<Gap>& gaps = Gaps();
        rescuing_ = RescueIsSafe(gaps, cage, 0) && RescueIsSafe(gaps, cage, kLateSteps);
        if (rescuing_) {
            if (RescueTap(gaps, cage, p.x, p.y, character->fly)) Tap();
            return;
        }
    }
    // Tap once the flyer sinks below the line (looking one step ahead).
    const float next_y = p.y + character->fly - character->gravity * engine::Time::FixedDeltaTime();
    if (next_y < JumpLine()) Tap();
}
