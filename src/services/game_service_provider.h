#pragma once
// What Zelm_Platform needs from a game service (sign-in, achievements, its screens). The
// desktop build uses LocalGameService; a phone build plugs in its store's service here.
// Answers may come at once or on a later frame, always on the main thread.
#include <functional>
#include <string>
#include <vector>

namespace services {

struct GameServiceAccount {
    std::string id;
    std::string display_name;
    std::string id_token;
};

// The service's achievement states, as its listing numbers them.
enum class AchievementState { Unlocked = 0, Revealed = 1, Hidden = 2 };

struct AchievementInfo {
    std::string id;
    AchievementState state = AchievementState::Hidden;
};

class GameServiceProvider {
public:
    using SignInDone = std::function<void(bool ok, const GameServiceAccount& account)>;

    virtual ~GameServiceProvider() = default;
    // The service can be used on this device at all.
    virtual bool IsAvailable() const = 0;
    // The service remembers an account signed in before.
    virtual bool HasLastSignedInAccount() const = 0;
    virtual void SilentSignIn(SignInDone done) = 0;
    virtual void InteractiveSignIn(SignInDone done) = 0;
    // The achievements part of the service can be reached.
    virtual bool HasAchievementsClient() const = 0;
    virtual void Unlock(const std::string& id) = 0;
    virtual void Reveal(const std::string& id) = 0;
    virtual void LoadAchievements(
        std::function<void(bool ok, std::vector<AchievementInfo>)> done) = 0;
    // Opens the service's own screens; done(false) when it cannot.
    virtual void ShowAchievements(std::function<void(bool ok)> done) = 0;
    virtual void ShowLeaderboards(std::function<void(bool ok)> done) = 0;
};

}  // namespace services
