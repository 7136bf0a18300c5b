// Title content: title data, news, the server's time, coupons, content addresses and events.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "server/core/service_impl.h"
#include "server/core/util.h"
#include "wire/limits.h"
#include "wire/text.h"

namespace dorvik::server {
namespace {
constexpr const char* kDefaultContentBase = "http://127.0.0.1:8080";

// The instance of the n-th item a coupon granted a player: the same at the redemption and in
// the inventory, with nothing more to store.
std::string InstanceId(const std::string& code, const std::string& player, size_t n) {
    return Hex(Sha256(code + '\n' + player + '\n' + std::to_string(n)).substr(0, 8), true);
}
}  // namespace

json ServiceImpl::GetTitleData(const Params& p, const std::string&) {
    auto keys = p.OptStrings("Keys", 1000).value_or(std::vector<std::string>{});
    auto title = CurrentTitle();
    if (keys.empty()) return title->data_answer;
    json data = json::object();
    for (auto& k : keys)
        if (auto it = title->data.find(k); it != title->data.end()) data[k] = it->second;
    return {{"Data", data}};
}

json ServiceImpl::GetTitleNews(const Params& p, const std::string&) {
    int64_t count = p.Int("Count", 10, 0, INT32_MAX);
    auto title = CurrentTitle();
    size_t n = static_cast<size_t>(std::min<int64_t>(count, wire::kMaxPage));
    n = std::min(n, title->news_items.size());
    std::string text = R"({"News":[)";
    for (size_t i = 0; i < n; ++i) {
        if (i) text.push_back(',');
        text += title->news_items[i];
    }
    text += "]}";
    return text;
}

json ServiceImpl::GetTime(const Params&, const std::string&) {
    return {{"Time", IsoTime(NowMs())}};
}

// Coupon codes are typed by hand: the spaces around one and its letter case do not count. An
// exact match goes first (two codes may differ in case alone).
RedeemResult ServiceImpl::RedeemTypedCoupon(const std::string& typed, const std::string& player,
                                            std::vector<std::string>* items,
                                            std::string* redeemed) {
    const auto not_space = [](unsigned char c) { return !std::isspace(c); };
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    auto first = std::find_if(typed.begin(), typed.end(), not_space);
    auto last = std::find_if(typed.rbegin(), typed.rend(), not_space).base();
    const std::string code = first < last ? std::string(first, last) : std::string();
    if (code.empty()) return RedeemResult::NotFound;
    RedeemResult result = store_->RedeemCoupon(code, player, NowMs(), items);
    if (result != RedeemResult::NotFound) {
        *redeemed = code;
        return result;
    }
    for (const CouponRow& c : store_->Coupons())
        if (c.code != code && lower(c.code) == lower(code)) {
            *redeemed = c.code;
            return store_->RedeemCoupon(c.code, player, NowMs(), items);
        }
    return result;
}

json ServiceImpl::RedeemCoupon(const Params& p, const std::string& player) {
    std::string code = p.NonEmpty("CouponCode", 256);
    std::vector<std::string> items;
    std::string redeemed;
    switch (RedeemTypedCoupon(code, player, &items, &redeemed)) {
        case RedeemResult::NotFound:
            throw Failure{Error::CouponCodeNotFound, "No such coupon code"};
        case RedeemResult::Already:
            throw Failure{Error::CouponAlreadyRedeemed, "This coupon was already redeemed"};
        case RedeemResult::Ok:
            break;
    }
    json granted = json::array();
    for (size_t i = 0; i < items.size(); ++i)
        granted.push_back({{"ItemId", items[i]},
                           {"ItemInstanceId", InstanceId(redeemed, player, i)},
                           {"UnitPrice", 0}});  // a coupon's items cost nothing
    return {{"GrantedItems", granted}};
}

json ServiceImpl::GetContentDownloadUrl(const Params& p, const std::string&) {
    std::string key = p.NonEmpty("Key", 1024);
    // An address that would answer 404 is no answer: say so here.
    if (!wire::ValidContentKey(key) || !store_->GetContent(key))
        throw Failure{Error::ContentNotFound, "No content is stored under that key"};
    std::string base = !options_.content_base_url.empty() ? options_.content_base_url
                       : !Title()->config.content_base_url.empty()
                           ? Title()->config.content_base_url
                           : kDefaultContentBase;
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string url = base + "/content/";
    for (unsigned char c : key) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            url.push_back(static_cast<char>(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            url += buf;
        }
    }
    return {{"URL", url}};
}

// What the player's coupons granted: the inventory holds nothing else.
json ServiceImpl::GetUserInventory(const Params&, const std::string& player) {
    json inventory = json::array();
    for (const RedemptionRow& r : store_->Redemptions(player))
        for (size_t i = 0; i < r.items.size(); ++i)
            inventory.push_back({{"ItemId", r.items[i]},
                                 {"ItemInstanceId", InstanceId(r.code, player, i)},
                                 {"PurchaseDate", IsoTime(r.at)},
                                 {"UnitPrice", 0},
                                 {"CatalogVersion", ""}});
    return {{"Inventory", inventory}, {"VirtualCurrency", json::object()}};
}

// The items coupons grant, one entry per item id.
json ServiceImpl::GetCatalogItems(const Params& p, const std::string&) {
    (void)p.OptString("CatalogVersion");  // one catalog: every version names it
    std::set<std::string> items;
    for (const CouponRow& c : store_->Coupons()) items.insert(c.items.begin(), c.items.end());
    json catalog = json::array();
    // Each grant is an instance of its own that stays with the player: never stacked, traded,
    // limited or a character.
    for (const auto& item : items)
        catalog.push_back({{"ItemId", item},
                           {"CatalogVersion", ""},
                           {"CanBecomeCharacter", false},
                           {"InitialLimitedEditionCount", 0},
                           {"IsLimitedEdition", false},
                           {"IsStackable", false},
                           {"IsTradable", false}});
    return {{"Catalog", catalog}};
}

json ServiceImpl::WriteTitleEvent(const Params& p, const std::string& player) {
    std::string name = p.NonEmpty("EventName", 64);
    const json* body = p.Get("Body");
    if (body && !body->is_object()) throw Invalid("Body", "must be an object");
    std::string id = Hex(RandomBytes(16), true);
    store_->WriteEvent(id, player, name, body ? body->dump() : "{}", NowMs());
    return {{"EventId", id}};
}

}  // namespace dorvik::server
