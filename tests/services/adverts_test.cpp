// The advert components over scripted providers: the interstitial rule and its reload, the
// banner's height, rewarded-video answers, and the single entry point screens use.
#include <gtest/gtest.h>

#include "data/server_data.h"
#include "data/user_data.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "framework/framework_fixture.h"
#include "framework/zelm_defines.h"
#include "framework/zelm_scene.h"
#include "services/services_fakes.h"
#include "services/zelm_admob.h"
#include "services/zelm_common.h"
#include "services/zelm_video_ads.h"

namespace {

using State = services::RewardedVideoProvider::ShowCompletionState;

class AdvertsTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        UserData::ResetForTests();
        ServerData::ResetForTests();
        // Saves need a scene loader; an empty scene keeps it busy with nothing.
        engine::SceneManager::Register("Empty", [] {});
        auto* loader = engine::GameObject::Create("Zelm_Scene")->AddComponent<Zelm_Scene>();
        loader->startSceneName = "Empty";
        engine::GameObject* go = engine::GameObject::Create("services");
        engine::GameObject::DontDestroyOnLoad(go);  // as in the manager scene
        admob = go->AddComponent<Zelm_Admob>();
        auto a = std::make_unique<FakeAds>();
        ads = a.get();
        admob->SetProvider(std::move(a));
        video_ads = go->AddComponent<Zelm_VideoAds>();
        video_ads->platform_list = {{"LinuxPlayer", "desktop-game"}};
        auto v = std::make_unique<FakeVideo>();
        video = v.get();
        video_ads->SetProvider(std::move(v));
        common = go->AddComponent<Zelm_Common>();
        Frames(1);
    }
    void TearDown() override {
        ServerData::ResetForTests();
        UserData::ResetForTests();
        FrameworkTest::TearDown();
    }
    Zelm_Admob* admob = nullptr;
    FakeAds* ads = nullptr;
    Zelm_VideoAds* video_ads = nullptr;
    FakeVideo* video = nullptr;
    Zelm_Common* common = nullptr;
};

TEST_F(AdvertsTest, InterstitialIsDueAfterItsIntervalOrANegativeCounter) {
    struct Case {
        float counter;
        bool enabled;
        bool due;
    };
    const Case cases[] = {
        {119.9f, true, false}, {120.0f, true, true},   {500.0f, true, true},
        {-3.0f, true, true},   {500.0f, false, false},
    };
    admob->RequestInterstitial();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.counter) + (c.enabled ? "" : " switched off"));
        UserData& r = *UserData::Instance();
        r.is_interstitial = c.enabled;
        r.interstitial_time = c.counter;
        const int shows = ads->interstitial_shows;
        const size_t saves = Events("save").size();
        r.ShowInterstitial(120);
        EXPECT_EQ(ads->interstitial_shows - shows, c.due ? 1 : 0);
        EXPECT_FLOAT_EQ(r.interstitial_time, c.due ? 0.0f : c.counter);
        EXPECT_EQ(Events("save").size() - saves, c.due ? 1u : 0u);
        if (c.due) {
            EXPECT_EQ(Events("save").back()["point"], "ClientSave");
            // Closing it starts loading the next one at once.
            const int loads = ads->interstitial_loads;
            ads->events.closed();
            EXPECT_EQ(ads->interstitial_loads, loads + 1);
            EXPECT_TRUE(admob->is_interstitial_ready);
        }
    }
}

TEST_F(AdvertsTest, DueWithoutALoadedInterstitialRequestsOneInstead) {
    ads->fill = false;
    admob->RequestInterstitial();
    EXPECT_FALSE(admob->is_interstitial_ready);
    UserData::Instance()->interstitial_time = 200;
    UserData::Instance()->ShowInterstitial(120);
    EXPECT_EQ(ads->interstitial_shows, 0);
    EXPECT_EQ(ads->interstitial_loads, 2);
    EXPECT_FLOAT_EQ(UserData::Instance()->interstitial_time, 0);
}

TEST_F(AdvertsTest, BannerHeightKeepsItsPlaceOnlyWhileOneIsOnItsWay) {
    Frames(1);
    EXPECT_EQ(ZelmDefines::banner_height, 0);  // none made: no empty strip
    admob->MakeBanner();
    admob->MakeBanner();  // one banner only
    EXPECT_EQ(ads->banners_made, 1);
    Frames(1);
    EXPECT_EQ(ZelmDefines::banner_height, Zelm_Admob::kReservedBannerHeight);
    ads->AnswerBanner(true, 150.7f);
    Frames(1);
    EXPECT_EQ(ZelmDefines::banner_height, 150);
    EXPECT_EQ(Events("ad").back()["result"], "loaded");

    admob->RemoveBanner();
    admob->MakeBanner();
    ads->AnswerBanner(false, 0);
    Frames(1);
    EXPECT_EQ(ZelmDefines::banner_height, 0);  // failed: the place is given back
    EXPECT_EQ(Events("ad").back()["result"], "failed");
}

TEST_F(AdvertsTest, RewardedVideoAnswers) {
    struct Case {
        const char* what;
        State state;
        bool result;
    };
    const Case cases[] = {
        {"watched to the end", State::COMPLETED, true},
        {"skipped", State::SKIPPED, false},
        {"ended otherwise", State::UNKNOWN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<bool> answers;
        const int loads = video->loads;
        video_ads->ShowVideo([&](bool r) { answers.push_back(r); });
        // Not at once on the desktop: the editor's instant answer is no rule here.
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(video->shown_unit, "Android_Rewarded");
        video->Complete(c.state);
        EXPECT_EQ(answers, std::vector<bool>{c.result});
        EXPECT_EQ(video->loads, loads + 1);  // the next video starts loading
        EXPECT_FALSE(video_ads->FinishVideoAction);
    }
    // A completion for another ad unit is no reward.
    std::vector<bool> answers;
    video_ads->ShowVideo([&](bool r) { answers.push_back(r); });
    video->events.completed("someone_else", State::COMPLETED);
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(AdvertsTest, VideoNotReadyOrFailingTellsThePlayerToTryLater) {
    video->initialized = false;
    bool called = false;
    video_ads->ShowVideo([&](bool) { called = true; });
    EXPECT_FALSE(called);        // not ready: the caller hears nothing
    EXPECT_EQ(video->inits, 1);  // but the service is set up again
    EXPECT_EQ(video->shows, 0);

    std::vector<bool> answers;
    video_ads->ShowVideo([&](bool r) { answers.push_back(r); });
    video->events.failed("Android_Rewarded");
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(AdvertsTest, PlayVideoFollowsTheNetworksOfTheTitleData) {
    std::vector<bool> answers;
    auto record = [&](bool r) { answers.push_back(r); };

    common->PlayVideo(record);  // no title data: no video, false at once
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(video->shows, 0);

    answers.clear();
    ServerData::video = {ZelmVideo::KIND::VideoNetwork, ZelmVideo::KIND::VideoNetwork};
    common->PlayVideo(record);
    EXPECT_EQ(video->shows, 2);  // one show per listed network
    video->Complete(State::COMPLETED);
    EXPECT_EQ(answers, std::vector<bool>{true});  // answered once

    // A second request before the first answers replaces its callback.
    int first = 0, second = 0;
    video_ads->ShowVideo([&](bool) { ++first; });
    video_ads->ShowVideo([&](bool) { ++second; });
    video->Complete(State::COMPLETED);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

}  // namespace
