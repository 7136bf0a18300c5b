#pragma once
// The admin operations over a Store, shared by the standalone Admin and a Service's admin().
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "server/core/admin.h"
#include "server/core/store.h"

namespace dorvik::server {

// The title's configuration: statistic aggregation, throttling limits, content addresses.
struct TitleConfig {
    struct Limit {
        int requests = 0;  // 0: unlimited
        int seconds = 60;
    };
    std::map<std::string, Aggregation> aggregations;
    // Statistics that take only runs the service flew again (submitRun), never a plain update.
    std::set<std::string> verified;
    Limit player{300, 60};
    Limit address{1200, 60};
    std::string content_base_url;

    Aggregation AggregationOf(const std::string& statistic) const;
    bool IsVerified(const std::string& statistic) const { return verified.count(statistic) > 0; }
    // Reads the configuration members of a title document; throws AdminError naming a bad one.
    static TitleConfig FromJson(const nlohmann::json& doc);
    void ToJson(nlohmann::json& doc) const;
};

// The ban list's player ids from the "BanList" text; nullopt when it cannot be read.
std::optional<std::vector<std::string>> ReadBanList(const std::string& text);

class AdminImpl final : public Admin {
public:
    AdminImpl(Store& store, std::function<int64_t()> now_ms, std::function<void()> changed);
    AdminImpl(std::unique_ptr<Store> store, std::function<int64_t()> now_ms);

    // Gives a store that has never held title content its first content: the document at
    // `title_json_path`, or the built-in configuration alone when there is none. A document
    // that cannot be used is reported through `log` and tried again at the next start.
    void SeedIfFresh(const std::string& title_json_path,
                     const std::function<void(const std::string&)>& log);
    TitleConfig Config();
    std::string StoredTitleId();

    void SetTitleData(const std::string& key, const std::string& value) override;
    std::optional<std::string> GetTitleData(const std::string& key) override;
    std::map<std::string, std::string> AllTitleData() override;
    bool RemoveTitleData(const std::string& key) override;
    NewsItem AddNews(const std::string& title, const std::string& body) override;
    std::vector<NewsItem> ListNews() override;
    bool RemoveNews(const std::string& id) override;
    void AddCoupon(const std::string& code, const std::string& item_id) override;
    std::vector<CouponInfo> ListCoupons() override;
    bool Ban(const std::string& player_id) override;
    bool Unban(const std::string& player_id) override;
    std::optional<PlayerInfo> ShowPlayer(const std::string& player_id) override;
    bool SetReadOnlyData(const std::string& player_id, const std::string& key,
                         const std::optional<std::string>& value, bool is_public) override;
    std::vector<LeaderboardRow> Leaderboard(const std::string& statistic, int top) override;
    void SetContent(const std::string& key, const std::string& data,
                    const std::string& content_type) override;
    std::optional<Content> GetContent(const std::string& key) override;
    std::string ExportTitle() override;
    void ImportTitle(const std::string& json) override;
    int64_t ContentRevision() override;

private:
    void Changed();
    std::vector<std::string> BanIds();
    void WriteBanIds(const std::vector<std::string>& ids);

    std::unique_ptr<Store> owned_;
    Store& store_;
    std::function<int64_t()> now_ms_;
    std::function<void()> changed_;
};

}  // namespace dorvik::server
