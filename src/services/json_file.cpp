/*
 * Reads and replaces whole JSON files, reporting trouble through the return value and the log.
 * Reading accepts only a top-level object, and writing goes to a neighbouring temporary file that
 * is then renamed over the target.
 */
#include "services/json_file.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "engine/log.h"

namespace services {

std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, bad text gives a discarded value. An array such as [1, 2] parses
    // but is still refused, as callers look up keys.
    nlohmann::json value = nlohmann::json::parse(text.str(), nullptr, false);
    if (!value.is_discarded() && value.is_object()) return value;
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::filesystem::path aside = file;
    aside += ".corrupt-" + std::to_string(stamp);
    std::filesystem::rename(file, aside, ec);
    engine::LogWarning("{} could not be read; kept aside as {}, starting afresh", file.string(),
                       aside.string());
    return std::nullopt;
}

bool WriteJsonFile(const std::filesystem::path& file, const nlohmann::json& value) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // Kept in the target's own folder so the rename stays within one file system.
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << value.dump(2) << '\n';
        // Flushed so that a failed write shows in the stream's state before the old file is
        // replaced.
        out.flush();
        if (!out) {
            engine::LogError("Could not write {}", tmp.string());
            return false;
        }
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        engine::LogError("Could not replace {}: {}", file.string(), ec.message());
        return false;
    }
    return true;
}

}  // namespace services
