#pragma once
// Zelm_Admob: the banner and the interstitial (full-screen) advert over an AdsProvider. One
// live instance in the manager scene; a second one removes its own object.
//
// Every frame it publishes the banner's height (ZelmDefines::banner_height, pixels), which
// the banner-relative layout reads. The interstitial is requested ahead, shown when due
// (UserData::ShowInterstitial decides) and requested again as soon as it closes.
#include <memory>
#include <string>

#include "engine/component.h"
#include "services/ads_provider.h"

class Zelm_Admob : public engine::Component {
public:
    static constexpr int kReservedBannerHeight = 200;  // pixels kept for a banner on its way

    static Zelm_Admob* Instance() { return instance; }

    int bannerView = 0;    // the current banner (a handle; 0 none)
    int interstitial = 0;  // the current interstitial (a handle; 0 none)
    bool is_interstitial_ready = false;
    std::string banner_id;
    std::string interstitial_id;
    int anchor = 1;  // 0 top of the screen, 1 bottom

    void MakeBanner();
    void RefreshBanner();
    void RemoveBanner();
    void RequestInterstitial();
    void ShowInterstisialsBanner();

    void SetProvider(std::unique_ptr<services::AdsProvider> provider);
    services::AdsProvider* provider() const { return provider_.get(); }
    // A banner was made and has not answered yet: its place is kept.
    bool banner_loading() const { return banner_loading_; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    std::unique_ptr<services::AdsProvider> provider_;
    int next_handle_ = 0;
    bool banner_loading_ = false;
    static inline Zelm_Admob* instance = nullptr;
};
