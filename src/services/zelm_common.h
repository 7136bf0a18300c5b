#pragma once
// Device utilities over a DeviceProvider: the store page, the support mail, sharing a
// picture or the screen, local notifications (none), and the one entry point screens use
// to play a rewarded video. ClipBoard and ZelmAOS_Permissions are its small companions.
//
//   Zelm_Common::Instance()->SendMail();                       // support mail with details
//   Zelm_Common::Instance()->SharePhoto(&picture, text);       // SharePhotoComplete after
//   Zelm_Common::Instance()->PlayVideo([](bool watched) { ... });
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/coroutine.h"
#include "events/event_manager.h"
#include "services/device_provider.h"

class Zelm_Common : public engine::Component {
public:
    enum class EVENT { SharePhotoComplete = 0 };

    static Zelm_Common* Instance() { return instance; }

    float client_version = 0;
    std::string bundleIdentifier;
    std::string support_mail;
    std::string store_web_page;
    std::string android_store_page;
    std::string desktop_app_id;  // the software centre's id of the game (else bundleIdentifier)

    void OpenMarket();
    void SendMail(const std::string& title, const std::string& text);
    void SendMail();
    void SharePhoto(const services::Picture* tex, const std::string& msg);
    void ShareFullScreen(const std::string& msg);
    void ScheduleLocalNotification(int id, const std::string& title, const std::string& message,
                                   int seconds);
    void CancelAllLocalNotifications();
    void PlayVideo(std::function<void(bool)> result);
    // Opens an address through the device (the settings' social page and privacy terms).
    bool OpenAddress(const std::string& address);
    // An address the device could not open: the player is told, and it is on the clipboard.
    void OnOpenFailed(const std::string& address);

    // The store page of the game, or of another package, on the running platform ("" on an
    // iPhone, which has none here): the software centre's page (appstream://) on the desktop.
    std::string MarketAddress() const;
    std::string MarketAddress(const std::string& package_id) const;
    // The subject and body of the support mail.
    std::string SupportMailSubject() const;
    std::string SupportMailBody() const;
    // A picture resource by path ("Images/Promotion/320x180" → its PNG in the assets).
    static std::optional<services::Picture> LoadPicture(const std::string& resource);
    // client_version in its shortest decimal form ("1", "1.2").
    static std::string VersionText(float version);

    void SetProvider(std::unique_ptr<services::DeviceProvider> provider);
    services::DeviceProvider* provider() const { return provider_.get(); }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    bool WantsUpdate() const override { return false; }

private:
    engine::Co ShareSequence(services::Picture picture, std::string msg);
    engine::Co CaptureAndShare(std::string msg);

    std::unique_ptr<services::DeviceProvider> provider_;
    static inline Zelm_Common* instance = nullptr;
};

DORVIK_ENUM_NAMES(Zelm_Common::EVENT, SharePhotoComplete)

class ClipBoard {
public:
    static void ExportString(const std::string& exportData);
};

class ZelmAOS_Permissions : public engine::Component {
public:
    static constexpr const char* WRITE_EXTERNAL_STORAGE =
        "android.permission.WRITE_EXTERNAL_STORAGE";

    static ZelmAOS_Permissions* Instance() { return instance; }
    std::function<void()> ActionRequestCompleted;  // never called: answers are dropped

    void RequestPermission(const std::string& permission);
    bool IsPermissionGranted(const std::string& permission) const;

    void Awake() override;
    void OnDestroy() override;
    bool WantsUpdate() const override { return false; }

private:
    static inline ZelmAOS_Permissions* instance = nullptr;
};
