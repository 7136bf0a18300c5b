#include "flight/field_manager.h"

#include <algorithm>

#include "data/csv_data.h"
#include "data/user_data.h"
#include "engine/object.h"
#include "engine/random.h"
#include "engine/trace.h"
#include "flight/coin_item.h"
#include "flight/prison_item.h"
#include "flight/wall_bot_item.h"
#include "flight/wall_top_item.h"
#include "framework/pool_manager.h"
#include "framework/pool_object.h"
#include "framework/zelm_defines.h"
#include "ui/camera.h"

namespace {

using engine::Vec2;
constexpr Vec2 kOne[] = {{0, -180}};
constexpr Vec2 kTwo[] = {{20, -130}, {-20, -230}};
constexpr Vec2 kThree[] = {{0, -130}, {-60, -230}, {60, -230}};
constexpr Vec2 kFour[] = {{-60, -130}, {60, -130}, {-60, -230}, {60, -230}};
constexpr Vec2 kFive[] = {{0, -130}, {-60, -180}, {60, -180}, {-40, -240}, {40, -240}};

engine::RandomStream& CourseRandom() {
    return engine::Random::Stream("course");
}

}  // namespace

int FieldManager::GapExtra(int walls_before) {
    return std::max(kNarrowingWalls - walls_before, 0);
}

FieldManager::COIN_KIND FieldManager::GetCoinKind(int w, engine::RandomStream& random) {
    if (w < 10) return COIN_KIND::ONE;
    switch (w) {
        case 10:
            return COIN_KIND::TWO;
        case 20:
            return COIN_KIND::THREE;
        case 30:
            return COIN_KIND::FOUR;
        case 40:
            return COIN_KIND::FIVE;
        default:
            break;
    }
    // Each richer pattern, once unlocked, takes a third of what the poorer ones leave.
    if (random.Range(0, 3) == 0) return COIN_KIND::TWO;
    if (w < 21) return COIN_KIND::ONE;
    if (random.Range(0, 3) == 0) return COIN_KIND::THREE;
    if (w < 31) return COIN_KIND::ONE;
    if (random.Range(0, 3) == 0) return COIN_KIND::FOUR;
    if (w < 41) return COIN_KIND::ONE;
    if (random.Range(0, 3) == 0) return COIN_KIND::FIVE;
    return COIN_KIND::ONE;
}

std::span<const engine::Vec2> FieldManager::CoinOffsets(COIN_KIND kind) {
    switch (kind) {
        case COIN_KIND::TWO:
            return kTwo;
        case COIN_KIND::THREE:
            return kThree;
        case COIN_KIND::FOUR:
            return kFour;
        case COIN_KIND::FIVE:
            return kFive;
        case COIN_KIND::ONE:
            break;
    }
    return kOne;
}

void FieldManager::Awake() {
    if (prison_item) prison_item->gameObject()->SetActive(false);
    SetPrison();
}

void FieldManager::SetPrison() {
    is_prison = false;
    CSVData::LoadDataAll();
    const auto is_rescue = [](const CharacterTable& row) {
        return row.GetUnLock() == CharacterTable::UNLOCK_KIND::Rescue;
    };
    const bool any_rescue =
        std::any_of(CSVData::CharacterList.begin(), CSVData::CharacterList.end(), is_rescue);
    // One run in five has no cage; the draw happens only when a cage is possible at all.
    if (!any_rescue || CourseRandom().Range(0, 5) == 0) return;
    const auto& unlocked = UserData::Instance()->unlock_list;
    std::vector<int> rescue_kinds;
    for (const CharacterTable& row : CSVData::CharacterList) {
        if (!is_rescue(row)) continue;
        if (std::find(unlocked.begin(), unlocked.end(), row.Kind) == unlocked.end())
            rescue_kinds.push_back(row.Kind);
    }
    if (rescue_kinds.empty()) return;
    const int pick = rescue_kinds[static_cast<size_t>(
        CourseRandom().Range(0, static_cast<int>(rescue_kinds.size())))];
    prison_kind = CharBody::KindFromInt(pick);
    if (prison_item) prison_item->SetKind(prison_kind);
    is_prison = true;
}

void FieldManager::Start() {
    wave_count = 0;
    if (pos_left && pos_right) width = pos_right->localPosition().x - pos_left->localPosition().x;
}

void FieldManager::LateUpdate() {
    // The edges follow the window, so walls keep coming in from beyond the view's edge.
    if (pos_left && pos_right) width = pos_right->localPosition().x - pos_left->localPosition().x;
    if (is_pause) return;
    MakeWall();
}

float FieldManager::CameraX() const {
    return camera ? camera->gameObject()->localPosition().x : 0;
}

void FieldManager::MakeWall() {
    const float cam_x = CameraX();
    if (wall_x == 0) wall_x = cam_x + width;
    if (cam_x < wall_x - width) return;

    const int a = CourseRandom().Range(kGapLow, kGapHigh);
    const int e = GapExtra(wave_count);
    const float gap_top = static_cast<float>(a + e);
    const float gap_bottom = kGroundY + static_cast<float>(a - e);

    if (engine::GameObject* top = pool_wall_top ? pool_wall_top->GetObject(true) : nullptr) {
        top->SetLocalPosition({wall_x, gap_top, 0});
        if (auto* item = top->GetComponent<wall_top_item>()) item->UpdateAnchor();
    }
    if (engine::GameObject* bot = pool_wall_bot ? pool_wall_bot->GetObject(true) : nullptr) {
        bot->SetLocalPosition({wall_x, kGroundY, 0});
        if (auto* item = bot->GetComponent<wall_bot_item>())
            item->SetHeight(static_cast<float>(a - e));
    }
    wave_count += 1;

    const COIN_KIND pattern = GetCoinKind(wave_count, CourseRandom());
    for (const engine::Vec2 d : CoinOffsets(pattern)) {
        engine::GameObject* go = pool_coin ? pool_coin->GetObject(true) : nullptr;
        if (!go) break;
        go->SetLocalPosition({wall_x + d.x, static_cast<float>(a) + d.y, 0});
        if (auto* coin = go->GetComponent<CoinItem>()) coin->SetKind(CoinItem::KIND::NORMAL);
    }
    if (engine::Trace::Enabled())
        engine::Trace::Emit("wall", {{"n", wave_count},
                                     {"x", wall_x},
                                     {"gap_top", gap_top},
                                     {"gap_bottom", gap_bottom},
                                     {"pattern", EnumValueName(pattern)}});
    wall_x += wall_distance;

    if (pos_left) {
        const float limit = pos_left->position().x + ZelmDefines::GetWorldPoint(kBehindView);
        ReturnBehindView(pool_coin, limit);
        ReturnBehindView(pool_wall_bot, limit);
        ReturnBehindView(pool_wall_top, limit);
    }

    if (is_prison && CourseRandom().Range(10, 50) == wave_count && prison_item) {
        const float cage_x = wall_x + kCageOffsetX;
        engine::GameObject* cage = prison_item->gameObject();
        cage->SetLocalPosition({cage_x, kCageY, cage->localPosition().z});
        cage->SetActive(true);
        engine::Trace::Emit("cage", {{"kind", EnumValueName(prison_kind)}, {"x", cage_x}});
    }
}

void FieldManager::ReturnBehindView(PoolManager* pool, float limit_x) {
    if (!pool) return;
    for (engine::GameObject* go : pool->GetList()) {
        auto* marker = go->GetComponent<PoolObject>();
        if (marker && marker->isActive && go->position().x < limit_x) pool->DeActive(go);
    }
}

void FieldManager::RemoveCoin(engine::GameObject* go) {
    if (go && pool_coin) pool_coin->DeActive(go);
}
