#pragma once
// The trace: JSON Lines, one event per line with t (unscaled seconds), frame and ev.
// Tests and tools read it, so event and field names are stable.
//   engine::Trace::Emit("wall", {{"n", 3}, {"x", 1200.0}, {"pattern", "THREE"}});
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace engine {

class Trace {
public:
    static bool Open(const std::filesystem::path& file);  // false when it cannot be written
    static void Close();
    static bool Enabled();
    // Adds t, frame and ev to the given fields and writes one line (nothing when closed).
    static void Emit(const std::string& ev,
                     nlohmann::ordered_json fields = nlohmann::ordered_json::object());
};

}  // namespace engine
