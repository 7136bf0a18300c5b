/*
 * Drives one banner and one interstitial through a provider whose answers may come at once or much
 * later. Each request takes a new handle from a shared counter, and its callbacks act only while
 * the component lives and that handle is current, so a late answer for a dropped advert is
 * ignored.
 */
#include "services/zelm_admob.h"

#include "data/user_data.h"
#include "engine/object.h"
#include "engine/trace.h"
#include "framework/banner_anchor.h"
#include "framework/zelm_defines.h"

namespace {
void TraceAd(const char* kind, const char* result) {
    engine::Trace::Emit("ad", {{"kind", kind}, {"result", result}});
}
}  // namespace

void Zelm_Admob::Awake() {
    if (instance) {
        engine::GameObject::Destroy(gameObject());
        return;
    }
    instance = this;
    // The presenter looks the instance up when called instead of capturing this object.
    UserData::SetInterstitialPresenter([] {
        if (Zelm_Admob* admob = Instance()) admob->ShowInterstisialsBanner();
    });
}

void Zelm_Admob::OnDestroy() {
    // A duplicate being destroyed must not clear the live instance or its presenter.
    if (instance != this) return;
    instance = nullptr;
    UserData::SetInterstitialPresenter(nullptr);
}

void Zelm_Admob::SetProvider(std::unique_ptr<services::AdsProvider> provider) {
    provider_ = std::move(provider);
}

void Zelm_Admob::Start() {
    BannerAnchor::isBannerTop = anchor == 0;
    // The provider must be set before this point to be initialized here.
    if (provider_) provider_->Initialize();
}

void Zelm_Admob::MakeBanner() {
    if (bannerView || !provider_) return;
    // Handle and loading flag are set before the load, because the answer may arrive inside that
    // call.
    bannerView = ++next_handle_;
    banner_loading_ = true;
    provider_->CreateBanner(banner_id, anchor);
    auto watch = Watch();
    const int handle = bannerView;
    provider_->LoadBanner(
        [this, watch, handle] {
            if (!watch.Alive() || bannerView != handle) return;
            banner_loading_ = false;
            TraceAd("banner", "loaded");
            provider_->ShowBanner();
        },
        [this, watch, handle] {
            if (!watch.Alive() || bannerView != handle) return;
            banner_loading_ = false;
            TraceAd("banner", "failed");
        });
}

void Zelm_Admob::RefreshBanner() {
    if (!bannerView) MakeBanner();
}

void Zelm_Admob::RemoveBanner() {
    if (!bannerView) return;
    provider_->HideBanner();
    provider_->DestroyBanner();
    // Clearing the handle also silences an answer still on its way.
    bannerView = 0;
    banner_loading_ = false;
}

void Zelm_Admob::Update() {
    // The height drops its fraction: 90.7 becomes 90.
    int height = bannerView && provider_ ? static_cast<int>(provider_->BannerHeightPixels()) : 0;
    // The place is kept only while a banner is on its way: one that failed (or no ads at all)
    // must not leave an empty strip over the screens.
    if (UserData::Instance()->is_banner && height == 0 && banner_loading_)
        height = kReservedBannerHeight;
    ZelmDefines::banner_height = height;
}

void Zelm_Admob::RequestInterstitial() {
    if (!provider_) return;
    // Cleared first, so the old advert's readiness cannot pass to the new request.
    is_interstitial_ready = false;
    if (interstitial) provider_->DestroyInterstitial();  // the previous one is dropped
    interstitial = ++next_handle_;
    const int handle = interstitial;
    auto watch = Watch();
    auto current = [this, watch, handle] { return watch.Alive() && interstitial == handle; };
    services::AdsProvider::InterstitialEvents events;
    events.loaded = [this, current] {
        if (!current()) return;
        TraceAd("interstitial", "loaded");
        is_interstitial_ready = true;
    };
    events.failed = [current] {
        if (current()) TraceAd("interstitial", "failed");
    };
    events.closed = [this, current] {
        if (!current()) return;
        TraceAd("interstitial", "closed");
        is_interstitial_ready = false;
        provider_->DestroyInterstitial();
        // Zeroed so that the next request does not destroy the same advert twice.
        interstitial = 0;
        RequestInterstitial();
    };
    provider_->LoadInterstitial(interstitial_id, std::move(events));
}

void Zelm_Admob::ShowInterstisialsBanner() {
    if (interstitial && is_interstitial_ready) {
        TraceAd("interstitial", "shown");
        provider_->ShowInterstitial();
    } else {
        // Nothing is shown this time, even if the load answers at once; a failed load is also
        // tried again here.
        RequestInterstitial();
    }
}
