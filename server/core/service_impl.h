#pragma once
// Inside the service: the one class behind Service, its request-member reader and its title
// state. service.cpp has the dispatch, authentication and throttling; each handlers_*.cpp the
// calls of one area. A handler is the method named after its call (wire/calls.def).
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/core/admin_impl.h"
#include "server/core/backends.h"
#include "server/core/rank_index.h"
#include "server/core/service.h"
#include "server/core/store.h"
#include "server/core/throttle.h"
#include "wire/envelope.h"

namespace dorvik::server {

using nlohmann::json;
using wire::Error;
using wire::Failure;
using wire::Invalid;

// Typed access to the members of a request body; a wrong type is InvalidParams naming it.
struct Params {
    const json& body;

    const json* Get(const char* name) const;
    std::optional<std::string> OptString(const char* name) const;
    std::string String(const char* name) const;
    std::string NonEmpty(const char* name, size_t max_bytes) const;
    bool Bool(const char* name, bool fallback) const;
    int64_t Int(const char* name, int64_t fallback, int64_t lo, int64_t hi) const;
    std::optional<std::vector<std::string>> OptStrings(const char* name, size_t max_count) const;
};

// A player id member; empty or absent: `self`.
std::string PlayerIdParam(const Params& p, const char* name, const std::string& self);
bool PlayerIdShape(const std::string& id);
// A boolean member of `object` (absent or null: false); anything else is InvalidParams naming
// `where`.member.
bool ShowFlag(const json& object, const std::string& where, const std::string& member);

// What a profile shows (ProfileConstraints); `given` false when the request had none.
struct ProfileConstraints {
    bool given = false;
    bool display_name = false, created = false, last_login = false;
};
// Reads a ProfileConstraints member (null: none); a Show* member this server cannot honour,
// set to true, is InvalidParams naming `where`.Member.
ProfileConstraints ReadProfileConstraints(const json* value, const std::string& where);

// What InfoRequestParameters asks for.
struct InfoRequest {
    bool account = false;
    bool user_data = false;
    std::vector<std::string> user_data_keys;
    bool read_only_data = false;
    std::vector<std::string> read_only_data_keys;
    bool statistics = false;
    std::vector<std::string> statistic_names;
    bool title_data = false;
    std::vector<std::string> title_data_keys;
    bool profile = false;
    ProfileConstraints profile_constraints;
};

inline Failure AccountNotFound() {
    return {Error::AccountNotFound, "User not found"};
}

// What the title's content says, refreshed when the store's revision moves.
struct TitleState {
    int64_t revision = -1;
    TitleConfig config;
    std::unordered_set<std::string> banned;
    // Title data and the newest news, with their answers written once per revision: every
    // session asks for them and they change only when an operator acts.
    std::map<std::string, std::string> data;
    std::string data_answer;              // GetTitleData without keys
    std::vector<std::string> news_items;  // newest first, each one's JSON text
};

class ServiceImpl final : public Service {
public:
    explicit ServiceImpl(const Options& options);

    Response Handle(const Request& request) override;
    bool Healthy() override { return store_->Ping(); }
    const std::string& TitleId() const override { return title_id_; }
    Admin& admin() override { return *admin_; }
    bool StoreIsRemote() const override { return remote_; }
    void WhenDurable(std::uint64_t mark, std::function<void(bool)> done) override {
        store_->WhenDurable(mark, std::move(done));
    }

    // A handler answers a JSON object, or, as a JSON string, the text of an object it wrote
    // itself (answers that are the same for every caller, and long leaderboard pages).
    using Handler = json (ServiceImpl::*)(const Params&, const std::string& player);

    // ---- the calls, by area (handlers_*.cpp) ----
    // accounts
    json LoginWithCustomID(const Params& p, const std::string&);
    json LoginWithAndroidDeviceID(const Params& p, const std::string&);
    json LoginWithGameCenter(const Params& p, const std::string&);
    json LinkCustomID(const Params& p, const std::string& player);
    json GetAccountInfo(const Params& p, const std::string& player);
    json UpdateUserTitleDisplayName(const Params& p, const std::string& player);
    // data
    json GetUserData(const Params& p, const std::string& player);
    json UpdateUserData(const Params& p, const std::string& player);
    json GetUserReadOnlyData(const Params& p, const std::string& player);
    // ranks
    json UpdatePlayerStatistics(const Params& p, const std::string& player);
    json GetLeaderboard(const Params& p, const std::string&);
    json GetLeaderboardAroundPlayer(const Params& p, const std::string& player);
    json GetFriendLeaderboard(const Params& p, const std::string& player);
    // title
    json GetTitleData(const Params& p, const std::string&);
    json GetTitleNews(const Params& p, const std::string&);
    json GetTime(const Params&, const std::string&);
    json RedeemCoupon(const Params& p, const std::string& player);
    json GetContentDownloadUrl(const Params& p, const std::string&);
    json WriteTitleEvent(const Params& p, const std::string& player);
    // friends
    json GetFriendsList(const Params&, const std::string& player);
    json AddFriend(const Params& p, const std::string& player);
    json RemoveFriend(const Params& p, const std::string& player);
    json SetFriendTags(const Params& p, const std::string& player);
    // functions
    json ExecuteCloudScript(const Params& p, const std::string& player);
    json SubmitRun(const json* argument, const std::string& player);
    // accounts
    json GetPlayerProfile(const Params& p, const std::string& player);
    json GetPlayerCombinedInfo(const Params& p, const std::string& player);
    // ranks
    json GetPlayerStatistics(const Params& p, const std::string& player);
    // title
    json GetCatalogItems(const Params& p, const std::string&);
    json GetUserInventory(const Params&, const std::string& player);
    // entity calls (handlers_entity.cpp)
    json GetEntityToken(const Params& p, const std::string& player);
    json WriteEvents(const Params& p, const std::string& player);
    json ExecuteFunction(const Params& p, const std::string& player);

private:
    // service.cpp
    Response Dispatch(const Request& request);
    void CheckThrottle(const std::string& key, const TitleConfig::Limit& limit, int64_t now);
    std::string Authenticate(const std::string& ticket, int64_t now, int64_t* expires = nullptr);
    // The entity token of a session: the ticket itself, valid exactly as long.
    static json EntityToken(const std::string& ticket, const std::string& player, int64_t expires);
    std::unique_ptr<RankIndex> MakeRanks();

    struct TicketShard {
        std::mutex mu;
        std::unordered_map<std::string, TicketRow> rows;
    };
    TicketShard& ShardOf(const std::string& hash);
    std::optional<TicketRow> CachedTicket(const std::string& hash);
    void ForgetTickets(const std::vector<std::string>& hashes);
    void CacheTicket(const std::string& hash, const TicketRow& row);

    std::shared_ptr<const TitleState> Title();
    void Invalidate() { force_refresh_ = true; }
    void RefreshTitle(bool force);
    void LoadTitle(int64_t revision);  // under refresh_mu_
    std::shared_ptr<const TitleState> CurrentTitle();
    void Reload();
    int64_t NowMs() const;
    static int64_t SteadyMs();
    void Log(const std::string& line);

    // handlers_accounts.cpp
    json Login(const Params& p, const char* field, const char* kind);
    // The account as the caller may see it (identities only for the player itself).
    json AccountInfo(const AccountRow& account, const std::string& caller);
    // A player profile; nullopt when the player does not exist.
    std::optional<json> Profile(const std::string& player, const ProfileConstraints& c);
    json Profile(const AccountRow& account, const ProfileConstraints& c);
    static InfoRequest ReadInfoRequest(const json& value);
    json InfoResultPayload(const InfoRequest& ask, const std::string& target,
                           const std::string& caller);
    // handlers_data.cpp
    json UserDataObject(const std::string& target, const std::vector<std::string>& keys,
                        bool public_only, int64_t* version, bool read_only = false);
    json DataAnswer(const Params& p, const std::string& player, bool read_only);
    // handlers_ranks.cpp
    json StatisticsList(const std::string& player, const std::vector<std::string>& names);

    // handlers_ranks.cpp: leaderboard rows and the display names they show.
    std::string Rows(const std::vector<RankEntry>& entries, size_t first_position,
                     int64_t version = 0);
    // Rows with each player's profile when the request asked for one.
    json Rows(const std::vector<RankEntry>& entries, size_t first_position,
              const ProfileConstraints& c, int64_t version = 0);
    struct NameShard {
        std::mutex mu;
        std::unordered_map<uint64_t, std::pair<std::string, int64_t>> names;  // name, expiry
    };
    NameShard& NameShardOf(uint64_t player) { return names_[player % names_.size()]; }
    void LoadNames();
    void CachedNames(const std::vector<RankEntry>& entries, int64_t now,
                     std::vector<std::optional<std::string>>* out);
    std::optional<std::string> NameLocked(NameShard& shard, uint64_t player, int64_t now);
    void CacheName(uint64_t player, const std::string& name, int64_t now);
    struct BannedRows {
        std::unordered_set<uint64_t> players;
        std::vector<size_t> ranks;
        bool Has(const RankEntry& e) const { return players.count(e.player) > 0; }
        size_t Above(size_t position) const;  // banned rows before this position
    };
    BannedRows Banned(const std::string& statistic, const TitleState& title);

    // Top pages (GetLeaderboard without profiles) kept as finished text: every session reads the
    // same few, and they change only when their board, a display name or the title does. Only
    // where this process sees every such change (its own ranks, every name held): elsewhere
    // another server's write could leave a page stale.
    struct CachedPage {
        uint64_t board = 0, names = 0;  // the board's revision and names_epoch_ it was made at
        int64_t title = 0;              // the title's revision (its ban list)
        std::shared_ptr<const std::string> text;
    };
    static constexpr size_t kMaxCachedPages = 256;  // a page is at most 100 rows, ~10 KB
    bool cache_pages_ = false;
    std::atomic<uint64_t> names_epoch_{0};  // moves after every display name change held here
    std::mutex pages_mu_;
    std::unordered_map<std::string, CachedPage> pages_;

    // handlers_title.cpp
    RedeemResult RedeemTypedCoupon(const std::string& typed, const std::string& player,
                                   std::vector<std::string>* items, std::string* redeemed);

    Options options_;
    int64_t name_cache_ms_ = 0;
    bool all_names_ = false;  // names_ holds every display name (see LoadNames)
    bool remote_ = false;
    RemoteRanks::Hit shared_hit_;  // throttling counters shared with other servers, if any
    std::unique_ptr<Store> store_;
    std::unique_ptr<RankIndex> ranks_;
    std::unique_ptr<AdminImpl> admin_;
    std::string title_id_;

    std::array<TicketShard, 16> tickets_;
    std::array<NameShard, 16> names_;
    Throttle throttle_;

    std::mutex title_mu_, refresh_mu_;
    std::shared_ptr<const TitleState> title_;
    std::atomic<int64_t> last_poll_{0};
    std::atomic<bool> force_refresh_{false};
};

}  // namespace dorvik::server
