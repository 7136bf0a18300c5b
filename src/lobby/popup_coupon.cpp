/*
 * Turns a typed code into coins by two routes that both end in LobbyManager's OnReward. OnOk trims
 * the field and hands a non-empty code to CheckCoupon, which pays a listed, unused code at once.
 * Any other code goes to the backend behind the loading screen, and the answer returns through the
 * listeners set in Start: OnSuccess reads the reward from the granted item id, and OnFail picks
 * the notice.
 */
#include "lobby/popup_coupon.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "backend/play_fab_base.h"
#include "data/csv_data.h"
#include "data/server_data.h"
#include "data/user_data.h"
#include "framework/loading_ui.h"
#include "lobby/lobby_buttons.h"
#include "lobby/lobby_manager.h"
#include "ui/input.h"

namespace {
using R = PlayFabBase::RESPONSE_EVENT;
constexpr size_t kItemNumberAt = 6;  // after "coupon"

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes outside ASCII can have.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

void PopupCoupon::Start() {
    BindClick(this, btn_close, [this] {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::PopupClose);
        ClosePopup();
    });
    BindClick(this, btn_ok, [this] { OnOk(); });
    if (input_name) input_name->onSubmit.push_back([this] { OnOk(); });  // Enter in the field
    EventManager::AddListener(R::RedeemCouponSuccess, this, &PopupCoupon::OnSuccess);
    EventManager::AddListener(R::RedeemCouponFail, this, &PopupCoupon::OnFail);
}

void PopupCoupon::OpenPopup() {
    PopupBase::OpenPopup();
    if (!input_name) return;
    input_name->characterLimit = kInputLimit;
    input_name->SetValue("");
}

void PopupCoupon::OnOk() {
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
    if (!input_name) return;
    // A code pasted or typed with a space around it is still the code.
    const std::string code = TrimTyped(input_name->value());
    if (!code.empty()) CheckCoupon(code);
}

void PopupCoupon::CheckCoupon(const std::string& code) {
    const std::string upper = Upper(code);
    // A reference, so the push_back below changes the player record itself.
    std::vector<std::string>& used = UserData::Instance()->use_coupon;
    // The title data's codes are meant in upper case; one written otherwise still matches.
    auto local = ServerData::coupon.find(upper);
    if (local == ServerData::coupon.end())
        local = std::find_if(ServerData::coupon.begin(), ServerData::coupon.end(),
                             [&](const auto& entry) { return Upper(entry.first) == upper; });
    if (local != ServerData::coupon.end() &&
        std::find(used.begin(), used.end(), upper) == used.end()) {
        // Stored in upper case, the form the search above compares, so "abc" and "ABC" count as
        // one code.
        used.push_back(upper);
        Pay(local->second);
        return;
    }
    PlayFabBase* backend = PlayFabBase::Instance();
    if (!backend || !backend->IsLogin()) {
        // Nobody to ask: say so rather than wait for an answer that cannot come.
        OnFail("ServiceUnavailable");
        if (backend) backend->RetryLogin();
        return;
    }
    EventManager::Broadcast(LoadingUI::EVENT::SHOW);
    // The code goes out as typed, not in upper case; only the local comparison ignores case.
    backend->RequestRedeemCoupon(code);
}

void PopupCoupon::Pay(int amount) {
    ClosePopup();
    if (LobbyManager* lobby = LobbyManager::Instance()) lobby->OnReward(amount);
}

// Reads the number from the seventh character on and accepts it only if it fills the rest of the
// id. "coupon500" gives 500; "coupon" has no digits, "coupon5x" leaves a rest and "coupon6000" is
// over the limit, so these give nullopt. A number too large for int fails through ec.
std::optional<int> PopupCoupon::ItemReward(const std::string& item_id) {
    if (item_id.size() <= kItemNumberAt) return std::nullopt;
    const char* first = item_id.data() + kItemNumberAt;
    const char* last = item_id.data() + item_id.size();
    int n = 0;
    const auto [end, ec] = std::from_chars(first, last, n);
    // A negative amount would take coins away: no item pays that.
    if (ec != std::errc() || end != last || n < 0 || n > kMaxItemReward) return std::nullopt;
    return n;
}

void PopupCoupon::OnSuccess(const std::string& item_id) {
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    // Shop products are looked up first and end here without coins. Rows with an empty SKU are
    // skipped, so an empty item id cannot match one.
    for (const ShopCashTable& row : CSVData::ShopCashList)
        if (!row.GetSKU().empty() && row.GetSKU() == item_id) {
            ClosePopup();
            return;
        }
    if (item_id.find("coupon") == std::string::npos) return;
    ClosePopup();
    if (auto amount = ItemReward(item_id))
        if (LobbyManager* lobby = LobbyManager::Instance()) lobby->OnReward(*amount);
}

// Serves the backend's refusals and also CheckCoupon's direct call when signed out, where the
// loading screen was not shown by this popup.
void PopupCoupon::OnFail(const std::string& error) {
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    if (error == "ServiceUnavailable") {  // the service was not reached: the code may be good
        ZelmDefines::Popup(NoticePopup::TYPE::Confirm,
                           ZelmDefines::GetLocalization("Base_Server_Unreachable"));
        return;
    }
    ZelmDefines::Popup(NoticePopup::TYPE::Confirm, error == "CouponCodeNotFound"
                                                       ? ZelmDefines::CSV::Lobby_Coupon_NotFind1
                                                       : ZelmDefines::CSV::Lobby_Coupon_NotFind2);
}
