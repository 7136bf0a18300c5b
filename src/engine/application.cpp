/*
 * Answers application-wide queries from one state record shared by all the static functions. Where
 * a platform is attached, the calls that need one go to it; otherwise they fall back to stored
 * values, a fixed name or a failure result. The platform pointer is borrowed: nothing here deletes
 * it, so it must stay alive while attached.
 */
#include "engine/application.h"

#include <cstdlib>

#include "engine/log.h"
#include "engine/platform.h"
#include "engine/trace.h"

namespace engine {
namespace {
struct AppState {
    Platform* platform = nullptr;
    std::string language = "English";
    int target_fps = 60;
    bool offline = false;
    bool quit = false;
    std::string clipboard;  // used when no platform is attached
    std::filesystem::path data_dir;
    std::function<void(const std::string&)> open_failed;
};
// Built on the first call, so static initialisers in other files can use it whatever their order.
AppState& A() {
    static AppState a;
    return a;
}
}  // namespace

std::string Application::PlatformName() {
    return A().platform ? A().platform->Name() : "LinuxPlayer";
}
std::string Application::SystemLanguage() {
    return A().language;
}
void Application::SetSystemLanguage(std::string language) {
    A().language = std::move(language);
}
int Application::TargetFrameRate() {
    return A().target_fps;
}
void Application::SetTargetFrameRate(int fps) {
    A().target_fps = fps;
}
Reachability Application::InternetReachability() {
    return A().offline ? Reachability::NotReachable : Reachability::ViaLocalArea;
}
void Application::SetOffline(bool offline) {
    A().offline = offline;
}

bool Application::OpenURL(const std::string& url) {
    Trace::Emit("url", {{"address", url}});
    LogInfo("Opening {}", url);
    // With no platform attached this counts as a failure too, so the warning and the handler still
    // run.
    if (A().platform && A().platform->OpenURL(url)) return true;
    LogWarning("Could not open {}", url);
    if (auto handler = A().open_failed) handler(url);  // a copy: the handler may replace itself
    return false;
}
void Application::SetOpenFailedHandler(std::function<void(const std::string&)> handler) {
    A().open_failed = std::move(handler);
}

void Application::Quit() {
    // Repeated calls leave a single trace entry. Quitting only raises a flag, which the main loop
    // has to poll through QuitRequested.
    if (!A().quit) Trace::Emit("quit");
    A().quit = true;
}
bool Application::QuitRequested() {
    return A().quit;
}
void Application::Vibrate() {
    Trace::Emit("vibrate");
    if (A().platform) A().platform->Vibrate();
}
void Application::SetClipboard(const std::string& text) {
    // Stored even when a platform is attached, though Clipboard then reads the platform's text;
    // the stored copy answers once the platform is detached.
    A().clipboard = text;
    if (A().platform) A().platform->SetClipboard(text);
}
std::string Application::Clipboard() {
    return A().platform ? A().platform->Clipboard() : A().clipboard;
}
std::string Application::Version() {
    return "1.0.0";
}
const std::filesystem::path& Application::DataDir() {
    return A().data_dir;
}
void Application::SetDataDir(std::filesystem::path dir) {
    A().data_dir = std::move(dir);
}
void Application::SetPlatform(Platform* platform) {
    A().platform = platform;
}
Platform* Application::GetPlatform() {
    return A().platform;
}
void Application::ResetForTests() {
    // Replacing the whole record would detach the platform, so its pointer is carried across; the
    // language, frame rate, quit flag and failure handler return to their defaults.
    Platform* p = A().platform;
    A() = AppState{};
    A().platform = p;
}

}  // namespace engine
