#pragma once
// The desktop's game service: the local user is the account. Sign-in succeeds silently with
// a player id made once and kept in the data folder (game_service.json) and the name it is
// given (none by default: the system account's name is private); achievements live in
// achievements.json beside it, every kind with its state and unlock time. The service's
// screens are the game's own (set by the builder).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "services/game_service_provider.h"

namespace services {

struct LocalAchievement {
    std::string kind;  // ACHIEVEMENT_KIND value name
    std::string id;
    AchievementState state = AchievementState::Revealed;
    int64_t unlocked_at = 0;  // seconds since 1970 (UTC), 0 while locked
};

class LocalGameService : public GameServiceProvider {
public:
    struct Settings {
        std::filesystem::path data_dir;
        bool available = true;
        bool refuse_sign_in = false;  // a player who cancels every sign-in
        std::string player_name;
        // The service's listing: (kind name, id), in kind order.
        std::vector<std::pair<std::string, std::string>> listing;
        std::function<bool(const std::vector<LocalAchievement>&)> open_achievements;
        std::function<bool()> open_leaderboards;
        std::function<int64_t()> clock;  // default: the system clock
    };

    explicit LocalGameService(Settings settings);

    bool IsAvailable() const override { return settings_.available; }
    bool HasLastSignedInAccount() const override;
    void SilentSignIn(SignInDone done) override;
    void InteractiveSignIn(SignInDone done) override;
    bool HasAchievementsClient() const override { return settings_.available; }
    void Unlock(const std::string& id) override;
    void Reveal(const std::string& id) override;
    void LoadAchievements(std::function<void(bool, std::vector<AchievementInfo>)> done) override;
    void ShowAchievements(std::function<void(bool)> done) override;
    void ShowLeaderboards(std::function<void(bool)> done) override;

    const std::vector<LocalAchievement>& achievements() const { return achievements_; }
    std::filesystem::path AchievementsFile() const;
    std::filesystem::path AccountFile() const;

private:
    void LoadFiles();
    bool SaveAchievements() const;
    std::string PlayerId();
    LocalAchievement* Find(const std::string& id);

    Settings settings_;
    std::vector<LocalAchievement> achievements_;
    std::string player_id_;
};

}  // namespace services
