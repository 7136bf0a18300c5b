#pragma once
// Application facts and actions: platform, system language, target frame rate,
// reachability, opening addresses, quitting, vibration and the clipboard.
#include <filesystem>
#include <functional>
#include <string>

namespace engine {

class Platform;

enum class Reachability { NotReachable, ViaCarrier, ViaLocalArea };

class Application {
public:
    static std::string PlatformName();  // e.g. "LinuxPlayer"
    static bool IsAndroid() { return PlatformName() == "Android"; }
    static bool IsIOS() { return PlatformName() == "IPhonePlayer"; }
    static std::string SystemLanguage();  // "English", "Korean", "Spanish", ...
    static void SetSystemLanguage(std::string language);
    static int TargetFrameRate();
    static void SetTargetFrameRate(int fps);
    static Reachability InternetReachability();
    static void SetOffline(bool offline);
    static bool OpenURL(const std::string& url);  // traced as url
    // Told of each address the platform could not open (the player should hear of it).
    static void SetOpenFailedHandler(std::function<void(const std::string& url)> handler);
    static void Quit();  // ends the main loop after this frame
    static bool QuitRequested();
    static void Vibrate();
    static void SetClipboard(const std::string& text);
    static std::string Clipboard();
    static std::string Version();
    static const std::filesystem::path& DataDir();
    static void SetDataDir(std::filesystem::path dir);

    static void SetPlatform(Platform* platform);
    static Platform* GetPlatform();
    static void ResetForTests();
};

}  // namespace engine
