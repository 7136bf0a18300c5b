/*
 * Carries out device chores for the game: opening addresses, composing mail, sharing pictures,
 * writing the clipboard and asking for permissions. Zelm_Common owns the provider that does the
 * work; ClipBoard and ZelmAOS_Permissions reach it through Zelm_Common::Instance() and have their
 * own answer when there is none. Sharing runs in coroutines: a screen capture is drawn, read back
 * and passed to the same sequence that shares a ready picture, and that sequence ends with
 * SharePhotoComplete. Video requests go on to Zelm_VideoAds when the title data names its network.
 */
#include "services/zelm_common.h"

#include <fmt/format.h>

#include <charconv>

#include "backend/play_fab_base.h"
#include "data/global_option.h"
#include "data/server_data.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "framework/zelm_defines.h"
#include "services/desktop_device.h"
#include "services/zelm_video_ads.h"
#include "ui/camera.h"

// The first instance to wake keeps the slot; a later one leaves before it can replace the handler.
void Zelm_Common::Awake() {
    if (instance) return;
    instance = this;
    // Every opener (the device's, a notice's link) ends in the engine's; its failures land here.
    engine::Application::SetOpenFailedHandler([](const std::string& address) {
        // Looked up when the failure arrives, not captured, so a failure after the component is
        // gone finds null and is dropped.
        if (Zelm_Common* common = Instance()) common->OnOpenFailed(address);
    });
}

void Zelm_Common::OnDestroy() {
    // A duplicate that never held the slot must not take the live instance's handler with it.
    if (instance != this) return;
    instance = nullptr;
    engine::Application::SetOpenFailedHandler(nullptr);
}

// The address reaches the clipboard before the notice appears, through the provider or, without
// one, through the engine.
void Zelm_Common::OnOpenFailed(const std::string& address) {
    if (provider_)
        provider_->SetClipboard(address);
    else
        engine::Application::SetClipboard(address);
    std::string text = ZelmDefines::GetLocalization("Base_Link_Failed");
    // The placeholder is three characters long, hence the 3. Just the first one is filled, and a
    // text without it is shown unchanged.
    if (const size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, address);
    ZelmDefines::Popup(NoticePopup::TYPE::Confirm, text);
}

void Zelm_Common::Start() {
    if (engine::Application::IsAndroid() && provider_) provider_->EnterImmersiveMode();
}

void Zelm_Common::SetProvider(std::unique_ptr<services::DeviceProvider> provider) {
    provider_ = std::move(provider);
}

// False means either that there is no provider or that the provider itself answered false.
bool Zelm_Common::OpenAddress(const std::string& address) {
    return provider_ && provider_->OpenAddress(address);
}

std::string Zelm_Common::MarketAddress() const {
    // Whatever is neither Android nor iOS counts as desktop. There a filled desktop_app_id wins;
    // an empty one falls back to bundleIdentifier, which the phones use as well.
    const bool desktop = !engine::Application::IsAndroid() && !engine::Application::IsIOS();
    return MarketAddress(desktop && !desktop_app_id.empty() ? desktop_app_id : bundleIdentifier);
}

std::string Zelm_Common::MarketAddress(const std::string& package_id) const {
    // The empty result is what makes OpenMarket do nothing.
    if (engine::Application::IsIOS()) return "";
    if (engine::Application::IsAndroid())
        return android_store_page + "?id=" + services::PercentEncode(package_id);
    // The desktop's store is its software centre; the phone store's web page sells no
    // desktop game.
    return "appstream://" + package_id;
}

void Zelm_Common::OpenMarket() {
    const std::string address = MarketAddress();
    if (!address.empty()) OpenAddress(address);
}

void Zelm_Common::SendMail(const std::string& title, const std::string& text) {
    if (provider_) provider_->ComposeMail(support_mail, title, text);
}

std::string Zelm_Common::VersionText(float version) {
    char buf[32];
    // Without a format argument to_chars writes the fewest digits that read back as the same
    // float, so 1.2f gives "1.2" and 1.0f gives "1". It writes no terminating zero, so the string
    // is built from the range up to end.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, version);
    return ec == std::errc() ? std::string(buf, end) : fmt::format("{}", version);
}

std::string Zelm_Common::SupportMailSubject() const {
    return fmt::format("[{}]", ZelmDefines::GetLocalization(ZelmDefines::CSV::Title_GameName));
}

std::string Zelm_Common::SupportMailBody() const {
    return fmt::format("[Locale : {}, Version : {}, OS : {}, ID: : {}]",
                       GlobalOption::SelectedLanguageName(), VersionText(client_version),
                       engine::Application::PlatformName(), PlayFabBase::PlayFabId());
}

void Zelm_Common::SendMail() {
    SendMail(SupportMailSubject(), SupportMailBody());
}

void Zelm_Common::SharePhoto(const services::Picture* tex, const std::string& msg) {
    // The request is not waited for: sharing goes on below whatever the player answers.
    if (ZelmAOS_Permissions* permissions = ZelmAOS_Permissions::Instance())
        permissions->RequestPermission(ZelmAOS_Permissions::WRITE_EXTERNAL_STORAGE);
    if (!tex || tex->empty()) return;  // nothing to share, nothing to announce
    // The picture is copied into the coroutine, so the caller may drop its own as soon as this
    // returns.
    StartCoroutine(ShareSequence(*tex, msg), "ShareSequence");
}

// Both parameters are values because the body goes on after the caller has returned; references
// would dangle at the first co_await.
engine::Co Zelm_Common::ShareSequence(services::Picture picture, std::string msg) {
    // Touch stays off from here until the provider's Share call has returned.
    ZelmDefines::SetTouch(false);
    co_await engine::EndOfFrame();
    if (provider_)
        provider_->Share(picture, ZelmDefines::GetLocalization(ZelmDefines::CSV::Title_GameName),
                         msg);
    ZelmDefines::SetTouch(true);
    // Listeners hear of the end one frame after touch is back. The event is sent even when there
    // was no provider to share with.
    co_await engine::NextFrame();
    co_await engine::EndOfFrame();
    EventManager::Broadcast(EVENT::SharePhotoComplete);
}

void Zelm_Common::ShareFullScreen(const std::string& msg) {
    if (ZelmAOS_Permissions* permissions = ZelmAOS_Permissions::Instance())
        permissions->RequestPermission(ZelmAOS_Permissions::WRITE_EXTERNAL_STORAGE);
    StartCoroutine(CaptureAndShare(msg.empty() ? ZelmDefines::ShareText() : msg),
                   "ShareFullScreen");
}

// Draws the cameras once more into a texture of the screen's pixel size and reads that back,
// leaving the picture empty if a step fails.
engine::Co Zelm_Common::CaptureAndShare(std::string msg) {
    co_await engine::EndOfFrame();
    services::Picture picture;
    engine::RenderDevice* device = engine::World::Get().Renderer();
    if (device) {
        const int w = device->PixelWidth(), h = device->PixelHeight();
        // A window without an area gets no target, and 0 also stands for a failed creation; both
        // skip the drawing.
        if (engine::TextureId target = w > 0 && h > 0 ? device->CreateRenderTarget(w, h) : 0) {
            if (device->SetRenderTarget(target)) {
                ui::Camera::DrawAll(*device);
                device->SetClip(nullptr);
                // A failed read drops its pixels, so that no half-read picture is shared.
                if (!device->ReadPixels(picture.rgba, picture.width, picture.height))
                    picture.rgba.clear();
            }
            // Runs even if binding failed, and before the destruction, so the texture is no longer
            // the target when it goes.
            device->SetRenderTarget(0);
            device->DestroyTexture(target);
        }
    }
    // The screen has no transparency: a capture is opaque.
    for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
    if (picture.empty()) {
        // Ending here means no SharePhotoComplete, since that event comes from ShareSequence.
        engine::LogWarning("Zelm_Common: no screen picture to share here");
        co_return;
    }
    StartCoroutine(ShareSequence(std::move(picture), std::move(msg)), "ShareSequence");
}

void Zelm_Common::ScheduleLocalNotification(int, const std::string&, const std::string&, int) {}
void Zelm_Common::CancelAllLocalNotifications() {}

void Zelm_Common::PlayVideo(std::function<void(bool)> result) {
    // The title data names the networks in use; none named, no video is offered.
    bool shown = false;
    // An empty list and a list with other networks end alike: shown stays false and the caller
    // hears false at once. A null callback is accepted.
    if (!ServerData::video.empty()) {
        const std::vector<ZelmVideo::KIND> networks = ServerData::video;  // a show may change it
        for (ZelmVideo::KIND kind : networks) {
            if (kind != ZelmVideo::KIND::VideoNetwork) continue;
            shown = true;
            if (Zelm_VideoAds* ads = Zelm_VideoAds::Instance()) ads->ShowVideo(result);
        }
    }
    if (!shown && result) result(false);
}

std::optional<services::Picture> Zelm_Common::LoadPicture(const std::string& resource) {
    std::filesystem::path file = engine::Resources::Root() / (resource + ".png");
    std::error_code ec;
    // The error_code form does not throw; a path that cannot be examined is treated as missing.
    if (!std::filesystem::is_regular_file(file, ec)) {
        engine::LogWarning("No picture resource {}", resource);
        return std::nullopt;
    }
    services::Picture picture;
    // Just the path is noted; the PNG is not opened or decoded here.
    picture.png_file = file;
    return picture;
}

void ClipBoard::ExportString(const std::string& exportData) {
    Zelm_Common* common = Zelm_Common::Instance();
    if (common && common->provider()) {
        common->provider()->SetClipboard(exportData);
        return;
    }
    // The trace entry belongs to the fallback; with a provider the text goes to it and nothing is
    // traced here.
    engine::Trace::Emit("clipboard", {{"text", exportData}});
    engine::Application::SetClipboard(exportData);
}

void ZelmAOS_Permissions::Awake() {
    if (!instance) instance = this;
}

void ZelmAOS_Permissions::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void ZelmAOS_Permissions::RequestPermission(const std::string& permission) {
    if (Zelm_Common* common = Zelm_Common::Instance(); common && common->provider())
        common->provider()->RequestPermissions({permission});
}

bool ZelmAOS_Permissions::IsPermissionGranted(const std::string& permission) const {
    Zelm_Common* common = Zelm_Common::Instance();
    // Without a component or a provider there is nobody to ask, and the answer is true, so callers
    // are not held back.
    return !common || !common->provider() || common->provider()->IsPermissionGranted(permission);
}
