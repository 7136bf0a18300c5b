#pragma once
// What the device utilities need from the machine: opening addresses, the clipboard, a mail
// composer, a share sheet and runtime permissions. The desktop build uses DesktopDevice; a
// phone build plugs its native bridge in here.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace services {

// A picture to share: pixels (RGBA rows, top row first), or a PNG file as it stands.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::filesystem::path png_file;

    bool empty() const { return rgba.empty() && png_file.empty(); }
};

class DeviceProvider {
public:
    virtual ~DeviceProvider() = default;
    // False when the address was refused or could not be handed over.
    virtual bool OpenAddress(const std::string& address) = 0;
    virtual void SetClipboard(const std::string& text) = 0;
    virtual void ComposeMail(const std::string& to, const std::string& subject,
                             const std::string& body) = 0;
    virtual void Share(const Picture& picture, const std::string& title,
                       const std::string& text) = 0;
    virtual void RequestPermissions(const std::vector<std::string>& permissions) = 0;
    virtual bool IsPermissionGranted(const std::string& permission) const = 0;
    virtual void EnterImmersiveMode() {}
};

}  // namespace services
