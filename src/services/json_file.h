#pragma once
// Small JSON files the desktop services keep in the data folder: read with a clear message
// and a safe fallback, written atomically (temporary file, flush, rename), so a crash never
// leaves half a file and an unreadable one is kept aside, never overwritten.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

namespace services {

// The file's JSON object; nullopt when it is missing. A file that is not a JSON object is
// renamed to "<name>.corrupt-<time>" with a warning, and also gives nullopt.
std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& file);
// False (with a logged reason) when the file could not be written.
bool WriteJsonFile(const std::filesystem::path& file, const nlohmann::json& value);

}  // namespace services
