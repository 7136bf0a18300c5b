#include "ui/atlas.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/log.h"
#include "engine/resources.h"

namespace ui {
namespace {

struct AtlasFile {
    std::string path;
    float scale = 1;
};

struct State {
    bool loaded = false;
    std::filesystem::path root;
    std::vector<AtlasFile> files;
    std::map<std::string, SpriteInfo, std::less<>> sprites;
    engine::RenderDevice* device = nullptr;
    std::vector<engine::TextureId> textures;
};

State& S() {
    static State s;
    return s;
}

// Atlas coordinates are pixels of a picture; anything past this is a damaged index.
constexpr double kMaxPixel = 1 << 16;

// A whole number in [lo, hi], checked before any conversion (a 1e30 must not reach a cast).
bool ReadInt(const nlohmann::json& v, const char* key, double lo, double hi, int& out) {
    auto it = v.find(key);
    if (it == v.end() || !it->is_number()) return false;
    const double d = it->get<double>();
    if (!(d >= lo && d <= hi) || d != std::floor(d)) return false;
    out = static_cast<int>(d);
    return true;
}

// A finite number in [lo, hi], or the fallback when the key is absent.
bool ReadFloat(const nlohmann::json& v, const char* key, double lo, double hi, float& out) {
    auto it = v.find(key);
    if (it == v.end()) return true;
    if (!it->is_number()) return false;
    const double d = it->get<double>();
    if (!(d >= lo && d <= hi)) return false;
    out = static_cast<float>(d);
    return true;
}

// One sprite entry; false (with the reason) when a value is missing or out of range.
bool ReadSprite(const nlohmann::json& v, size_t atlases, SpriteInfo& info, std::string& why) {
    if (!v.is_object()) return (why = "not an object", false);
    if (!ReadInt(v, "atlas", 0, static_cast<double>(atlases) - 1, info.atlas))
        return (why = "no atlas of that number", false);
    for (auto [key, field] : {std::pair{"x", &info.x}, std::pair{"y", &info.y},
                              std::pair{"w", &info.w}, std::pair{"h", &info.h}})
        if (!ReadInt(v, key, 0, kMaxPixel, *field))
            return (why = std::string("'") + key + "' is not a pixel position", false);
    if (!ReadFloat(v, "pivot_x", -kMaxPixel, kMaxPixel, info.pivot_x) ||
        !ReadFloat(v, "pivot_y", -kMaxPixel, kMaxPixel, info.pivot_y))
        return (why = "a pivot is not a number in range", false);
    if (auto b = v.find("border"); b != v.end() && b->is_array() && b->size() == 4) {
        for (int i = 0; i < 4; ++i) {
            const nlohmann::json one = {{"b", (*b)[i]}};
            if (!ReadInt(one, "b", 0, kMaxPixel, info.border[i]))
                return (why = "a border is not a pixel count", false);
        }
    }
    return true;
}

void Load() {
    State& s = S();
    if (s.loaded && s.root.native() == engine::Resources::Root().native()) return;
    s = State{};
    s.loaded = true;
    s.root = engine::Resources::Root();
    std::filesystem::path index = s.root / "atlas" / "index.json";
    std::ifstream in(index);
    if (!in) {
        engine::LogWarning("No sprite atlas index at {}: sprites will not show", index.string());
        return;
    }
    try {
        nlohmann::json j = nlohmann::json::parse(in);
        for (auto& a : j.at("atlases")) {
            AtlasFile f;
            f.path = (s.root / "atlas" / a.at("file").get<std::string>()).string();
            if (!ReadFloat(a, "scale", 1e-6, 1e6, f.scale)) {
                engine::LogWarning("Atlas index {}: atlas '{}' has a bad scale; 1 is used",
                                   index.string(), f.path);
                f.scale = 1;
            }
            s.files.push_back(f);
        }
        for (auto& [name, v] : j.at("sprites").items()) {
            SpriteInfo info;
            std::string why;
            if (!ReadSprite(v, s.files.size(), info, why)) {
                engine::LogWarning("Atlas index {}: sprite '{}' left out: {}", index.string(), name,
                                   why);
                continue;
            }
            info.scale = s.files[info.atlas].scale;
            s.sprites.emplace(name, info);
        }
    } catch (const std::exception& e) {
        engine::LogError("Atlas index {} is unreadable ({}): sprites will not show", index.string(),
                         e.what());
        s.sprites.clear();
        s.files.clear();
    }
}

}  // namespace

const SpriteInfo* Atlas::Find(std::string_view name) {
    Load();
    auto& sprites = S().sprites;
    auto it = sprites.find(name);
    return it == sprites.end() ? nullptr : &it->second;
}

std::vector<std::string> Atlas::Frames(std::string_view prefix) {
    Load();
    std::vector<std::pair<long, std::string>> found;
    auto& sprites = S().sprites;
    for (auto it = sprites.lower_bound(prefix);
         it != sprites.end() && it->first.starts_with(prefix); ++it) {
        std::string_view rest = std::string_view(it->first).substr(prefix.size());
        long n = 0;
        auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
        if (ec != std::errc() || ptr != rest.data() + rest.size())
            continue;  // "char_1" must not take "char_10_..."
        found.emplace_back(n, it->first);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& f : found) names.push_back(std::move(f.second));
    return names;
}

engine::TextureId Atlas::TextureOf(engine::RenderDevice& device, int atlas) {
    Load();
    State& s = S();
    if (s.device != &device) {
        // A new device (tests, a re-created window): its textures start afresh.
        s.device = &device;
        s.textures.assign(s.files.size(), 0);
    }
    if (atlas < 0 || atlas >= static_cast<int>(s.files.size())) return 0;
    if (s.textures.size() < s.files.size()) s.textures.resize(s.files.size(), 0);
    engine::TextureId& id = s.textures[atlas];
    if (!id) {
        id = device.LoadTexture(s.files[atlas].path);
        if (!id)
            id =
                static_cast<engine::TextureId>(-1);  // failed: logged once, not retried every frame
    }
    return id == static_cast<engine::TextureId>(-1) ? 0 : id;
}

void Atlas::Reset() {
    S() = State{};
}

void Atlas::ForgetTextures() {
    S().device = nullptr;
    S().textures.clear();
}

}  // namespace ui
