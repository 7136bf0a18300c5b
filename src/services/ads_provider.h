#pragma once
// What the advert components need from the two advertising services: banner and interstitial
// (AdsProvider) and rewarded video (RewardedVideoProvider). The desktop build uses the house
// adverts (HouseAds); a phone build plugs in its ad SDKs here. Callbacks come on the main
// thread, at once or on a later frame.
#include <functional>
#include <string>

namespace services {

class AdsProvider {
public:
    virtual ~AdsProvider() = default;
    virtual void Initialize() = 0;

    // One banner at a time: making one replaces any other. position: 0 top, 1 bottom.
    virtual void CreateBanner(const std::string& unit_id, int position) = 0;
    // Loads the banner made last; exactly one of the two answers comes.
    virtual void LoadBanner(std::function<void()> loaded, std::function<void()> failed) = 0;
    virtual void ShowBanner() = 0;
    virtual void HideBanner() = 0;
    virtual void DestroyBanner() = 0;
    virtual float BannerHeightPixels() const = 0;  // 0 while nothing is shown

    struct InterstitialEvents {
        std::function<void()> loaded, failed, closed;
    };
    virtual void LoadInterstitial(const std::string& unit_id, InterstitialEvents events) = 0;
    virtual void ShowInterstitial() = 0;
    virtual void DestroyInterstitial() = 0;
};

class RewardedVideoProvider {
public:
    enum class ShowCompletionState { COMPLETED, SKIPPED, UNKNOWN };
    struct ShowEvents {
        std::function<void(const std::string& unit, ShowCompletionState)> completed;
        std::function<void(const std::string& unit)> failed;
    };

    virtual ~RewardedVideoProvider() = default;
    virtual bool IsSupported() const = 0;
    virtual bool IsInitialized() const = 0;
    virtual void Initialize(const std::string& app_id, bool test_mode,
                            std::function<void()> complete, std::function<void()> failed) = 0;
    virtual void Load(const std::string& unit, std::function<void()> loaded,
                      std::function<void()> failed) = 0;
    virtual void Show(const std::string& unit, ShowEvents events) = 0;
};

}  // namespace services
