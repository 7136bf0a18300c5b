#pragma once
// The operator's commands on a service's store: title data, news, coupons, bans, content, a look
// at players and leaderboards, and the whole title content as one JSON document (the format of
// assets/backend/title.json). Used by `dorvik-server admin` (a standalone Admin on a store) and by
// a running server (Service::admin(), for GET /content/{KEY}).
//
// Every change bumps the store's content revision; running services poll it and pick changes up
// within a couple of seconds without a restart.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/core/service.h"
#include "wire/limits.h"

namespace dorvik::server {

// Bad arguments of an admin command (an unknown player, malformed JSON for import, ...).
struct AdminError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A title-data value is at most 1 MB; an imported document nests no deeper than a request.
inline constexpr std::size_t kMaxTitleDataBytes = wire::kMaxTitleDataBytes;
inline constexpr int kMaxImportDepth = wire::kMaxJsonDepth;

struct NewsItem {
    std::string id;
    std::string timestamp;  // ISO 8601 UTC
    std::string title;
    std::string body;
};

struct CouponInfo {
    std::string code;
    std::vector<std::string> items;  // granted item ids, in order
    int64_t redeemed = 0;            // players who redeemed it
};

struct PlayerInfo {
    std::string id;
    std::string display_name;
    std::string created;     // ISO 8601 UTC
    std::string last_login;  // empty when never logged in
    bool banned = false;
    std::map<std::string, std::string> identities;  // "custom", "android", "gamecenter" -> id
    std::map<std::string, int32_t> statistics;
    std::vector<std::string> data_keys;
    std::vector<std::string> read_only_data_keys;
};

struct LeaderboardRow {
    int64_t position = 0;  // 0-based
    std::string player_id;
    std::string display_name;
    int32_t value = 0;
};

struct Content {
    std::string data;  // the bytes
    std::string content_type;
};

class Admin {
public:
    // Opens (creating and migrating) a store for the operator without loading leaderboards.
    // Throws StoreError like Service::Open.
    static std::unique_ptr<Admin> Open(const Options& options);
    virtual ~Admin() = default;

    virtual void SetTitleData(const std::string& key, const std::string& value) = 0;
    virtual std::optional<std::string> GetTitleData(const std::string& key) = 0;
    virtual std::map<std::string, std::string> AllTitleData() = 0;
    virtual bool RemoveTitleData(const std::string& key) = 0;  // false when absent

    virtual NewsItem AddNews(const std::string& title, const std::string& body) = 0;
    virtual std::vector<NewsItem> ListNews() = 0;  // newest first
    virtual bool RemoveNews(const std::string& id) = 0;

    // Adds one granted item to a code (creating the code). Codes are kept as given.
    virtual void AddCoupon(const std::string& code, const std::string& item_id) = 0;
    virtual std::vector<CouponInfo> ListCoupons() = 0;

    // Edit the "BanList" title data; false when the player was already (not) listed.
    // Ban throws AdminError for an id that is not a player id.
    virtual bool Ban(const std::string& player_id) = 0;
    virtual bool Unban(const std::string& player_id) = 0;

    virtual std::optional<PlayerInfo> ShowPlayer(const std::string& player_id) = 0;
    // A player's read-only data, which clients read and cannot write: sets `key` (public or
    // private) or, with no value, removes it (false when it was not set). Throws AdminError for
    // an unknown player or a key or value that a client's own data could not hold either.
    virtual bool SetReadOnlyData(const std::string& player_id, const std::string& key,
                                 const std::optional<std::string>& value, bool is_public) = 0;
    virtual std::vector<LeaderboardRow> Leaderboard(const std::string& statistic, int top) = 0;

    virtual void SetContent(const std::string& key, const std::string& data,
                            const std::string& content_type) = 0;
    virtual std::optional<Content> GetContent(const std::string& key) = 0;

    // The whole title content (title data, news, coupons, statistics and throttling
    // configuration, content) as JSON text, and back. Import replaces title data, coupons'
    // item lists and the configuration, adds news not yet present (same title, body and time),
    // and throws AdminError naming the problem on malformed input, changing nothing.
    virtual std::string ExportTitle() = 0;
    virtual void ImportTitle(const std::string& json) = 0;

    // Grows with every admin change; what running services poll.
    virtual int64_t ContentRevision() = 0;
};

}  // namespace dorvik::server
