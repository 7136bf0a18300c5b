/*
 * Carries out the operator's commands on a title's store: it checks arguments, writes through
 * Store, and keeps the title configuration as one JSON text in the store's metadata. TitleConfig
 * converts that configuration from and to JSON, and import, export and Config share the
 * conversion. Edits to title data, news, coupons and content end in Changed, which raises the
 * revision after the write, so a reader that sees the new number finds the new data. Bans are
 * title data too, so they take the same path. Admin::Open builds a standalone instance and seeds a
 * fresh store before returning it.
 */
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "server/core/admin_impl.h"
#include "server/core/util.h"
#include "wire/text.h"

namespace dorvik::server {
namespace {

using nlohmann::json;

// The title data key under which bans are kept, as a JSON object with the ids in the array
// "playFabIds".
constexpr const char* kBanList = "BanList";

// Read in both directions: FromJson looks up a value by name, AggregationName a name by value. An
// aggregation missing here would be refused on import and written out as "Last".
const std::pair<const char*, Aggregation> kAggregations[] = {
    {"Last", Aggregation::Last},
    {"Max", Aggregation::Max},
    {"Min", Aggregation::Min},
    {"Sum", Aggregation::Sum},
};

const char* AggregationName(Aggregation a) {
    for (auto& [name, value] : kAggregations)
        if (value == a) return name;
    return "Last";
}

// Overlays the members present in `j` on `fallback`. With a fallback of 100 requests in 60
// seconds, {"requests": 5} gives 5 in 60. Zero requests is accepted, but zero seconds is refused.
TitleConfig::Limit ReadLimit(const json& j, const std::string& where, TitleConfig::Limit fallback) {
    if (j.is_null()) return fallback;
    if (!j.is_object()) throw AdminError(where + " must be an object");
    TitleConfig::Limit limit = fallback;
    for (auto [member, field] :
         {std::pair{"requests", &limit.requests}, std::pair{"seconds", &limit.seconds}}) {
        if (!j.contains(member)) continue;
        auto& v = j[member];
        // The upper bound of 1000000000 fits a 32-bit int, so the narrowing get<int> below loses
        // nothing.
        if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 1000000000)
            throw AdminError(where + "." + member + " must be a whole number from 0");
        *field = v.get<int>();
    }
    if (limit.seconds <= 0) throw AdminError(where + ".seconds must be above 0");
    return limit;
}

// A string is taken without its JSON quotes, anything else as compact JSON: "abc" stays abc, 5
// becomes 5 and {"a": 1} becomes {"a":1}.
std::string ValueText(const json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// Relies on the JSON library's dump, which by default throws on a string that is not valid UTF-8.
bool IsUtf8(const std::string& text) {
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// A statistic that was not configured keeps its latest value.
Aggregation TitleConfig::AggregationOf(const std::string& statistic) const {
    auto it = aggregations.find(statistic);
    return it == aggregations.end() ? Aggregation::Last : it->second;
}

// Starts from the defaults and overrides what the document mentions, throwing AdminError on a
// member of the wrong kind. The document is const, so each member is tested with contains before
// it is indexed: a const lookup of a missing key is undefined in this library.
TitleConfig TitleConfig::FromJson(const json& doc) {
    TitleConfig c;
    // A title that does not say keeps the game's two statistics sensible: a worse run must never
    // lower a best score.
    c.aggregations = {{"TopScore", Aggregation::Max}, {"Coin", Aggregation::Last}};
    if (doc.contains("statistics")) {
        auto& stats = doc["statistics"];
        if (!stats.is_object()) throw AdminError("statistics must be an object");
        for (auto& [name, setting] : stats.items()) {
            // A missing or non-text aggregation becomes an empty string, which matches no table
            // entry and is refused below. A listed statistic must therefore name its aggregation,
            // even if it is there just to set "verified".
            std::string agg = setting.is_object() && setting.contains("aggregation") &&
                                      setting["aggregation"].is_string()
                                  ? setting["aggregation"].get<std::string>()
                                  : "";
            bool known = false;
            for (auto& [n, value] : kAggregations)
                if (agg == n) {
                    // Replaces a default of the same name: listing TopScore with "Last" takes away
                    // its Max.
                    c.aggregations[name] = value;
                    known = true;
                }
            if (!known)
                throw AdminError("statistics." + name +
                                 ".aggregation must be one of Last, Max, Min, Sum");
            if (setting.contains("verified")) {
                if (!setting["verified"].is_boolean())
                    throw AdminError("statistics." + name + ".verified must be true or false");
                if (setting["verified"].get<bool>()) c.verified.insert(name);
            }
        }
    }
    if (doc.contains("throttle")) {
        auto& t = doc["throttle"];
        if (!t.is_object()) throw AdminError("throttle must be an object");
        // An absent "player" or "address" arrives as JSON null, for which ReadLimit returns the
        // default unchanged.
        c.player = ReadLimit(t.value("player", json()), "throttle.player", c.player);
        c.address = ReadLimit(t.value("address", json()), "throttle.address", c.address);
    }
    if (doc.contains("content_base_url")) {
        if (!doc["content_base_url"].is_string())
            throw AdminError("content_base_url must be a text");
        c.content_base_url = doc["content_base_url"].get<std::string>();
    }
    return c;
}

// Writes the three members that FromJson reads and leaves the rest of `doc` alone, so ExportTitle
// can add them to a document that is already partly filled.
void TitleConfig::ToJson(json& doc) const {
    json stats = json::object();
    for (auto& [name, a] : aggregations) {
        stats[name] = {{"aggregation", AggregationName(a)}};
        // Written just when true, because FromJson takes an absent "verified" as not verified.
        if (IsVerified(name)) stats[name]["verified"] = true;
    }
    doc["statistics"] = stats;
    doc["throttle"] = {{"player", {{"requests", player.requests}, {"seconds", player.seconds}}},
                       {"address", {{"requests", address.requests}, {"seconds", address.seconds}}}};
    doc["content_base_url"] = content_base_url;
}

// Tells two cases apart: nullopt means the text is not a usable ban list, while an empty vector
// means a valid object that bans nobody, such as {}. Entries that are not strings are passed over,
// so ["A", 5] yields just A.
std::optional<std::vector<std::string>> ReadBanList(const std::string& text) {
    // The final false turns off parse exceptions; malformed text gives a discarded value, which is
    // not an object and so ends in nullopt.
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    std::vector<std::string> ids;
    if (!j.contains("playFabIds")) return ids;
    if (!j["playFabIds"].is_array()) return std::nullopt;
    for (auto& v : j["playFabIds"])
        if (v.is_string()) ids.push_back(v.get<std::string>());
    return ids;
}

// Borrows the store, which must outlive this object. `changed` is called after each revision bump
// and may be empty.
AdminImpl::AdminImpl(Store& store, std::function<int64_t()> now_ms, std::function<void()> changed)
    : store_(store), now_ms_(std::move(now_ms)), changed_(std::move(changed)) {}

// Owns the store. store_ refers to *owned_, so owned_ has to be declared before store_ in the
// class: members are initialised in declaration order, not in the order written here.
AdminImpl::AdminImpl(std::unique_ptr<Store> store, std::function<int64_t()> now_ms)
    : owned_(std::move(store)), store_(*owned_), now_ms_(std::move(now_ms)) {}

void AdminImpl::Changed() {
    store_.BumpRevision();
    if (changed_) changed_();
}

// Imports the title document once per store. The "seeded" mark is set after ImportTitle has
// returned, so an import that throws leaves the store unmarked, and later starts skip the work
// once the mark is there.
void AdminImpl::SeedIfFresh(const std::string& title_json_path,
                            const std::function<void(const std::string&)>& log) {
    if (store_.Meta("seeded")) return;
    if (title_json_path.empty()) {
        ImportTitle("{}");
        store_.SetMeta("seeded", "1");
        return;
    }
    std::ifstream in(title_json_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    try {
        // A failed open leaves the stream in a failed state. Throwing here sends an unreadable
        // file down the same fallback as a malformed one.
        if (!in) throw AdminError("it cannot be read");
        ImportTitle(text.str());
        store_.SetMeta("seeded", "1");
    } catch (const AdminError& e) {
        // The store itself is fine: run on the built-in configuration and try the document
        // again at the next start.
        log("the title content " + title_json_path + " is not usable (" + e.what() +
            "); starting without it");
        // Stores the defaults but sets no "seeded" mark, which is what makes the next start try
        // the document again.
        ImportTitle("{}");
    }
}

// Parses the stored configuration on each call, so it reflects the latest import. Missing,
// malformed or refused text falls back to the defaults instead of throwing.
TitleConfig AdminImpl::Config() {
    auto text = store_.Meta("title_config");
    if (!text) return TitleConfig::FromJson(json::object());
    try {
        return TitleConfig::FromJson(json::parse(*text));
    } catch (const std::exception&) {
        return TitleConfig::FromJson(json::object());
    }
}

std::string AdminImpl::StoredTitleId() {
    return store_.Meta("title_id").value_or("");
}

// The size limit counts bytes, and a value of exactly kMaxTitleDataBytes is accepted.
void AdminImpl::SetTitleData(const std::string& key, const std::string& value) {
    if (key.empty()) throw AdminError("a title data key cannot be empty");
    if (value.size() > kMaxTitleDataBytes)
        throw AdminError("a title data value is at most 1 MB (" +
                         std::to_string(kMaxTitleDataBytes) + " bytes)");
    store_.SetTitleData(key, value);
    Changed();
}

std::optional<std::string> AdminImpl::GetTitleData(const std::string& key) {
    auto all = store_.TitleData({key});
    auto it = all.find(key);
    if (it == all.end()) return std::nullopt;
    return it->second;
}

// An empty key list asks the store for every entry, as ExportTitle does too.
std::map<std::string, std::string> AdminImpl::AllTitleData() {
    return store_.TitleData({});
}

bool AdminImpl::RemoveTitleData(const std::string& key) {
    // Looking first lets an absent key return false without raising the revision. Passing nullopt
    // as the value is how the store is told to remove a key.
    if (!GetTitleData(key)) return false;
    store_.SetTitleData(key, std::nullopt);
    Changed();
    return true;
}

NewsItem AdminImpl::AddNews(const std::string& title, const std::string& body) {
    // The clock is read once, so the returned item carries the same time as the stored row.
    int64_t now = now_ms_();
    int64_t id = store_.AddNews(now, title, body);
    Changed();
    return {std::to_string(id), IsoTime(now), title, body};
}

std::vector<NewsItem> AdminImpl::ListNews() {
    std::vector<NewsItem> out;
    for (auto& n : store_.News(0))
        out.push_back({std::to_string(n.id), IsoTime(n.timestamp), n.title, n.body});
    return out;
}

// The id must be a number in full: "12abc" parses as 12 but uses 2 of 5 characters, so it is
// refused, and text that is no number or overflows throws and also gives false.
bool AdminImpl::RemoveNews(const std::string& id) {
    int64_t n = 0;
    try {
        size_t used = 0;
        n = std::stoll(id, &used);
        if (used != id.size()) return false;
    } catch (const std::exception&) {
        return false;
    }
    bool removed = store_.RemoveNews(n);
    if (removed) Changed();
    return removed;
}

// Adds a single item to the code's list, whereas ImportTitle goes through SetCoupon with a whole
// list.
void AdminImpl::AddCoupon(const std::string& code, const std::string& item_id) {
    if (code.empty() || item_id.empty()) throw AdminError("a coupon needs a code and an item id");
    store_.AddCouponItem(code, item_id);
    Changed();
}

std::vector<CouponInfo> AdminImpl::ListCoupons() {
    std::vector<CouponInfo> out;
    for (auto& c : store_.Coupons()) out.push_back({c.code, c.items, c.redeemed});
    return out;
}

// The strict reader behind Ban and Unban: absent or empty title data means no bans, but text that
// ReadBanList cannot use throws, so neither of them overwrites it.
std::vector<std::string> AdminImpl::BanIds() {
    auto text = GetTitleData(kBanList);
    if (!text || text->empty()) return {};
    auto ids = ReadBanList(*text);
    // Rewriting an unreadable list would lose whatever the operator meant by it.
    if (!ids) throw AdminError("the BanList title data cannot be read; set it with title-data set");
    return *ids;
}

// Goes through SetTitleData, so the list is held to the size limit of any title data value, and
// the revision rises with it.
void AdminImpl::WriteBanIds(const std::vector<std::string>& ids) {
    SetTitleData(kBanList, json{{"playFabIds", ids}}.dump());
}

bool AdminImpl::Ban(const std::string& player_id) {
    if (!ParsePlayerId(player_id)) throw AdminError("not a player id: " + player_id);
    auto ids = BanIds();
    // A player already on the list returns false with nothing written, which keeps duplicates out
    // and the revision unchanged.
    if (std::find(ids.begin(), ids.end(), player_id) != ids.end()) return false;
    ids.push_back(player_id);
    WriteBanIds(ids);
    return true;
}

// The id is not checked for its form, so an entry that is no valid player id can still be taken
// off the list.
bool AdminImpl::Unban(const std::string& player_id) {
    auto ids = BanIds();
    auto it = std::find(ids.begin(), ids.end(), player_id);
    if (it == ids.end()) return false;
    ids.erase(it);
    WriteBanIds(ids);
    return true;
}

std::optional<PlayerInfo> AdminImpl::ShowPlayer(const std::string& player_id) {
    auto account = store_.GetAccount(player_id);
    if (!account) return std::nullopt;
    PlayerInfo p;
    p.id = account->id;
    p.display_name = account->display_name;
    p.created = IsoTime(account->created);
    // A last login of 0 stands for no login and leaves the text empty, rather than showing the
    // epoch date.
    if (account->last_login) p.last_login = IsoTime(account->last_login);
    // Reads the list directly instead of through BanIds: an unreadable list shows the player as
    // not banned, where BanIds would throw and hide the rest of the record.
    auto bans = ReadBanList(GetTitleData(kBanList).value_or("{}"));
    p.banned = bans && std::find(bans->begin(), bans->end(), player_id) != bans->end();
    p.identities = store_.Identities(player_id);
    for (auto& s : store_.PlayerStatistics(player_id)) p.statistics[s.name] = s.value;
    // Required by the two calls below as an output; its value is not used here.
    int64_t version = 0;
    for (auto& d : store_.GetUserData(player_id, {}, false, &version)) p.data_keys.push_back(d.key);
    for (auto& d : store_.GetReadOnlyData(player_id, {}, false, &version))
        p.read_only_data_keys.push_back(d.key);
    return p;
}

// Checks the key, the value and the player before it writes. With a value it sets the key and its
// permission; without one it removes the key and `is_public` has no effect.
bool AdminImpl::SetReadOnlyData(const std::string& player_id, const std::string& key,
                                const std::optional<std::string>& value, bool is_public) {
    // The bounds of a client's own data: every client reads these keys the same way.
    if (key.empty()) throw AdminError("a data key cannot be empty");
    if (key.find('\0') != std::string::npos)
        throw AdminError("a data key cannot hold a NUL character");
    // The key limit counts characters while the value limit counts bytes, so a key of two-byte
    // letters may take twice as many bytes as the limit's number.
    if (wire::Utf8Length(key) > wire::kMaxKeyLength)
        throw AdminError("a data key has at most " + std::to_string(wire::kMaxKeyLength) +
                         " characters");
    if (value && value->size() > wire::kMaxValueBytes)
        throw AdminError("a data value is at most " + std::to_string(wire::kMaxValueBytes) +
                         " bytes");
    // Answers carry the data as JSON text, which holds UTF-8 only.
    if (!IsUtf8(key) || (value && !IsUtf8(*value)))
        throw AdminError("a data key and value must be UTF-8 text");
    // The form of the id is tested first, so a malformed one never reaches the account lookup.
    if (!ParsePlayerId(player_id) || !store_.GetAccount(player_id))
        throw AdminError("no player " + player_id);
    UserDataWrite w;
    if (value) {
        w.set[key] = *value;
        w.permission = is_public ? Permission::Public : Permission::Private;
    } else {
        int64_t version = 0;
        // The removal path asks for this one key first, so that a key which was not set returns
        // false without a write.
        if (store_.GetReadOnlyData(player_id, {key}, false, &version).empty()) return false;
        w.remove.push_back(key);
    }
    store_.UpdateReadOnlyData(player_id, w, now_ms_());
    return true;
}

std::vector<LeaderboardRow> AdminImpl::Leaderboard(const std::string& statistic, int top) {
    // Out-of-range sizes are adjusted, not refused: -5 becomes 0 and 200000 becomes 100000.
    auto rows = store_.TopStatistics(statistic, std::clamp(top, 0, 100000));
    std::vector<std::string> ids;
    for (auto& r : rows) ids.push_back(r.first);
    // Fetches the names for all rows in one call. Indexing the result below gives an empty name
    // for a player it does not contain.
    auto names = store_.DisplayNames(ids);
    std::vector<LeaderboardRow> out;
    for (size_t i = 0; i < rows.size(); ++i)
        out.push_back(
            {static_cast<int64_t>(i), rows[i].first, names[rows[i].first], rows[i].second.value});
    return out;
}

void AdminImpl::SetContent(const std::string& key, const std::string& data,
                           const std::string& content_type) {
    // ImportTitle applies the same key bounds; keep the two in step, or exported content might not
    // import again.
    if (key.empty() || key.size() > 1024) throw AdminError("a content key has 1 to 1024 bytes");
    store_.SetContent(key, data, content_type.empty() ? "application/octet-stream" : content_type);
    Changed();
}

std::optional<Content> AdminImpl::GetContent(const std::string& key) {
    auto c = store_.GetContent(key);
    if (!c) return std::nullopt;
    return Content{c->first, c->second};
}

// Builds the document that ImportTitle reads, so a member added to one needs its counterpart in
// the other. "title_id" is left out when the store has none.
std::string AdminImpl::ExportTitle() {
    json doc = json::object();
    if (auto id = store_.Meta("title_id")) doc["title_id"] = *id;
    doc["title_data"] = store_.TitleData({});
    json news = json::array();
    auto rows = store_.News(0);
    // The store lists news newest first. Walking it backwards writes the oldest first, and as
    // ImportTitle adds items in array order, a new store receives them in their original order.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        news.push_back(
            {{"title", it->title}, {"body", it->body}, {"timestamp", IsoTime(it->timestamp)}});
    doc["news"] = news;
    json coupons = json::object();
    for (auto& c : store_.Coupons()) coupons[c.code] = c.items;
    doc["coupons"] = coupons;
    Config().ToJson(doc);
    json content = json::object();
    // Content may be any bytes, while JSON text must be UTF-8, so it is written as base64. A key
    // whose content is gone by the time it is fetched is skipped.
    for (auto& key : store_.ContentKeys())
        if (auto c = store_.GetContent(key))
            content[key] = {{"content_type", c->second}, {"base64", Base64Encode(c->first)}};
    doc["content"] = content;
    return doc.dump(2) + "\n";
}

// Works in two phases: the first fills local variables and throws AdminError on a problem it
// finds, the second writes them to the store. A new check belongs in the first phase, since a
// throw between the writes would leave part of the document applied.
void AdminImpl::ImportTitle(const std::string& text) {
    // Runs on the raw text, before the parser has to build a deeply nested document.
    if (!wire::JsonDepthWithin(text, kMaxImportDepth))
        throw AdminError("the title content nests deeper than " + std::to_string(kMaxImportDepth) +
                         " levels");
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw AdminError("the title content is not a JSON object");
    // Read and check everything first, so a bad document changes nothing.
    TitleConfig config = TitleConfig::FromJson(doc);
    std::optional<std::string> title_id;
    if (doc.contains("title_id")) {
        if (!doc["title_id"].is_string() || doc["title_id"].get<std::string>().empty())
            throw AdminError("title_id must be a non-empty text");
        title_id = doc["title_id"].get<std::string>();
    }
    std::map<std::string, std::string> title_data;
    if (doc.contains("title_data")) {
        if (!doc["title_data"].is_object()) throw AdminError("title_data must be an object");
        for (auto& [k, v] : doc["title_data"].items()) {
            if (k.empty()) throw AdminError("title_data has an empty key");
            // Non-text values are accepted and stored as their JSON text, and the size limit
            // applies to that text.
            title_data[k] = ValueText(v);
            if (title_data[k].size() > kMaxTitleDataBytes)
                throw AdminError("title_data." + k + " is over 1 MB");
        }
    }
    std::vector<NewsRow> news;
    if (doc.contains("news")) {
        if (!doc["news"].is_array()) throw AdminError("news must be an array");
        int64_t i = 0;
        for (auto& n : doc["news"]) {
            // Names the item by its 0-based place for the error messages, so the first is news[0].
            std::string where = "news[" + std::to_string(i++) + "]";
            if (!n.is_object() || !n.contains("title") || !n.contains("body") ||
                !n["body"].is_string())
                throw AdminError(where + " needs a title and a text body");
            // The id 0 is a placeholder, as AddNews is not given one. An item without a timestamp
            // is dated to the import.
            NewsRow row{0, now_ms_(), ValueText(n["title"]), n["body"].get<std::string>()};
            if (n.contains("timestamp")) {
                auto t = n["timestamp"].is_string()
                             ? ParseIsoTime(n["timestamp"].get<std::string>())
                             : std::nullopt;
                if (!t) throw AdminError(where + ".timestamp must be an ISO 8601 UTC date");
                row.timestamp = *t;
            }
            news.push_back(row);
        }
    }
    std::map<std::string, std::vector<std::string>> coupons;
    if (doc.contains("coupons")) {
        if (!doc["coupons"].is_object()) throw AdminError("coupons must be an object");
        for (auto& [code, items] : doc["coupons"].items()) {
            if (code.empty()) throw AdminError("coupons has an empty code");
            if (!items.is_array()) throw AdminError("coupons." + code + " must be an array");
            for (auto& item : items) {
                if (!item.is_string() || item.get<std::string>().empty())
                    throw AdminError("coupons." + code + " must list item ids");
                coupons[code].push_back(item.get<std::string>());
            }
        }
    }
    std::map<std::string, std::pair<std::string, std::string>> content;
    if (doc.contains("content")) {
        if (!doc["content"].is_object()) throw AdminError("content must be an object");
        for (auto& [key, c] : doc["content"].items()) {
            std::string where = "content." + key;
            if (key.empty() || key.size() > 1024 || !c.is_object())
                throw AdminError(where + " must be an object under a key of 1 to 1024 bytes");
            std::string type = c.value("content_type", "application/octet-stream");
            std::optional<std::string> data;
            // base64 takes precedence over text. If it is present but cannot be decoded, the entry
            // is refused even when a text stands beside it.
            if (c.contains("base64") && c["base64"].is_string())
                data = Base64Decode(c["base64"].get<std::string>());
            else if (c.contains("text") && c["text"].is_string())
                data = c["text"].get<std::string>();
            if (!data) throw AdminError(where + " needs base64 or text");
            content[key] = {*data, type};
        }
    }

    // Stores the complete configuration, defaults included, and replaces the old one: a document
    // without "throttle" puts the limits back to their defaults. Title data differs, since keys
    // the document does not name stay in the store.
    json stored = json::object();
    config.ToJson(stored);
    store_.SetMeta("title_config", stored.dump());
    if (title_id) store_.SetMeta("title_id", *title_id);
    for (auto& [k, v] : title_data) store_.SetTitleData(k, v);
    auto existing = store_.News(0);
    for (auto& n : news) {
        bool present = std::any_of(existing.begin(), existing.end(), [&](const NewsRow& e) {
            return e.title == n.title && e.body == n.body && e.timestamp == n.timestamp;
        });
        if (!present) store_.AddNews(n.timestamp, n.title, n.body);
    }
    for (auto& [code, items] : coupons) store_.SetCoupon(code, items);
    for (auto& [key, c] : content) store_.SetContent(key, c.first, c.second);
    // One call covers the whole import, so the revision rises once however many entries were
    // written.
    Changed();
}

int64_t AdminImpl::ContentRevision() {
    return store_.Revision();
}

std::unique_ptr<Admin> Admin::Open(const Options& options) {
    // Copied because the returned Admin keeps the clock after `options` may be gone. The log
    // callback below can capture `options` by reference, as it is used just during SeedIfFresh.
    auto clock = options.now;
    auto now = [clock]() {
        if (!clock) return NowMs();
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock().time_since_epoch())
            .count();
    };
    auto admin = std::make_unique<AdminImpl>(OpenStore(options.db_url), now);
    admin->SeedIfFresh(options.title_json_path, [&options](const std::string& line) {
        if (options.log)
            options.log(line);
        else
            std::fprintf(stderr, "backend: %s\n", line.c_str());
    });
    return admin;
}

}  // namespace dorvik::server
