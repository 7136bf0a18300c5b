#pragma once
// Zelm_VideoAds: rewarded videos over a RewardedVideoProvider. One live instance in the
// manager scene. One pending result at a time: a second ShowVideo before the first answers
// replaces the callback. After every show the next video starts loading.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "services/ads_provider.h"

struct Zelm_VideoAdsPlatform {
    std::string platform = "Android";  // Application::PlatformName()
    std::string appID;
};

class Zelm_VideoAds : public engine::Component {
public:
    static Zelm_VideoAds* Instance() { return instance; }
    // The video service is supported here and initialised.
    static bool IsAvail();

    static inline std::string appID;

    std::function<void(bool)> FinishVideoAction;
    std::vector<Zelm_VideoAdsPlatform> platform_list;
    std::string _androidAdUnitId = "Android_Rewarded";
    std::string _iOsAdUnitId = "iOS_Rewarded";
    std::string _adUnitId;

    void LoadAd();
    void ShowVideo(std::function<void(bool)> finish_action);

    void SetProvider(std::unique_ptr<services::RewardedVideoProvider> provider);
    services::RewardedVideoProvider* provider() const { return provider_.get(); }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    bool WantsUpdate() const override { return false; }

private:
    void Initialize();
    void OnShowCompleted(const std::string& unit,
                         services::RewardedVideoProvider::ShowCompletionState state);
    void OnShowFailed();
    void Finish(bool result);

    std::unique_ptr<services::RewardedVideoProvider> provider_;
    static inline Zelm_VideoAds* instance = nullptr;
};
