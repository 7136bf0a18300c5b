#pragma once
// The desktop's advertising services: house adverts for the game itself, shown on the
// cards of house_ad_cards.h. With fill off (--no-ads) every load fails, as an ad service
// with nothing to show answers. Loads answer at once; shows answer when the card ends.
#include "engine/lifetime.h"
#include "services/ads_provider.h"

class HouseBanner;
class HouseInterstitialCard;
class HouseVideoCard;

namespace services {

class HouseAds : public AdsProvider {
public:
    HouseAds(HouseBanner* banner, HouseInterstitialCard* card, bool fill);

    void Initialize() override {}
    void CreateBanner(const std::string& unit_id, int position) override;
    void LoadBanner(std::function<void()> loaded, std::function<void()> failed) override;
    void ShowBanner() override;
    void HideBanner() override;
    void DestroyBanner() override;
    float BannerHeightPixels() const override;

    void LoadInterstitial(const std::string& unit_id, InterstitialEvents events) override;
    void ShowInterstitial() override;
    void DestroyInterstitial() override;

private:
    HouseBanner* Banner() const;
    HouseInterstitialCard* Card() const;

    HouseBanner* banner_;
    engine::LifetimeWatch banner_watch_;
    HouseInterstitialCard* card_;
    engine::LifetimeWatch card_watch_;
    bool fill_;
    bool banner_made_ = false;
    bool interstitial_loaded_ = false;
    InterstitialEvents events_;
};

class HouseVideo : public RewardedVideoProvider {
public:
    HouseVideo(HouseVideoCard* card, bool fill);

    bool IsSupported() const override { return true; }
    bool IsInitialized() const override { return initialized_; }
    void Initialize(const std::string& app_id, bool test_mode, std::function<void()> complete,
                    std::function<void()> failed) override;
    void Load(const std::string& unit, std::function<void()> loaded,
              std::function<void()> failed) override;
    void Show(const std::string& unit, ShowEvents events) override;

private:
    HouseVideoCard* Card() const;

    HouseVideoCard* card_;
    engine::LifetimeWatch card_watch_;
    bool fill_;
    bool initialized_ = false;
    std::string loaded_unit_;
    ShowEvents events_;
};

}  // namespace services
