/*
 * Runs one promoted app's entry as a question and an answer over events. Ask broadcasts
 * CHECK_PACKAGE with the app's id; OnResult takes CHECK_PACKAGE_RESULT and opens the store, pays
 * or launches. The ids in UserData's cpi_list count as paid, which decides both the visible button
 * group and whether a reward is due.
 */
#include "lobby/cpi_item.h"

#include <algorithm>

#include "data/user_data.h"
#include "engine/object.h"
#include "framework/defines.h"
#include "lobby/lobby_buttons.h"
#include "lobby/lobby_manager.h"
#include "lobby/zelm_aos_utility.h"
#include "ui/label.h"
#include "ui/texture.h"

namespace {
bool Paid(const std::string& id) {
    const auto& list = UserData::Instance()->cpi_list;
    return std::find(list.begin(), list.end(), id) != list.end();
}
}  // namespace

void CPIItem::Start() {
    BindClick(this, btn_get, [this] { Ask(); });
    BindClick(this, btn_play, [this] { Ask(); });
    EventManager::AddListener(ZelmAOS_Utility::EVENT::CHECK_PACKAGE_RESULT, this,
                              &CPIItem::OnResult);
}

void CPIItem::SetItem(const CPIAppData* app) {
    // A null app clears only this flag; the old data and labels stay, but Ask, OnResult and
    // UpdateButtons then do nothing.
    has_data = app != nullptr;
    if (!app) return;
    data = *app;
    if (tex_icon)
        if (Zelm_CPI* cpi = Zelm_CPI::Instance())
            tex_icon->mainTexture = cpi->IconTexture(data.package_id);
    if (lb_name) lb_name->SetText(data.app_name);
    if (lb_reward) lb_reward->SetText(Defines::ReplacePrice(data.reward));
    UpdateButtons();
}

void CPIItem::UpdateButtons() {
    if (!has_data) return;
    const bool paid = Paid(data.package_id);
    if (go_active) go_active->SetActive(!paid);
    if (go_deactive) go_deactive->SetActive(paid);
}

void CPIItem::Ask() {
    if (has_data) EventManager::Broadcast(ZelmAOS_Utility::EVENT::CHECK_PACKAGE, data.package_id);
}

// Each listening entry gets the answer, whichever one asked, so the id has to match.
void CPIItem::OnResult(const std::string& package_id, bool installed) {
    // A pooled entry taken back keeps its last app: only shown entries answer.
    if (!has_data || package_id != data.package_id || !gameObject()->activeInHierarchy()) return;
    if (!installed) {
        OpenAddress(ZelmAOS_Utility::StoreAddress(package_id));
        return;
    }
    if (Paid(package_id)) {
        EventManager::Broadcast(ZelmAOS_Utility::EVENT::START_APPLICATION, package_id);
    } else {
        // Once the id is listed, the next answer for this app launches it instead of paying again.
        UserData::Instance()->cpi_list.push_back(package_id);
        if (LobbyManager* lobby = LobbyManager::Instance()) lobby->OnReward(data.reward);
    }
    UpdateButtons();
}
