/*
 * Refills the promotion list each time the popup opens: the active apps are fetched, each takes a
 * pooled row whose name carries its sort key, and the table lays the rows out before the scroll
 * view is reset a frame later. The video button runs apart from this: the video's callback leads
 * to a coin reward whose amount comes from the shop table.
 */
#include "lobby/popup_cpi.h"

#include <fmt/format.h>

#include <algorithm>

#include "data/csv_data.h"
#include "data/user_data.h"
#include "engine/log.h"
#include "framework/pool_manager.h"
#include "lobby/cpi_item.h"
#include "lobby/lobby_buttons.h"
#include "lobby/lobby_config.h"
#include "lobby/lobby_manager.h"
#include "lobby/zelm_cpi.h"
#include "services/zelm_common.h"
#include "ui/scroll_view.h"
#include "ui/table.h"

void PopupCPI::Start() {
    BindClick(this, btn_close, [this] {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::PopupClose);
        ClosePopup();
    });
    BindClick(this, btn_coupon, [] {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
        EventManager::Broadcast(LobbyManager::EVENT::POPUP_OPEN,
                                LobbyManager::POPUP_LIST::Popup_Coupon);
    });
    BindClick(this, btn_video, [this] { OnVideo(); });
}

void PopupCPI::OpenPopup() {
    PopupBase::OpenPopup();
    if (!pool) return;
    // Rows of the former opening go back first, otherwise they would stay listed beside the new
    // ones.
    pool->DeActiveAll();
    std::vector<CPIAppData> apps;
    if (Zelm_CPI* cpi = Zelm_CPI::Instance()) apps = cpi->GetActiveList();
    const auto& paid = UserData::Instance()->cpi_list;
    for (size_t i = 0; i < apps.size(); ++i) {
        engine::GameObject* entry = pool->GetObject(true);
        // A null from the pool ends the list, so the apps after it get no row.
        if (!entry) break;
        // An unpaid third app is named "cpi_0_2" and a paid first one "cpi_1_0", so the paid app
        // moves behind it.
        const bool was_paid = std::find(paid.begin(), paid.end(), apps[i].package_id) != paid.end();
        // The table sorts by name: apps still to earn come before the paid ones.
        entry->SetName(fmt::format("cpi_{}_{}", was_paid ? 1 : 0, i));
        if (auto* item = entry->GetComponent<CPIItem>()) item->SetItem(&apps[i]);
    }
    if (go_empty) go_empty->SetActive(apps.empty());
    if (table) table->Reposition();
    StartCoroutine(ResetScroll(), "ResetScroll");
}

engine::Co PopupCPI::ResetScroll() {
    co_await engine::NextFrame{};
    if (sv) sv->ResetPosition();
}

void PopupCPI::OnVideo() {
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
    Zelm_Common* common = Zelm_Common::Instance();
    if (!common) return;
    // The video can outlast the popup, so the callback carries a copy of the watch and asks it
    // before touching this.
    auto watch = Watch();
    common->PlayVideo([this, watch](bool result) {
        if (watch.Alive()) OnVideoResult(result);
    });
}

void PopupCPI::OnVideoResult(bool result) {
    if (!result) return;
    UserData::Instance()->video_time = LobbyConfig::shop_video_time;
    // The first COIN_V1 row sets the amount, and the return keeps a second such row from paying
    // again.
    for (const ShopCashTable& row : CSVData::ShopCashList)
        if (row.GetID() == ShopCashTable::ID_KIND::COIN_V1) {
            if (LobbyManager* lobby = LobbyManager::Instance()) lobby->OnReward(row.ItemCount);
            return;
        }
    engine::LogError("shop table has no COIN_V1 row: the watched video gives no coins");
}
