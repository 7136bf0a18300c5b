/*
 * Answers over the event bus whether an app is installed, and starts one. Start subscribes Check
 * and Launch, and both look the id up through FindDesktopEntry, which accepts it only if IsAppId
 * does and then takes the first match in the order of ApplicationDirs. Check broadcasts what it
 * found, while Launch hands the entry's path to Spawn, or to SpawnProgram when no hook is set.
 */
#include "lobby/zelm_aos_utility.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/trace.h"
#include "services/zelm_common.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
constexpr size_t kMaxIdLength = 255;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Each argument reaches the program whole, so a space or quote in a path needs no escaping. True
// means the program ran and exited with code 0; a signal or another code gives false. The call
// blocks until the child ends.
bool SpawnProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // The launcher hands the app over to the desktop and ends at once; reap it then.
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

void ZelmAOS_Utility::Start() {
    EventManager::AddListener(EVENT::CHECK_PACKAGE, this, &ZelmAOS_Utility::Check);
    EventManager::AddListener(EVENT::START_APPLICATION, this, &ZelmAOS_Utility::Launch);
}

// "org.foo.Bar" passes with three parts; "foo" fails for having one, "org..foo" at the second dot
// and "org.foo." at the end. Since '/' and empty parts are refused, an accepted id cannot lead out
// of the folder it is joined to.
bool ZelmAOS_Utility::IsAppId(const std::string& id) {
    if (id.empty() || id.size() > kMaxIdLength) return false;
    int parts = 1;
    bool part_empty = true;
    for (unsigned char c : id) {
        if (c == '.') {
            if (part_empty) return false;
            ++parts;
            part_empty = true;
        } else if (std::isalnum(c) || c == '_' || c == '-') {
            part_empty = false;
        } else {
            return false;
        }
    }
    return !part_empty && parts >= 2;
}

std::vector<fs::path> ZelmAOS_Utility::ApplicationDirs() {
    std::vector<fs::path> dirs;
    std::string home = Env("XDG_DATA_HOME");
    // With neither variable set there is no user folder, and only the shared ones are searched.
    if (home.empty() && !Env("HOME").empty()) home = Env("HOME") + "/.local/share";
    if (!home.empty()) dirs.push_back(fs::path(home) / "applications");
    std::string data = Env("XDG_DATA_DIRS");
    if (data.empty()) data = "/usr/local/share:/usr/share";
    size_t start = 0;
    // Splits at colons and drops empty pieces: "/a::/b" gives /a and /b. The <= lets a trailing
    // colon end in one last empty piece.
    while (start <= data.size()) {
        const size_t end = data.find(':', start);
        const std::string dir = data.substr(start, end == std::string::npos ? end : end - start);
        if (!dir.empty()) dirs.push_back(fs::path(dir) / "applications");
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return dirs;
}

std::optional<fs::path> ZelmAOS_Utility::FindDesktopEntry(const std::string& id) {
    if (!IsAppId(id)) return std::nullopt;
    for (const fs::path& dir : ApplicationDirs()) {
        std::error_code ec;
        const fs::path entry = dir / (id + ".desktop");
        // With the error code, a folder that is absent or unreadable counts as no match instead of
        // throwing.
        if (fs::is_regular_file(entry, ec)) return entry;
    }
    return std::nullopt;
}

std::string ZelmAOS_Utility::StoreAddress(const std::string& id) {
    // A phone's store knows the package; the desktop's software centre knows the app id.
    if (engine::Application::IsAndroid())
        if (Zelm_Common* common = Zelm_Common::Instance()) return common->MarketAddress(id);
    return "appstream://" + id;
}

void ZelmAOS_Utility::Check(const std::string& id) {
    package_id = id;
    if (!IsAppId(id)) engine::LogWarning("'{}' is no desktop app id; it counts as missing", id);
    const bool installed = FindDesktopEntry(id).has_value();
    // A malformed id is answered too, with false, so whoever asked still gets a result.
    EventManager::Broadcast(EVENT::CHECK_PACKAGE_RESULT, id, installed);
}

void ZelmAOS_Utility::Launch(const std::string& id) {
    const auto entry = FindDesktopEntry(id);
    if (!entry) return;
    engine::Trace::Emit("launch", {{"app", id}});
    const std::vector<std::string> argv{"gio", "launch", entry->string()};
    const bool started = Spawn ? Spawn(argv) : SpawnProgram(argv);
    if (!started) engine::LogWarning("could not launch {}", id);
}
