#include "services/json_file.h"

#include "engine/durable_file.h"
#include "engine/log.h"
#include "engine/prefs.h"

namespace services {
namespace {
// Far above any file these services write.
constexpr uint64_t kMaxBytes = 4u << 20;
constexpr int kMaxDepth = 64;
}  // namespace

std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& file) {
    std::string text;
    std::string error;
    switch (engine::ReadFileCapped(file, kMaxBytes, text, error)) {
        case engine::ReadResult::Missing:
            return std::nullopt;
        case engine::ReadResult::Unopenable:
        case engine::ReadResult::NotRegular:
            // Not damage: leave it for the player to look at.
            engine::LogError("{} cannot be read ({}); left as it is, starting afresh",
                             file.string(), error.empty() ? "not a regular file" : error);
            return std::nullopt;
        case engine::ReadResult::TooLarge:
        case engine::ReadResult::Text:
            break;
    }
    if (text.size() <= kMaxBytes && engine::JsonNestingWithin(text, kMaxDepth)) {
        nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
        if (!value.is_discarded() && value.is_object()) return value;
    }
    const std::filesystem::path aside = engine::MoveAside(file, error);
    if (aside.empty())
        engine::LogError("{} could not be read nor moved aside ({}); starting afresh",
                         file.string(), error);
    else
        engine::LogWarning("{} could not be read; kept aside as {}, starting afresh", file.string(),
                           aside.string());
    return std::nullopt;
}

bool WriteJsonFile(const std::filesystem::path& file, const nlohmann::json& value) {
    std::string error;
    if (engine::WriteFileDurably(file, value.dump(2) + '\n', error)) return true;
    engine::LogError("Could not write {}: {}", file.string(), error);
    return false;
}

}  // namespace services
