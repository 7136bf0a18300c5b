#pragma once
// Zelm_Platform: the game service — sign-in, achievements and the service's achievements and
// leaderboards screens — over a GameServiceProvider. One live instance in the manager scene.
//
// Every operation that needs a signed-in player starts a sign-in instead when there is none,
// and the request itself is dropped. ActionLogin is one-shot: a successful sign-in or an
// unavailable service calls and clears it; a refused sign-in leaves it for a later success.
//
//   platform->ActionLogin = [](bool ok) { ... };
//   platform->Login();
//   Zelm_Platform::Instance()->SuccessAchievements(Zelm_Platform::ACHIEVEMENT_KIND::...);
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/component.h"
#include "events/event_manager.h"
#include "services/game_service_provider.h"

class Zelm_Platform : public engine::Component {
public:
    enum class EVENT { GET_ACHIEVEMENTS = 0 };
    enum class ACHIEVEMENT_KIND {
        achievement_10_points_achieved = 0,
        achievement_20_points_achieved = 1,
        achievement_30_points_achieved = 2,
        achievement_40_points_achieved = 3,
        achievement_50_points_achieved = 4,
        achievement_meet_the_universe = 5,
        achievement_new_character = 6,
        achievement_share_your_best_score = 7,
        achievement_top_100_world_rankings = 8,
        achievement_world_no_1_ranking = 9,
        achievement_60_points_achieved = 10,
        achievement_70_points_achieved = 11,
        achievement_80_points_achieved = 12,
        achievement_90_points_achieved = 13,
        achievement_100_points_achieved = 14,
    };
    static constexpr int kKindCount = 15;

    static Zelm_Platform* Instance() { return instance; }
    static std::optional<ACHIEVEMENT_KIND> KindFromName(std::string_view name);

    std::function<void(bool)> ActionLogin;
    std::map<ACHIEVEMENT_KIND, std::string> achievementDic;
    std::string player_id;
    std::string player_name;
    std::string player_token;
    bool is_login = false;
    int achievement_complete = 0;
    int achievement_total = 0;
    // Desktop: the local account is always there, so sign in on the first frame and no
    // achievement of the first run is spent on starting a sign-in.
    bool sign_in_at_start = false;

    bool IsLogin() const { return is_login; }
    bool IsAvailable() const { return provider_ && provider_->IsAvailable(); }

    void Login();
    void SuccessAchievements(ACHIEVEMENT_KIND kind);
    // state: 0 unlocked, 1 revealed, anything else nothing.
    void UpdateAchievements(ACHIEVEMENT_KIND kind, int state);
    void ResetAchievements();
    void GetAchievements();
    void ShowAchievementsUI();
    void ShowLeaderBoardsUI();

    // Set by the manager scene's builder before the first frame (tests: at any time).
    void SetProvider(std::unique_ptr<services::GameServiceProvider> provider);
    services::GameServiceProvider* provider() const { return provider_.get(); }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    bool WantsUpdate() const override { return false; }

private:
    // The sign-in rule: false (and a sign-in started) when nobody is signed in.
    bool SignedInOrLogin();
    void Interactive();
    void SignedIn(const services::GameServiceAccount& account);
    void FillAchievementIds();
    const std::string* IdOf(ACHIEVEMENT_KIND kind) const;

    std::unique_ptr<services::GameServiceProvider> provider_;
    static inline Zelm_Platform* instance = nullptr;
};

DORVIK_ENUM_NAMES(Zelm_Platform::EVENT, GET_ACHIEVEMENTS)
DORVIK_ENUM_NAMES(Zelm_Platform::ACHIEVEMENT_KIND, achievement_10_points_achieved,
                  achievement_20_points_achieved, achievement_30_points_achieved,
                  achievement_40_points_achieved, achievement_50_points_achieved,
                  achievement_meet_the_universe, achievement_new_character,
                  achievement_share_your_best_score, achievement_top_100_world_rankings,
                  achievement_world_no_1_ranking, achievement_60_points_achieved,
                  achievement_70_points_achieved, achievement_80_points_achieved,
                  achievement_90_points_achieved, achievement_100_points_achieved)
