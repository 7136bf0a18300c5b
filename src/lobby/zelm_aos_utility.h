#pragma once
// Is a promoted app installed, and launch it, over the bus. On the desktop an app is
// installed when its desktop entry "{package_id}.desktop" lies in one of the XDG
// application folders ($XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS); it is
// launched through the desktop's launcher ("gio launch FILE"), never through a shell. A
// package id that is no desktop app id (reverse-domain parts of letters, digits, '_' and
// '-') is never looked up or launched.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "events/event_manager.h"

class ZelmAOS_Utility : public engine::Component {
public:
    enum class EVENT { CHECK_PACKAGE = 0, CHECK_PACKAGE_RESULT = 1, START_APPLICATION = 2 };

    std::string package_id;

    void Start() override;
    bool WantsUpdate() const override { return false; }

    void Check(const std::string& id);
    void Launch(const std::string& id);

    static bool IsAppId(const std::string& id);
    // The application folders, in the order the desktop searches them.
    static std::vector<std::filesystem::path> ApplicationDirs();
    // The desktop entry of an installed app, or nullopt.
    static std::optional<std::filesystem::path> FindDesktopEntry(const std::string& id);
    // The store page of an app id: the software centre's (appstream://ID) on the desktop.
    static std::string StoreAddress(const std::string& id);

    // Starts a program with these arguments (no shell); false when it could not start.
    // posix_spawnp by default; tests put their own.
    static inline std::function<bool(const std::vector<std::string>& argv)> Spawn;
};

DORVIK_ENUM_NAMES(ZelmAOS_Utility::EVENT, CHECK_PACKAGE, CHECK_PACKAGE_RESULT, START_APPLICATION)
