/*
 * Carries out the game's requests for links, mail, the clipboard and sharing on a desktop. Mail is
 * turned into a mailto address and takes the same path as links: OpenAddress, which hands on only
 * what IsOpenableAddress accepts. Share relies on SavePicture, where an empty path means failure,
 * and reports the outcome through settings_.on_shared when that is set.
 */
#include "services/desktop_device.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/trace.h"
#include "services/png_writer.h"

namespace services {
namespace {

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char above 0x7F can be, hence the
    // cast to unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::filesystem::path Home() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) : std::filesystem::path();
}

// The value of XDG_PICTURES_DIR in user-dirs.dirs: "$HOME/..." or an absolute path.
std::filesystem::path FromUserDirs() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path file =
        config && *config ? std::filesystem::path(config) : Home() / ".config";
    std::ifstream in(file / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        // rfind from position 0 is a starts-with test, so a commented-out "#XDG_PICTURES_DIR="
        // line does not match.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // "$HOME/" is 6 characters, so "$HOME/Bilder" leaves "Bilder". The slash must go too:
        // appending a path that starts with one would replace Home() instead of extending it.
        if (value.rfind("$HOME/", 0) == 0) return Home() / value.substr(6);
        if (value == "$HOME") return Home();
        // A relative value is passed over and the search goes on; with no usable line, or no file,
        // the result is empty and PicturesFolder takes its default.
        if (!value.empty() && value.front() == '/') return value;
    }
    return {};
}

std::string LocalStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

}  // namespace

bool IsOpenableAddress(const std::string& address) {
    // Bytes are compared as unsigned, so UTF-8 bytes above 0x7F pass instead of looking like
    // negative control codes.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F) return false;
    const std::string lower = Lower(address);
    auto starts = [&](const char* prefix) { return lower.rfind(prefix, 0) == 0; };
    if (starts("http://") || starts("https://")) return lower.size() > lower.find("//") + 2;
    // A software centre's page of a desktop app id (cross-promotion): nothing but the id.
    if (starts("appstream://")) {
        const std::string id = address.substr(std::string_view("appstream://").size());
        // all_of is true for an empty string, so emptiness needs its own test. A slash, question
        // mark or percent sign rejects the id.
        return !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '.' || c == '_' || c == '-';
        });
    }
    return starts("mailto:");
}

std::string PercentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // Each byte becomes two hex digits: 0xC3 gives 12 and 3, so "%C3". A multi-byte UTF-8
            // character comes out as several such groups.
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string MailtoAddress(const std::string& to, const std::string& subject,
                          const std::string& body) {
    // The address keeps its @; anything that could start a new header field is encoded.
    std::string recipient;
    for (char c : to) recipient += c == '@' ? std::string(1, c) : PercentEncode(std::string(1, c));
    return "mailto:" + recipient + "?subject=" + PercentEncode(subject) +
           "&body=" + PercentEncode(body);
}

std::filesystem::path PicturesFolder() {
    const char* env = std::getenv("XDG_PICTURES_DIR");
    // Only an absolute path from the environment counts; other values fall through to
    // user-dirs.dirs.
    if (env && *env == '/') return env;
    std::filesystem::path dir = FromUserDirs();
    if (!dir.empty()) return dir;
    return Home() / "Pictures";
}

DesktopDevice::DesktopDevice(Settings settings) : settings_(std::move(settings)) {
    // SavePicture calls now_stamp without testing it, and calling an empty std::function throws.
    if (!settings_.now_stamp) settings_.now_stamp = LocalStamp;
}

bool DesktopDevice::OpenAddress(const std::string& address) {
    if (!IsOpenableAddress(address)) {
        engine::LogWarning(
            "Not opening '{}': only http, https, mailto and appstream addresses are opened",
            address);
        return false;
    }
    return engine::Application::OpenURL(address);
}

void DesktopDevice::SetClipboard(const std::string& text) {
    engine::Trace::Emit("clipboard", {{"text", text}});
    engine::Application::SetClipboard(text);
}

void DesktopDevice::ComposeMail(const std::string& to, const std::string& subject,
                                const std::string& body) {
    engine::Trace::Emit("mail", {{"to", to}, {"subject", subject}, {"body", body}});
    OpenAddress(MailtoAddress(to, subject, body));
}

std::filesystem::path DesktopDevice::SavePicture(const Picture& picture) {
    std::error_code ec;
    const std::filesystem::path dir = settings_.pictures_dir / "Dorvik";
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        engine::LogError("Cannot make {}: {}", dir.string(), ec.message());
        return {};
    }
    const std::string stamp = settings_.now_stamp();
    std::filesystem::path file = dir / ("Dorvik-" + stamp + ".png");
    // Pictures saved within the same second get "-2", "-3" and so on, so an earlier one is not
    // overwritten.
    for (int n = 2; std::filesystem::exists(file, ec); ++n)
        file = dir / ("Dorvik-" + stamp + "-" + std::to_string(n) + ".png");
    bool ok;
    // Pixels win when a picture carries both pixels and a PNG file.
    if (!picture.rgba.empty()) {
        ok = WritePng(file, picture.rgba, picture.width, picture.height);
    } else {
        std::filesystem::copy_file(picture.png_file, file, ec);
        ok = !ec;
    }
    if (!ok) {
        engine::LogError("Could not save the picture to {}", file.string());
        // Removes a partly written file, so a failed save leaves no broken picture behind. Passing
        // ec keeps a failed removal from throwing.
        std::filesystem::remove(file, ec);
        return {};
    }
    return file;
}

void DesktopDevice::Share(const Picture& picture, const std::string&, const std::string& text) {
    const std::filesystem::path file = SavePicture(picture);
    engine::Trace::Emit("share", {{"path", file.string()}, {"text", text}, {"ok", !file.empty()}});
    // Called on failure too, with false and an empty path, so the player can be told either way.
    if (settings_.on_shared) settings_.on_shared(!file.empty(), file);
}

}  // namespace services
