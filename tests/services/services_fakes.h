/*
 * A test sets the public switches, lets the component under test call the provider, then reads the
 * counters and lists. The game service answers inside the call itself. A banner's answer and a
 * video's end wait until the test calls AnswerBanner or Complete, so these must come after
 * LoadBanner and Show, which store the callbacks.
 */
#pragma once
// Stand-ins for the services' providers: each records what it was asked and answers as the
// test scripts it, so the components' rules can be checked without a real service.
#include <functional>
#include <string>
#include <vector>

#include "services/ads_provider.h"
#include "services/game_service_provider.h"

struct FakeGameService : services::GameServiceProvider {
    bool available = true;
    bool remembers_account = false;
    bool silent_ok = true;
    bool interactive_ok = true;
    services::GameServiceAccount account{"player-1", "Ada", "token"};
    std::vector<services::AchievementInfo> listing;
    // `screens` is shared by the achievements and leaderboards calls.
    int silent = 0, interactive = 0, screens = 0;
    std::vector<std::string> unlocked, revealed;

    bool IsAvailable() const override { return available; }
    bool HasLastSignedInAccount() const override { return remembers_account; }
    void SilentSignIn(SignInDone done) override {
        // Counted before the answer, so refused attempts are included.
        ++silent;
        // A refusal hands over an empty account, whatever `account` holds.
        done(silent_ok, silent_ok ? account : services::GameServiceAccount{});
    }
    void InteractiveSignIn(SignInDone done) override {
        ++interactive;
        done(interactive_ok, interactive_ok ? account : services::GameServiceAccount{});
    }
    bool HasAchievementsClient() const override { return available; }
    // Repeats are kept, in call order, so a test can see a double unlock.
    void Unlock(const std::string& id) override { unlocked.push_back(id); }
    void Reveal(const std::string& id) override { revealed.push_back(id); }
    void LoadAchievements(
        std::function<void(bool, std::vector<services::AchievementInfo>)> done) override {
        done(true, listing);
    }
    void ShowAchievements(std::function<void(bool)> done) override {
        ++screens;
        done(true);
    }
    void ShowLeaderboards(std::function<void(bool)> done) override {
        ++screens;
        done(true);
    }
};

struct FakeAds : services::AdsProvider {
    // When false, an interstitial load is counted but gets no answer at all.
    bool fill = true;
    float banner_px = 0;
    int banners_made = 0, interstitial_loads = 0, interstitial_shows = 0;
    InterstitialEvents events;

    void Initialize() override {}
    void CreateBanner(const std::string&, int) override { ++banners_made; }
    void LoadBanner(std::function<void()> loaded, std::function<void()> failed) override {
        loaded_ = loaded;
        failed_ = failed;
    }
    // The banner's answer, when the test says so.
    void AnswerBanner(bool ok, float px) {
        // Set before the callback runs, so code reading the height from there sees the new value;
        // AnswerBanner(false, 50) leaves 0.
        banner_px = ok ? px : 0;
        (ok ? loaded_ : failed_)();
    }
    void ShowBanner() override {}
    void HideBanner() override {}
    void DestroyBanner() override { banner_px = 0; }
    float BannerHeightPixels() const override { return banner_px; }
    void LoadInterstitial(const std::string&, InterstitialEvents e) override {
        ++interstitial_loads;
        // Stored before `loaded` is called, because `e` has been moved from by then.
        events = std::move(e);
        if (fill) events.loaded();
    }
    void ShowInterstitial() override { ++interstitial_shows; }
    void DestroyInterstitial() override {}

private:
    std::function<void()> loaded_, failed_;
};

struct FakeVideo : services::RewardedVideoProvider {
    bool initialized = true;
    int loads = 0, shows = 0, inits = 0;
    ShowEvents events;
    std::string shown_unit;

    bool IsSupported() const override { return true; }
    bool IsInitialized() const override { return initialized; }
    void Initialize(const std::string&, bool, std::function<void()> complete,
                    std::function<void()>) override {
        ++inits;
        // Set first, so that `complete` already finds the provider initialized.
        initialized = true;
        complete();
    }
    void Load(const std::string&, std::function<void()> loaded, std::function<void()>) override {
        ++loads;
        loaded();
    }
    void Show(const std::string& unit, ShowEvents e) override {
        ++shows;
        // Kept for Complete, which reports the unit of the latest Show.
        shown_unit = unit;
        events = std::move(e);
    }
    void Complete(ShowCompletionState state) { events.completed(shown_unit, state); }
};
