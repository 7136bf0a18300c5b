#include "ui/atlas.h"

#include <algorithm>
#include <charconv>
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
            f.scale = a.value("scale", 1.0f);
            if (f.scale <= 0) f.scale = 1;
            s.files.push_back(f);
        }
        for (auto& [name, v] : j.at("sprites").items()) {
            SpriteInfo info;
            info.atlas = v.at("atlas").get<int>();
            if (info.atlas < 0 || info.atlas >= static_cast<int>(s.files.size())) {
                engine::LogWarning("Atlas index {}: sprite '{}' names atlas {} that does not exist",
                                   index.string(), name, info.atlas);
                continue;
            }
            info.x = v.at("x").get<int>();
            info.y = v.at("y").get<int>();
            info.w = v.at("w").get<int>();
            info.h = v.at("h").get<int>();
            info.pivot_x = v.value("pivot_x", 0.5f);
            info.pivot_y = v.value("pivot_y", 0.5f);
            if (auto b = v.find("border"); b != v.end() && b->is_array() && b->size() == 4)
                for (int i = 0; i < 4; ++i) info.border[i] = (*b)[i].get<int>();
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
