/*
 * Finds sprites by name and loads the atlas textures they sit in. Load parses the index under the
 * resource root with a streaming reader that collects raw entries; these are checked afterwards
 * and turned into the sprite map and the list of atlas files. Find, Frames and TextureOf each call
 * Load first, which returns at once while the root is unchanged. Everything is held in one shared
 * State, and textures in it belong to the device that asked last.
 */
#include "ui/atlas.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>
#include <unordered_map>

#include "engine/log.h"
#include "engine/resources.h"

namespace ui {
namespace {

struct AtlasFile {
    std::string path;
    float scale = 1;
};

// The textures run parallel to files, by atlas number. An id of 0 has not been loaded yet, and -1
// marks a load that failed.
struct State {
    bool loaded = false;
    std::filesystem::path root;
    std::vector<AtlasFile> files;
    // std::less<> allows lookups by string_view without building a string, and the sorted order is
    // what Frames relies on.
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

// A value of the index as it was read: a number, something else, or nothing at all.
struct Value {
    // Absent is kept apart from Other so that an optional key may be left out, while a wrong value
    // under it is still refused.
    enum class Kind { Absent, Number, Other } kind = Kind::Absent;
    double number = 0;
};

// A whole number in [lo, hi], checked before any conversion (a 1e30 must not reach a cast).
bool ReadInt(const Value& v, double lo, double hi, int& out) {
    if (v.kind != Value::Kind::Number) return false;
    const double d = v.number;
    // Written as a negated range so that NaN, which fails every comparison, is refused. The floor
    // test then turns away fractions such as 3.5.
    if (!(d >= lo && d <= hi) || d != std::floor(d)) return false;
    out = static_cast<int>(d);
    return true;
}

// A finite number in [lo, hi], or the fallback when the key is absent.
bool ReadFloat(const Value& v, double lo, double hi, float& out) {
    // out is left untouched, so the value the caller put there beforehand is the fallback.
    if (v.kind == Value::Kind::Absent) return true;
    if (v.kind != Value::Kind::Number) return false;
    const double d = v.number;
    if (!(d >= lo && d <= hi)) return false;
    out = static_cast<float>(d);
    return true;
}

// An atlas entry as parsed, not yet judged; Load decides whether it will do.
struct RawAtlas {
    bool object = false;
    bool has_file = false, file_is_text = false;
    std::string file;
    Value scale;
};

// A sprite entry as parsed. border_count may exceed 4, though just the first four values are
// stored.
struct RawSprite {
    bool object = false;
    Value atlas, x, y, w, h, pivot_x, pivot_y;
    bool border_is_list = false;
    size_t border_count = 0;
    Value border[4];
    // The member that belongs to a key, or null for "border" and unknown keys. The pointer leads
    // into this entry and is good while the entry exists.
    Value* Field(std::string_view key) {
        for (auto [name, field] : {std::pair{"atlas", &atlas}, std::pair{"x", &x},
                                   std::pair{"y", &y}, std::pair{"w", &w}, std::pair{"h", &h},
                                   std::pair{"pivot_x", &pivot_x}, std::pair{"pivot_y", &pivot_y}})
            if (key == name) return field;
        return nullptr;
    }
};

// One sprite entry; false (with the reason) when a value is missing or out of range.
bool ReadSprite(const RawSprite& v, size_t atlases, SpriteInfo& info, std::string& why) {
    if (!v.object) return (why = "not an object", false);
    // With 2 atlases the numbers 0 and 1 pass. With none the upper bound is -1, so no number
    // passes and the sprite is refused.
    if (!ReadInt(v.atlas, 0, static_cast<double>(atlases) - 1, info.atlas))
        return (why = "no atlas of that number", false);
    // All four are required: an absent value is not a number, so ReadInt fails. The pivots below
    // may be absent.
    for (auto [key, value, field] :
         {std::tuple{"x", &v.x, &info.x}, std::tuple{"y", &v.y, &info.y},
          std::tuple{"w", &v.w, &info.w}, std::tuple{"h", &v.h, &info.h}})
        if (!ReadInt(*value, 0, kMaxPixel, *field))
            return (why = std::string("'") + key + "' is not a pixel position", false);
    if (!ReadFloat(v.pivot_x, -kMaxPixel, kMaxPixel, info.pivot_x) ||
        !ReadFloat(v.pivot_y, -kMaxPixel, kMaxPixel, info.pivot_y))
        return (why = "a pivot is not a number in range", false);
    // A border that is not a list of exactly four is ignored and info keeps its default border; a
    // bad value within four refuses the sprite.
    if (v.border_is_list && v.border_count == 4)
        for (int i = 0; i < 4; ++i)
            if (!ReadInt(v.border[i], 0, kMaxPixel, info.border[i]))
                return (why = "a border is not a pixel count", false);
    return true;
}

// Reads the index straight into its atlas and sprite entries while it is parsed: a whole
// document tree of it cost more than the rest of the game's start. A key given twice counts
// with its last value, as in a document tree.
class IndexReader : public nlohmann::json_sax<nlohmann::json> {
public:
    enum class Part { Missing, Right, Wrong };
    // Missing, the right kind of container, or something else; Load words its error by this.
    Part atlases_part = Part::Missing, sprites_part = Part::Missing;
    bool root_is_object = false;
    std::vector<RawAtlas> atlases;
    std::map<std::string, RawSprite, std::less<>> sprites;
    std::string error;

    // A null counts as Other, not as Absent, so a pivot given as null refuses the sprite instead
    // of taking the default.
    bool null() override { return Scalar({Value::Kind::Other}, nullptr); }
    bool boolean(bool) override { return Scalar({Value::Kind::Other}, nullptr); }
    bool number_integer(number_integer_t v) override {
        return Scalar({Value::Kind::Number, static_cast<double>(v)}, nullptr);
    }
    bool number_unsigned(number_unsigned_t v) override {
        return Scalar({Value::Kind::Number, static_cast<double>(v)}, nullptr);
    }
    bool number_float(number_float_t v, const string_t&) override {
        return Scalar({Value::Kind::Number, v}, nullptr);
    }
    bool string(string_t& v) override { return Scalar({Value::Kind::Other}, &v); }
    bool binary(binary_t&) override { return Scalar({Value::Kind::Other}, nullptr); }
    bool key(string_t& k) override {
        // Remembered in the enclosing container's frame, where the value that follows looks it up.
        if (!stack_.empty()) stack_.back().key = k;
        return true;
    }
    bool start_object(std::size_t) override { return Open(true); }
    bool start_array(std::size_t) override { return Open(false); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        error = e.what();
        // False stops the parser; the message is kept for Load to log.
        return false;
    }

private:
    // Skip marks a container whose content does not matter; whatever is nested in it is skipped
    // too.
    enum class Ctx { Root, Atlases, Atlas, Sprites, Sprite, Border, Skip };
    // One open container, with the last key read inside it.
    struct Frame {
        Ctx ctx;
        std::string key;
    };
    std::vector<Frame> stack_;

    // Valid while a Sprite frame is on top. Reading x of "coin", the stack is Root (key
    // "sprites"), Sprites (key "coin"), Sprite (key "x"), so the name is in the second frame from
    // the top.
    RawSprite& CurrentSprite() { return sprites[stack_[stack_.size() - 2].key]; }

    // What a container opened here is, by where it sits; its place is noted as a value too.
    bool Open(bool object) {
        Ctx ctx = Ctx::Skip;
        if (stack_.empty()) {
            root_is_object = object;
            ctx = object ? Ctx::Root : Ctx::Skip;
        } else {
            Frame& at = stack_.back();
            switch (at.ctx) {
                case Ctx::Root:
                    if (at.key == "atlases") {
                        atlases_part = object ? Part::Wrong : Part::Right;
                        // Cleared even when the new value is of the wrong kind, so that nothing of
                        // an earlier "atlases" survives a repeated key.
                        atlases.clear();
                        if (!object) ctx = Ctx::Atlases;
                    } else if (at.key == "sprites") {
                        sprites_part = object ? Part::Right : Part::Wrong;
                        sprites.clear();
                        if (object) ctx = Ctx::Sprites;
                    }
                    break;
                case Ctx::Atlases:
                    // Each element takes a slot, even a wrong one, so that an atlas's number stays
                    // its position in the list.
                    atlases.push_back({});
                    atlases.back().object = object;
                    if (object) ctx = Ctx::Atlas;
                    break;
                case Ctx::Sprites:
                    // A repeated name starts from a blank entry, so fields of the earlier one
                    // cannot mix with the later.
                    sprites[at.key] = RawSprite{};
                    sprites[at.key].object = object;
                    if (object) ctx = Ctx::Sprite;
                    break;
                case Ctx::Sprite:
                    if (at.key == "border") {
                        // The border's own frame is not pushed yet: the top is still the Sprite
                        // frame and the name is one below it.
                        RawSprite& sprite = sprites[stack_[stack_.size() - 2].key];
                        sprite.border_is_list = !object;
                        sprite.border_count = 0;
                        for (Value& b : sprite.border) b = {};
                        if (!object) ctx = Ctx::Border;
                    } else {
                        // Notes that the field holds a container, so a list given as "x" or as a
                        // pivot is refused and not taken for absent.
                        Scalar({Value::Kind::Other}, nullptr);
                    }
                    break;
                case Ctx::Atlas:
                case Ctx::Border:
                    Scalar({Value::Kind::Other}, nullptr);
                    break;
                case Ctx::Skip:
                    break;
            }
        }
        // Pushed for skipped containers as well, because Close pops one frame for each end.
        stack_.push_back({ctx, {}});
        return true;
    }
    bool Close() {
        if (!stack_.empty()) stack_.pop_back();
        return true;
    }

    // A value (or a container, as Other) at the current place.
    bool Scalar(Value v, const std::string* text) {
        if (stack_.empty()) return true;  // a root that is no object: refused afterwards
        Frame& at = stack_.back();
        switch (at.ctx) {
            case Ctx::Root:
                if (at.key == "atlases") {
                    atlases_part = Part::Wrong;
                    atlases.clear();
                } else if (at.key == "sprites") {
                    sprites_part = Part::Wrong;
                    sprites.clear();
                }
                break;
            case Ctx::Atlases:
                // The blank entry has object false, which makes Load refuse the index.
                atlases.push_back({});
                break;
            case Ctx::Atlas: {
                RawAtlas& a = atlases.back();
                if (at.key == "file") {
                    a.has_file = true;
                    a.file_is_text = text != nullptr;
                    a.file = text ? *text : std::string();
                } else if (at.key == "scale") {
                    a.scale = v;
                }
                break;
            }
            case Ctx::Sprites:
                sprites[at.key] = RawSprite{};
                break;
            case Ctx::Sprite: {
                RawSprite& sprite = CurrentSprite();
                if (Value* field = sprite.Field(at.key)) {
                    *field = v;
                } else if (at.key == "border") {
                    // A plain value replaces an earlier list, and the border is then ignored.
                    sprite.border_is_list = false;
                    sprite.border_count = 0;
                }
                break;
            }
            case Ctx::Border: {
                // Inside the list the Border frame is on top, so the sprite's name sits three
                // frames from the top, one deeper than in CurrentSprite.
                RawSprite& sprite = sprites[stack_[stack_.size() - 3].key];
                if (sprite.border_count < 4) sprite.border[sprite.border_count] = v;
                // Counts on past four, so a list of five is seen as five and ignored, not cut down
                // to its first four.
                ++sprite.border_count;
                break;
            }
            case Ctx::Skip:
                break;
        }
        return true;
    }
};

void Load() {
    State& s = S();
    // loaded is set before the file is opened, so a missing or unreadable index is reported once
    // and not tried again until the root changes or Reset is called.
    if (s.loaded && s.root.native() == engine::Resources::Root().native()) return;
    // A new root drops the old sprites, files and texture ids together, since atlas numbers of one
    // index mean nothing in another.
    s = State{};
    s.loaded = true;
    s.root = engine::Resources::Root();
    std::filesystem::path index = s.root / "atlas" / "index.json";
    std::ifstream in(index);
    if (!in) {
        engine::LogWarning("No sprite atlas index at {}: sprites will not show", index.string());
        return;
    }
    IndexReader reader;
    // Clears both lists, so a failure halfway leaves no sprites pointing at a partial list of
    // atlases.
    const auto unreadable = [&](const std::string& why) {
        engine::LogError("Atlas index {} is unreadable ({}): sprites will not show", index.string(),
                         why);
        s.sprites.clear();
        s.files.clear();
    };
    if (!nlohmann::json::sax_parse(in, &reader))
        return unreadable(reader.error.empty() ? "not JSON" : reader.error);
    if (!reader.root_is_object) return unreadable("not a JSON object");
    if (reader.atlases_part != IndexReader::Part::Right)
        return unreadable(reader.atlases_part == IndexReader::Part::Missing
                              ? "no list of atlases"
                              : "'atlases' is not a list");
    for (const RawAtlas& a : reader.atlases) {
        // One bad atlas entry refuses the whole index, because sprites refer to atlases by
        // position.
        if (!a.object) return unreadable("an atlas entry is not an object");
        if (!a.has_file || !a.file_is_text) return unreadable("an atlas has no file name");
        AtlasFile f;
        f.path = (s.root / "atlas" / a.file).string();
        // An absent scale passes and leaves the 1 that AtlasFile starts with; the warning is for a
        // value that is no number or out of range.
        if (!ReadFloat(a.scale, 1e-6, 1e6, f.scale)) {
            engine::LogWarning("Atlas index {}: atlas '{}' has a bad scale; 1 is used",
                               index.string(), f.path);
            f.scale = 1;
        }
        s.files.push_back(f);
    }
    if (reader.sprites_part != IndexReader::Part::Right)
        return unreadable(reader.sprites_part == IndexReader::Part::Missing
                              ? "no sprites"
                              : "'sprites' is not an object");
    // Read after the atlases, since ReadSprite needs their count. A bad sprite costs just itself;
    // the others are kept.
    for (auto& [name, v] : reader.sprites) {
        SpriteInfo info;
        std::string why;
        if (!ReadSprite(v, s.files.size(), info, why)) {
            engine::LogWarning("Atlas index {}: sprite '{}' left out: {}", index.string(), name,
                               why);
            continue;
        }
        // ReadSprite has already checked that the atlas number lies within files.
        info.scale = s.files[info.atlas].scale;
        s.sprites.emplace(name, info);
    }
}

}  // namespace

// Null for an unknown name. The pointer leads into the shared map and is good until Reset or a
// change of the resource root replaces it.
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
    // Names with the same prefix stand next to each other in the sorted map, so the walk starts at
    // the first and ends at the first that differs.
    for (auto it = sprites.lower_bound(prefix);
         it != sprites.end() && it->first.starts_with(prefix); ++it) {
        std::string_view rest = std::string_view(it->first).substr(prefix.size());
        long n = 0;
        // The whole remainder must be a number: for "run_" the names "run_2" and "run_10" count,
        // while "run_2b" stops before its end and is passed over.
        auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
        if (ec != std::errc() || ptr != rest.data() + rest.size())
            continue;  // "char_1" must not take "char_10_..."
        found.emplace_back(n, it->first);
    }
    // Sorted by number first, so 2 comes before 10, which the map's text order would reverse.
    // Equal numbers, as in "01" and "1", fall back to the name.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& f : found) names.push_back(std::move(f.second));
    return names;
}

// Loads an atlas's texture on first use and keeps its id. The result is 0 for a number outside the
// list or a picture that failed to load.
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
    // The failure mark stays internal; callers see 0.
    return id == static_cast<engine::TextureId>(-1) ? 0 : id;
}

// Forgets the index as well as the texture ids, so the next lookup reads the index again.
void Atlas::Reset() {
    S() = State{};
}

// Keeps the index and drops the ids. Clearing the device matters too: a new device could have the
// old one's address, and the comparison in TextureOf would then miss the change.
void Atlas::ForgetTextures() {
    S().device = nullptr;
    S().textures.clear();
}

}  // namespace ui
