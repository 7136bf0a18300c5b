/*
 * Loads and shows rewarded videos through a provider and reports whether the player earned the
 * reward. Start picks the ad unit and app id for the running platform and initialises the service,
 * which loads the first video once it is ready. ShowVideo keeps the caller's callback in
 * FinishVideoAction; the provider's answer comes back through OnShowCompleted or OnShowFailed, and
 * both end in Finish, which calls it and loads the next video.
 */
#include "services/zelm_video_ads.h"

#include "engine/application.h"
#include "engine/trace.h"
#include "framework/notice_popup.h"
#include "framework/zelm_defines.h"

namespace {
constexpr const char* kTryLater = "Please try again later.";

void TraceVideo(const char* result) {
    engine::Trace::Emit("ad", {{"kind", "video"}, {"result", result}});
}
}  // namespace

void Zelm_VideoAds::Awake() {
    if (!instance) instance = this;
}

void Zelm_VideoAds::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void Zelm_VideoAds::SetProvider(std::unique_ptr<services::RewardedVideoProvider> provider) {
    provider_ = std::move(provider);
}

bool Zelm_VideoAds::IsAvail() {
    // Static, so it reads the live instance and tests each pointer before using it; no instance or
    // no provider means false.
    const Zelm_VideoAds* ads = instance;
    return ads && ads->provider_ && ads->provider_->IsSupported() &&
           ads->provider_->IsInitialized();
}

void Zelm_VideoAds::Start() {
    _adUnitId = engine::Application::IsIOS() ? _iOsAdUnitId : _androidAdUnitId;
    const std::string running = engine::Application::PlatformName();
    // The first entry for this platform wins. Without a match appID keeps its value, and if that
    // is empty Initialize does nothing.
    for (const auto& entry : platform_list)
        if (entry.platform == running) {
            appID = entry.appID;
            break;
        }
    Initialize();
}

void Zelm_VideoAds::Initialize() {
    // A service that is already up is left alone, so calling this again is harmless.
    if (appID.empty() || _adUnitId.empty() || !provider_ || IsAvail()) return;
    auto watch = Watch();
    provider_->Initialize(
        appID, false,
        [this, watch] {
            if (watch.Alive()) LoadAd();
        },
        [] {});
}

void Zelm_VideoAds::LoadAd() {
    if (appID.empty() || _adUnitId.empty() || !provider_) return;
    provider_->Load(
        _adUnitId, [] { TraceVideo("loaded"); }, [] { TraceVideo("failed"); });
}

void Zelm_VideoAds::ShowVideo(std::function<void(bool)> finish_action) {
    FinishVideoAction = std::move(finish_action);
    if (!IsAvail()) {
        TraceVideo("not_ready");
        // Tries the start again, so that a later request may find the service ready.
        Initialize();
        ZelmDefines::Popup(NoticePopup::TYPE::Confirm, kTryLater);
        return;
    }
    TraceVideo("shown");
    // The show's events can arrive after this component is destroyed; both handlers check the
    // watch first.
    auto watch = Watch();
    services::RewardedVideoProvider::ShowEvents events;
    events.completed = [this, watch](const std::string& unit, auto state) {
        if (watch.Alive()) OnShowCompleted(unit, state);
    };
    events.failed = [this, watch](const std::string&) {
        if (watch.Alive()) OnShowFailed();
    };
    provider_->Show(_adUnitId, std::move(events));
}

void Zelm_VideoAds::OnShowCompleted(const std::string& unit,
                                    services::RewardedVideoProvider::ShowCompletionState state) {
    // The reward needs this component's own unit and a COMPLETED state; a different unit or state
    // is traced as skipped and answered with false.
    const bool result = unit == _adUnitId &&
                        state == services::RewardedVideoProvider::ShowCompletionState::COMPLETED;
    TraceVideo(result ? "completed" : "skipped");
    Finish(result);
}

void Zelm_VideoAds::OnShowFailed() {
    TraceVideo("show_failed");
    ZelmDefines::Popup(NoticePopup::TYPE::Confirm, kTryLater);
    Finish(false);
}

void Zelm_VideoAds::Finish(bool result) {
    // Cleared before the call, so the caller may start the next video from its handler.
    auto action = std::move(FinishVideoAction);
    FinishVideoAction = nullptr;
    if (action) action(result);
    LoadAd();
}
