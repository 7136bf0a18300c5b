/*
 * Builds the character list from CSVData::CharacterList and keeps it in step with the player's
 * UserData record. The first Open runs Init, which fills items from the pool, hooks the callbacks
 * and lays out the table; the layout's callback, OnReposition, then centres the character in use.
 * Scrolling reaches OnCenter, which moves the focus through SetCharacter and SetFocus. Choosing or
 * buying edits the record, and UpdateLabel derives the buttons from it.
 */
#include "lobby/character_list.h"

#include <fmt/format.h>

#include <algorithm>

#include "data/csv_data.h"
#include "data/user_data.h"
#include "engine/object.h"
#include "flight/char_body.h"
#include "framework/effect_manager.h"
#include "framework/pool_manager.h"
#include "framework/zelm_defines.h"
#include "lobby/character_item.h"
#include "lobby/coin_ui.h"
#include "services/zelm_platform.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/scroll_view.h"
#include "ui/table.h"
#include "ui/tweening.h"

namespace {
constexpr float kBodyScale = 1.5f;
constexpr int kBodyFps = 10;
constexpr float kPunchSeconds = 0.3f;
constexpr int kPunchVibrato = 10;
constexpr float kPunchElasticity = 1;
const engine::Color kOwnedColor{1, 1, 1, 1};
const engine::Color kSilhouetteColor{0, 0, 0, 1};
void UnlockNewCharacter() {
    if (Zelm_Platform* platform = Zelm_Platform::Instance())
        platform->SuccessAchievements(Zelm_Platform::ACHIEVEMENT_KIND::achievement_new_character);
}

void SetActive(engine::GameObject* go, bool active) {
    if (go) go->SetActive(active);
}

void AddClick(engine::GameObject* go, std::function<void()> handler) {
    if (!go) return;
    // Handlers are appended, so binding the same button twice would run both; Init avoids that by
    // running once.
    if (auto* b = go->GetComponent<ui::Button>()) b->onClick.push_back(std::move(handler));
}

// Gives -1 for an entry without a body, which OnCenter takes as nothing to focus.
int32_t KindOf(const CharacterItem* item) {
    return item && item->char_body ? static_cast<int32_t>(item->char_body->kind) : -1;
}
}  // namespace

bool CharacterList::IsOwned(int32_t kind) {
    const auto& owned = UserData::Instance()->character_list;
    return std::find(owned.begin(), owned.end(), kind) != owned.end();
}

// Only Rescue rows can be locked, until their kind is in unlock_list. Being unlocked is not being
// owned: a freed character still has to be bought.
bool CharacterList::IsUnlocked(const CharacterTable& row) {
    if (row.GetUnLock() != CharacterTable::UNLOCK_KIND::Rescue) return true;
    const auto& freed = UserData::Instance()->unlock_list;
    return std::find(freed.begin(), freed.end(), row.Kind) != freed.end();
}

// The pointer leads into the shared table, so SetFocus and ClickBuy copy the row into select_table
// instead of keeping the pointer.
const CharacterTable* CharacterList::FindRow(int32_t kind) {
    for (const CharacterTable& row : CSVData::CharacterList)
        if (row.Kind == kind) return &row;
    return nullptr;
}

CharacterItem* CharacterList::FindItem(int32_t kind) const {
    for (CharacterItem* item : items)
        if (KindOf(item) == kind) return item;
    return nullptr;
}

void CharacterList::Open() {
    if (is_init)
        OnReposition();
    else
        Init();
}

void CharacterList::Init() {
    is_init = true;
    // Counts table rows, not entries built: if the pool runs out below, the total in the label
    // still covers the whole table.
    index_max = static_cast<int32_t>(CSVData::CharacterList.size());
    for (const CharacterTable& row : CSVData::CharacterList) {
        engine::GameObject* go = pool ? pool->GetObject(true) : nullptr;
        if (!go) break;
        // The number is padded to two digits, so Sort 3 gives character_03, which comes before
        // character_10 when names are compared as text.
        go->SetName(fmt::format("character_{:02}", row.Sort));
        auto* item = go->GetComponent<CharacterItem>();
        if (!item) continue;
        item->SetPrison(IsUnlocked(row));
        if (CharBody* body = item->char_body) {
            body->SetKind(CharBody::KindFromInt(row.Kind));
            body->UpdateMotion(CharBody::MOTION::FLY);
            body->SetScale(kBodyScale);
            body->SetFlySpeed(kBodyFps);
        }
        items.push_back(item);
    }
    // The callbacks below capture this and are held by other components; the watch keeps them from
    // touching a list that is already gone.
    auto watch = Watch();
    if (table)
        table->onReposition = [this, watch] {
            if (watch.Alive()) OnReposition();
        };
    if (center) {
        center->onFinished = nullptr;
        center->onCenter = [this, watch](engine::GameObject* go) {
            if (watch.Alive()) OnCenter(go);
        };
    }
    // Focus first, then lay out: the layout's handler moves the focus to the character in
    // use, as it would when the toolkit lays out on a later frame.
    SetFocus(0);
    if (table) table->Reposition();
    AddClick(go_select, [this] { ClickSelect(); });
    AddClick(go_buy, [this] { ClickBuy(); });
}

void CharacterList::OnReposition() {
    // Leftover scrolling would otherwise carry the list away from the entry centred below.
    if (scroll_view) scroll_view->StopMomentum();
    const int32_t in_use = UserData::Instance()->character_select;
    if (CharacterItem* item = FindItem(in_use)) {
        // The focus moves before the centring, so when OnCenter reports this same entry it finds
        // the kind already focused and plays no sound.
        SetCharacter(in_use);
        if (center) center->CenterOn(item->gameObject());
    }
    // Runs on every layout, so with two or more owned characters the achievement is reported again
    // each time, not just at the purchase.
    if (UserData::Instance()->character_list.size() >= 2) UnlockNewCharacter();
}

void CharacterList::OnCenter(engine::GameObject* centered) {
    if (!centered) return;
    auto* item = centered->GetComponent<CharacterItem>();
    const int32_t kind = KindOf(item);
    // Centring on the entry already in focus is ignored, so the click sound marks real changes
    // only.
    if (kind < 0 || kind == focus_kind) return;
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
    SetCharacter(kind);
}

void CharacterList::SetFocus(int32_t kind) {
    const CharacterTable* row = FindRow(kind);
    if (!row) return;  // no row for the kind: the labels stay as they are
    focus_kind = kind;
    // Must be set before UpdateLabel, which reads both the focused kind and this row to choose the
    // buttons.
    select_table = *row;
    if (lb_name) lb_name->SetText(row->Name);
    if (lb_price) lb_price->SetText(fmt::format("{}", row->Price));
    UpdateLabel();
}

// Goes over all entries, not only the old and new focus, because ownership may have changed too:
// owned characters get their normal colour, the others a black silhouette. The focused one flies
// if it is unlocked, and the rest idle.
void CharacterList::SetCharacter(int32_t kind) {
    SetFocus(kind);
    const bool focus_unlocked = select_table && IsUnlocked(*select_table);
    for (CharacterItem* item : items) {
        CharBody* body = item->char_body;
        if (!body) continue;
        const int32_t k = KindOf(item);
        body->SetColor(IsOwned(k) ? kOwnedColor : kSilhouetteColor);
        body->UpdateMotion(k == kind && focus_unlocked ? CharBody::MOTION::FLY
                                                       : CharBody::MOTION::IDLE);
    }
}

void CharacterList::UpdateLabel() {
    const UserData& record = *UserData::Instance();
    // With three owned characters and twelve table rows this shows "3/12".
    if (lb_index) lb_index->SetText(fmt::format("{}/{}", record.character_list.size(), index_max));
    const bool owned = IsOwned(focus_kind);
    const bool unlocked = select_table && IsUnlocked(*select_table);
    const bool in_use = record.character_select == focus_kind;
    // A caged character shows go_rescue alone even if it is on the owned list, since usable needs
    // both conditions.
    const bool usable = owned && unlocked;
    SetActive(go_selected, usable && in_use);
    SetActive(icon_select, usable && in_use);
    SetActive(go_select, usable && !in_use);
    SetActive(go_rescue, !unlocked);
    SetActive(go_buy, unlocked && !owned);
}

void CharacterList::ClickSelect() {
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::SelectCharacter);
    // Written before UpdateLabel, which compares it with focus_kind to swap go_select for the
    // selected marks.
    UserData::Instance()->character_select = focus_kind;
    UserData::Instance()->Save("empty", true);
    UpdateLabel();
}

void CharacterList::ClickBuy() {
    const CharacterTable* row = FindRow(focus_kind);
    if (!row) return;
    select_table = *row;
    CharacterItem* item = FindItem(focus_kind);
    UserData& record = *UserData::Instance();
    // A negative price (a damaged table) costs nothing rather than paying the buyer.
    const int64_t price = std::max<int32_t>(row->Price, 0);
    // A balance equal to the price is enough: 300 coins buy a character costing 300 and leave 0,
    // while 299 play the error sound and leave the record unchanged.
    if (record.coin < price) {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Error);
    } else {
        record.coin -= price;
        // The record has to change before SetCharacter, which asks IsOwned for the colours and
        // would otherwise leave the new character black.
        record.character_list.push_back(focus_kind);
        record.character_select = focus_kind;
        SetCharacter(focus_kind);
        record.Save("Buy", true);
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::NewCharacter);
        if (item)
            ui::Tweening::PunchScale(item->gameObject(), {1, 1, 1}, kPunchSeconds, kPunchVibrato,
                                     kPunchElasticity);
        // Sent after the coins are deducted, because CoinUI reads the balance from the record when
        // the event arrives.
        EventManager::Broadcast(CoinUI::EVENT::UPDATE);
        if (EffectManager* effects = EffectManager::Instance(); effects && item)
            effects->Play(EffectManager::NAME::Confetti3DBlast2, item->gameObject()->position(),
                          lb_name ? lb_name->gameObject() : nullptr,
                          RenderQueueModifier::renderType::front, false);
        UnlockNewCharacter();
    }
    UpdateLabel();
}
