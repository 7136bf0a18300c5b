#pragma once
// Storage behind the core: one narrow interface of domain operations, so that SQLite (here) and
// PostgreSQL (scale-out, server/remote) can each answer it in their own dialect. Every write
// operation is one transaction; it is durable when it returns, unless its owner asked for
// WriteReturn::Committed, where WhenDurable tells when the sync is done. Operations that must not
// race (a display name, a coupon, a statistic's aggregation) are decided inside the store, never by
// a read then a write.
//
// Times are milliseconds since the Unix epoch (UTC). Player ids are the 16-hex-digit texts.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dorvik::server {

class RankIndex;

enum class Permission { Private = 0, Public = 1 };
// A store that cannot answer: unreachable, damaged, full, or a sync that failed.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How a statistic's new value meets the stored one. The numbers are those the PostgreSQL
// store's database function takes.
enum class Aggregation { Last = 0, Max = 1, Min = 2, Sum = 3 };

// The one rule for a statistic's stored value after `value` is posted (Sum stays within 32
// bits). Stores whose database computes it (PostgreSQL's function) must give the same.
constexpr int32_t Aggregate(Aggregation aggregation, int32_t stored, int32_t value) {
    switch (aggregation) {
        case Aggregation::Max:
            return stored > value ? stored : value;
        case Aggregation::Min:
            return stored < value ? stored : value;
        case Aggregation::Sum: {
            const int64_t sum = int64_t{stored} + value;
            return sum > INT32_MAX   ? INT32_MAX
                   : sum < INT32_MIN ? INT32_MIN
                                     : static_cast<int32_t>(sum);
        }
        case Aggregation::Last:
            break;
    }
    return value;
}

struct AccountRow {
    std::string id;
    int64_t created = 0;
    int64_t first_login = 0;  // 0 when never
    int64_t last_login = 0;   // 0 when never
    std::string display_name;
};

struct TicketRow {
    std::string player_id;
    int64_t expires = 0;
};

struct LoginResult {
    enum class Kind { LoggedIn, NotFound } kind = Kind::NotFound;
    std::string player_id;
    bool newly_created = false;
    int64_t previous_login = 0;                // 0 when this is the first
    std::vector<std::string> dropped_tickets;  // hashes of the player's tickets this login ended
};

// Live tickets a player keeps (about one per device they play on): a login drops the player's
// expired ones and all but the newest few, so that logins, which clients make as often as they
// like, leave no row behind for a day each.
inline constexpr int kTicketsPerPlayer = 16;

struct UserDataRow {
    std::string key;
    std::string value;
    Permission permission = Permission::Private;
    int64_t updated = 0;
};

struct UserDataWrite {
    std::map<std::string, std::string> set;
    std::vector<std::string> remove;
    Permission permission = Permission::Private;
};

struct StatUpdate {
    std::string name;
    int32_t value = 0;
    Aggregation aggregation = Aggregation::Last;
};

struct StatRow {
    std::string name;
    int32_t value = 0;
    int64_t seq = 0;       // when the value was reached: smaller is earlier, unique per store
    bool changed = false;  // set by UpdateStatistics when the stored value moved
};

struct FriendRow {
    std::string friend_id;
    std::string display_name;
    std::vector<std::string> tags;
};

struct NewsRow {
    int64_t id = 0;
    int64_t timestamp = 0;
    std::string title;
    std::string body;
};

struct CouponRow {
    std::string code;
    std::vector<std::string> items;
    int64_t redeemed = 0;
};

struct RedemptionRow {
    std::string code;
    int64_t at = 0;
    std::vector<std::string> items;  // what the coupon grants
};

enum class NameResult { Ok, Taken };
enum class LinkResult { Ok, ClaimedByOther };
enum class FriendResult { Ok, Already, NotFriend };
enum class RedeemResult { Ok, NotFound, Already };

// When a write returns. Durable: once it is on disk (the default). Committed: as soon as it is
// committed (every later read sees it), for a caller that holds its acknowledgement until
// WhenDurable says the sync is done, so that one shared sync serves many writers and no thread
// sleeps in one.
enum class WriteReturn { Durable, Committed };

class Store {
public:
    virtual ~Store() = default;

    virtual int SchemaVersion() = 0;
    virtual bool Ping() = 0;

    // Accounts and tickets. LoginWith finds the player by (kind, id), creating one when allowed
    // (new_player_id is used then), records the login and stores the ticket hash, and drops the
    // player's tickets past kTicketsPerPlayer (the new one counted), atomically.
    virtual LoginResult LoginWith(const std::string& kind, const std::string& ident, bool create,
                                  const std::string& new_player_id, const std::string& ticket_hash,
                                  int64_t ticket_expires, int64_t now) = 0;
    virtual std::optional<TicketRow> FindTicket(const std::string& ticket_hash) = 0;
    virtual std::optional<AccountRow> GetAccount(const std::string& player_id) = 0;
    virtual std::map<std::string, std::string> Identities(const std::string& player_id) = 0;
    virtual LinkResult LinkIdentity(const std::string& player_id, const std::string& kind,
                                    const std::string& ident, bool force) = 0;
    virtual NameResult SetDisplayName(const std::string& player_id, const std::string& name) = 0;
    virtual std::optional<std::string> FindByDisplayName(const std::string& name) = 0;
    virtual std::map<std::string, std::string> DisplayNames(
        const std::vector<std::string>& ids) = 0;
    // Every player's display name, for a directory held in memory; false when this store
    // cannot list them (the caller then asks DisplayNames per page).
    virtual bool ScanDisplayNames(
        const std::function<void(const std::string& player_id, const std::string& name)>& row) {
        (void)row;
        return false;
    }

    // User data. Keys empty: every key. Returns the rows and the player's data version.
    virtual std::vector<UserDataRow> GetUserData(const std::string& player_id,
                                                 const std::vector<std::string>& keys,
                                                 bool public_only, int64_t* data_version) = 0;
    virtual int64_t UpdateUserData(const std::string& player_id, const UserDataWrite& write,
                                   int64_t now) = 0;  // the new data version
    // Read-only data: rows like user data, written only by the service (its functions and the
    // operator), never by a client. It shares the player's data version with user data.
    virtual std::vector<UserDataRow> GetReadOnlyData(const std::string& player_id,
                                                     const std::vector<std::string>& keys,
                                                     bool public_only, int64_t* data_version) = 0;
    virtual int64_t UpdateReadOnlyData(const std::string& player_id, const UserDataWrite& write,
                                       int64_t now) = 0;  // the new data version

    // Statistics: applies each update with its aggregation and returns the stored rows. A value
    // that changes gets the store's next order number, so ties rank by who reached them first
    // whichever server wrote them.
    virtual std::vector<StatRow> UpdateStatistics(const std::string& player_id,
                                                  const std::vector<StatUpdate>& updates,
                                                  int64_t now) = 0;
    virtual std::vector<StatRow> PlayerStatistics(const std::string& player_id) = 0;
    // Every row of every statistic, for rebuilding the ranks in memory.
    virtual void ScanStatistics(
        const std::function<void(const std::string& name, const std::string& player_id,
                                 int32_t value, int64_t seq)>& row) = 0;
    // The best `top` rows of a statistic, in rank order (for the operator; no ranks in memory).
    virtual std::vector<std::pair<std::string, StatRow>> TopStatistics(const std::string& name,
                                                                       int top) = 0;
    // Ranks answered by the store itself from its index, for a store that several servers
    // share (ranks in one process's memory would not see the others' writes). nullptr: this
    // store is never shared, so ranks may live in memory.
    virtual std::unique_ptr<RankIndex> SharedRanks();

    // Title content.
    virtual std::map<std::string, std::string> TitleData(const std::vector<std::string>& keys) = 0;
    virtual void SetTitleData(const std::string& key, const std::optional<std::string>& value) = 0;
    virtual std::vector<NewsRow> News(int count) = 0;  // newest first; count <= 0: all
    virtual int64_t AddNews(int64_t timestamp, const std::string& title,
                            const std::string& body) = 0;
    virtual bool RemoveNews(int64_t id) = 0;
    virtual void AddCouponItem(const std::string& code, const std::string& item) = 0;
    virtual void SetCoupon(const std::string& code, const std::vector<std::string>& items) = 0;
    virtual std::vector<CouponRow> Coupons() = 0;
    virtual RedeemResult RedeemCoupon(const std::string& code, const std::string& player_id,
                                      int64_t now, std::vector<std::string>* items) = 0;
    // The coupons a player redeemed, oldest first.
    virtual std::vector<RedemptionRow> Redemptions(const std::string& player_id) = 0;
    virtual void SetContent(const std::string& key, const std::string& data,
                            const std::string& content_type) = 0;
    virtual std::optional<std::pair<std::string, std::string>> GetContent(
        const std::string& key) = 0;  // (data, content type)
    virtual std::vector<std::string> ContentKeys() = 0;
    // A small key/value of the store's own settings: "title_config", "seeded", ...
    virtual std::optional<std::string> Meta(const std::string& key) = 0;
    virtual void SetMeta(const std::string& key, const std::string& value) = 0;
    virtual int64_t Revision() = 0;
    virtual void BumpRevision() = 0;

    // Friends (one-way) and title events.
    virtual FriendResult AddFriend(const std::string& player_id, const std::string& friend_id,
                                   int64_t now) = 0;
    virtual FriendResult RemoveFriend(const std::string& player_id,
                                      const std::string& friend_id) = 0;
    virtual FriendResult SetFriendTags(const std::string& player_id, const std::string& friend_id,
                                       const std::vector<std::string>& tags) = 0;
    virtual std::vector<FriendRow> Friends(const std::string& player_id) = 0;
    virtual void WriteEvent(const std::string& event_id, const std::string& player_id,
                            const std::string& name, const std::string& body, int64_t now) = 0;

    // A store whose writes are always durable when they return ignores this.
    virtual void SetWriteReturn(WriteReturn mode) { (void)mode; }
    // The mark of the newest commit: WhenDurable(CommitMark()) covers every write that has
    // returned so far. 0 when there is nothing to wait for.
    virtual std::uint64_t CommitMark() { return 0; }
    // done(ok) once every write up to `mark` is on disk; ok is false when the sync failed. A
    // store whose writes are durable when they return calls it at once.
    virtual void WhenDurable(std::uint64_t mark, std::function<void(bool ok)> done) {
        (void)mark;
        done(true);
    }
};

// Opens the store a URL names ("sqlite:PATH" or a bare path). Throws StoreError.
std::unique_ptr<Store> OpenStore(const std::string& db_url);

}  // namespace dorvik::server
