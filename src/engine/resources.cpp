/*
 * Reads text files below one assets root and builds objects from registered factories. Both the
 * root and the factory table live in function-local statics, so they exist from first use,
 * whichever code asks first. Text requests pass SafeRelative before touching the disk. Template
 * paths are plain map keys and have nothing to do with files.
 */
#include "engine/resources.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/log.h"

namespace engine {
namespace {
std::filesystem::path& RootPath() {
    static std::filesystem::path root = "assets";
    return root;
}
std::map<std::string, Resources::Factory>& Templates() {
    static std::map<std::string, Resources::Factory> t;
    return t;
}
std::optional<std::string> ReadFile(const std::filesystem::path& p) {
    std::error_code ec;
    // With the error_code overload, a missing file gives false instead of throwing.
    if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
}
// Resource paths come from our own code and data; refuse anything that climbs out of the assets.
bool SafeRelative(const std::string& path) {
    std::filesystem::path p(path);
    if (p.is_absolute()) return false;
    // Compares whole path parts: "a..b" passes, while "a/../b" is refused.
    return std::none_of(p.begin(), p.end(), [](const auto& part) { return part == ".."; });
}
}  // namespace

void Resources::SetRoot(const std::filesystem::path& assets_dir) {
    RootPath() = assets_dir;
}
const std::filesystem::path& Resources::Root() {
    return RootPath();
}

std::optional<std::string> Resources::LoadText(const std::string& path) {
    if (!SafeRelative(path)) return std::nullopt;
    for (const char* ext : {"", ".csv", ".txt", ".json"}) {
        // The extension is appended, not replaced: "a.b" tries "a.b", then "a.b.csv". A folder
        // named like the path is skipped, and an empty file still counts as found.
        auto text = ReadFile(RootPath() / (path + ext));
        if (text) return text;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> Resources::LoadAllTexts(
    const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!SafeRelative(folder)) return out;
    std::error_code ec;
    // A folder that cannot be opened gives an end iterator, so the result is empty.
    for (auto& entry : std::filesystem::directory_iterator(RootPath() / folder, ec)) {
        if (!entry.is_regular_file()) continue;
        auto text = ReadFile(entry.path());
        if (!text) {
            LogWarning("Could not read {}", entry.path().string());
            continue;
        }
        out.emplace_back(entry.path().stem().string(), std::move(*text));
    }
    // Directory order is unspecified. Names that tie, such as a.csv and a.txt, are ordered by
    // content.
    std::sort(out.begin(), out.end());
    return out;
}

void Resources::RegisterTemplate(const std::string& path, Factory factory) {
    // Registering a path again replaces its factory.
    Templates()[path] = std::move(factory);
}
bool Resources::HasTemplate(const std::string& path) {
    return Templates().count(path) > 0;
}

GameObject* Resources::Instantiate(const std::string& path, GameObject* parent) {
    auto it = Templates().find(path);
    if (it == Templates().end()) {
        LogWarning("No template '{}'", path);
        return nullptr;
    }
    return it->second(parent);
}

}  // namespace engine
