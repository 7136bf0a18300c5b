/*
 * Turns a course plan into scene objects: the plan decides where walls, coins and the cage go, and
 * this code places pooled copies there. Awake settles the seed and begins the plan, StartCourse
 * gives it the camera position and view width, and from then on an unpaused LateUpdate asks it for
 * at most one wall. Mirror runs after each call that changes the plan, so the public fields only
 * follow it. In a replay the seed, cage setup and width come from the tape.
 */
#include "flight/field_manager.h"

#include <algorithm>

#include "data/csv_data.h"
#include "data/user_data.h"
#include "engine/object.h"
#include "engine/random.h"
#include "engine/trace.h"
#include "flight/coin_item.h"
#include "flight/prison_item.h"
#include "flight/run_tape.h"
#include "flight/wall_bot_item.h"
#include "flight/wall_top_item.h"
#include "framework/pool_manager.h"
#include "framework/pool_object.h"
#include "framework/zelm_defines.h"
#include "ui/camera.h"

namespace {
// Converts by number, so both enums must give a pattern the same value; the cast back in
// CoinOffsets rests on this too.
FieldManager::COIN_KIND KindOf(flight::CoinPattern p) {
    return static_cast<FieldManager::COIN_KIND>(p);
}
}  // namespace

int FieldManager::GapExtra(int walls_before) {
    return flight::CoursePlan::GapExtra(walls_before);
}

FieldManager::COIN_KIND FieldManager::GetCoinKind(int w, engine::RandomStream& random) {
    return KindOf(flight::CoursePlan::PatternFor(w, random));
}

std::span<const engine::Vec2> FieldManager::CoinOffsets(COIN_KIND kind) {
    // The assert compares sizes only; x and y must also keep the same order and type in both
    // structs for this view to hold.
    static_assert(sizeof(flight::Point) == sizeof(engine::Vec2));
    const auto offsets = flight::CoursePlan::CoinOffsets(static_cast<flight::CoinPattern>(kind));
    return {reinterpret_cast<const engine::Vec2*>(offsets.data()), offsets.size()};
}

void FieldManager::Awake() {
    if (prison_item) prison_item->gameObject()->SetActive(false);
    SetPrison();
}

void FieldManager::SetPrison() {
    CSVData::LoadDataAll();
    // A replay takes the recorded cage setup because the player's unlock list may have changed
    // since that run.
    if (const RunTape::Replay* replay = RunTape::ReplayRun()) {
        run_seed_ = replay->run_seed;
        cage_ = replay->cage;
    } else {
        run_seed_ = RunTape::NextRunSeed();
        cage_ = {};
        const auto& unlocked = UserData::Instance()->unlock_list;
        for (const CharacterTable& row : CSVData::CharacterList) {
            if (row.GetUnLock() != CharacterTable::UNLOCK_KIND::Rescue) continue;
            // Set by a Rescue row even if that character is already unlocked; only those still
            // locked become candidates, so the list can stay empty.
            cage_.possible = true;
            if (std::find(unlocked.begin(), unlocked.end(), row.Kind) == unlocked.end())
                cage_.candidates.push_back(row.Kind);
        }
    }
    // Begin is handed the stream, so the seed has to be in place first.
    random_.Seed(run_seed_);
    plan_.Begin(random_, cage_);
    Mirror();
    if (is_prison && prison_item) prison_item->SetKind(prison_kind);
}

void FieldManager::Mirror() {
    wall_x = plan_.NextWallX();
    wave_count = plan_.WaveCount();
    is_prison = plan_.HasCage();
    prison_kind = CharBody::KindFromInt(plan_.CageKind());
}

// Once the course has started, further calls return at once, so LateUpdate can call this each
// frame. start_width_ keeps the width the plan began with, because width itself goes on following
// the window.
void FieldManager::StartCourse() {
    if (CourseStarted()) return;
    if (const RunTape::Replay* replay = RunTape::ReplayRun()) width = replay->view_width;
    start_width_ = width;
    plan_.Start(CameraX(), width);
    Mirror();
    if (RunTape* tape = RunTape::Instance()) tape->OnCourseStart();
}

void FieldManager::Start() {
    if (pos_left && pos_right) width = pos_right->localPosition().x - pos_left->localPosition().x;
}

void FieldManager::LateUpdate() {
    // The edges follow the window, so walls keep coming in from beyond the view's edge.
    if (pos_left && pos_right) width = pos_right->localPosition().x - pos_left->localPosition().x;
    if (RunTape::ReplayRun()) {
        width = start_width_;          // the recorded view, whatever this window is
        if (!CourseStarted()) return;  // the tape starts it at the recorded step
    }
    if (is_pause) return;
    StartCourse();
    MakeWall();
}

float FieldManager::CameraX() const {
    return camera ? camera->gameObject()->localPosition().x : 0;
}

void FieldManager::MakeWall() {
    const std::optional<flight::WallPlan> plan = plan_.MakeWall(CameraX(), width);
    Mirror();
    if (!plan) return;
    const flight::WallPlan& w = *plan;
    const float x = w.x;
    if (engine::GameObject* top = pool_wall_top ? pool_wall_top->GetObject(true) : nullptr) {
        top->SetLocalPosition({x, w.gap_top, 0});
        if (auto* item = top->GetComponent<wall_top_item>()) item->UpdateAnchor();
    }
    if (engine::GameObject* bot = pool_wall_bot ? pool_wall_bot->GetObject(true) : nullptr) {
        bot->SetLocalPosition({x, kGroundY, 0});
        // w.n counts this wall, so n - 1 came before it. The first wall has GapExtra(0) = 50, and
        // an a of 200 gives a height of 150; from the 51st on the extra is 0 and the height is a
        // itself.
        if (auto* item = bot->GetComponent<wall_bot_item>())
            item->SetHeight(static_cast<float>(w.a - GapExtra(w.n - 1)));
    }
    for (const engine::Vec2 d : CoinOffsets(KindOf(w.pattern))) {
        engine::GameObject* go = pool_coin ? pool_coin->GetObject(true) : nullptr;
        if (!go) break;
        go->SetLocalPosition({x + d.x, static_cast<float>(w.a) + d.y, 0});
        if (auto* coin = go->GetComponent<CoinItem>()) coin->SetKind(CoinItem::KIND::NORMAL);
    }
    if (engine::Trace::Enabled())
        engine::Trace::Emit("wall", {{"n", w.n},
                                     {"x", x},
                                     {"gap_top", w.gap_top},
                                     {"gap_bottom", w.gap_bottom},
                                     {"pattern", EnumValueName(KindOf(w.pattern))}});

    // Reached only in frames that laid a wall, because of the early return above. position() is in
    // world units, so kBehindView is converted before it is added.
    if (pos_left) {
        const float limit = pos_left->position().x + ZelmDefines::GetWorldPoint(kBehindView);
        ReturnBehindView(pool_coin, limit);
        ReturnBehindView(pool_wall_bot, limit);
        ReturnBehindView(pool_wall_top, limit);
    }

    if (w.cage && prison_item) {
        engine::GameObject* cage = prison_item->gameObject();
        cage->SetLocalPosition({w.cage->x, w.cage->y, cage->localPosition().z});
        cage->SetActive(true);
        engine::Trace::Emit("cage", {{"kind", EnumValueName(prison_kind)}, {"x", w.cage->x}});
    }
}

void FieldManager::ReturnBehindView(PoolManager* pool, float limit_x) {
    if (!pool) return;
    // Only the handed-out copies, in the pool's order; a take-back drops the copy from that
    // list, so the next one moves up to the same place.
    for (size_t i = 0; i < pool->ActiveCopies().size();) {
        engine::GameObject* go = pool->ActiveCopies()[i];
        if (go->position().x >= limit_x) {
            ++i;
            continue;
        }
        pool->DeActive(go);
        // Read again, since the take-back may have changed the list. A copy still at i must be
        // stepped over, or the loop would try it forever.
        const auto& now = pool->ActiveCopies();
        if (i < now.size() && now[i] == go) ++i;  // not taken back after all: go on past it
    }
}

void FieldManager::RemoveCoin(engine::GameObject* go) {
    if (go && pool_coin) pool_coin->DeActive(go);
}
