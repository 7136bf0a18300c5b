#pragma once
// The desktop's device utilities. Addresses go to the platform's URL opener, and only
// http, https and mailto ones (never a shell, never a local file or program); a mail is a
// mailto address with its subject and body encoded; sharing saves the picture as a PNG in
// the user's pictures folder (Dorvik/) and tells the player where. Headless, nothing is
// opened and pictures go to the data folder. Each action is traced.
#include <filesystem>
#include <functional>
#include <string>

#include "services/device_provider.h"

namespace services {

// True for http://, https:// and mailto: addresses without spaces or control characters,
// and appstream://ID (a software centre's page) with a desktop app id.
bool IsOpenableAddress(const std::string& address);
// RFC 3986 percent-encoding of everything but the unreserved characters.
std::string PercentEncode(const std::string& text);
// "mailto:to?subject=...&body=..."
std::string MailtoAddress(const std::string& to, const std::string& subject,
                          const std::string& body);
// The user's pictures folder: XDG_PICTURES_DIR from the environment or user-dirs.dirs,
// else ~/Pictures.
std::filesystem::path PicturesFolder();

class DesktopDevice : public DeviceProvider {
public:
    struct Settings {
        std::filesystem::path pictures_dir;  // the folder that gets Dorvik/
        // Tells the player where the picture went (or that it could not be saved).
        std::function<void(bool saved, const std::filesystem::path& file)> on_shared;
        std::function<std::string()> now_stamp;  // file-name stamp; default local time
    };
    explicit DesktopDevice(Settings settings);

    bool OpenAddress(const std::string& address) override;
    void SetClipboard(const std::string& text) override;
    void ComposeMail(const std::string& to, const std::string& subject,
                     const std::string& body) override;
    void Share(const Picture& picture, const std::string& title, const std::string& text) override;
    void RequestPermissions(const std::vector<std::string>&) override {}
    bool IsPermissionGranted(const std::string&) const override { return true; }

    // Where Share writes; empty path when the picture could not be written.
    std::filesystem::path SavePicture(const Picture& picture);

private:
    Settings settings_;
};

}  // namespace services
