// dorvik_atlaspack: packs rasterised sprites into one atlas page and merges the
// pages' indices into the index the engine reads (docs/assets.md).
//
//   dorvik_atlaspack pack --name NAME --png OUT.png --json FRAGMENT.json
//                         [--meta META.txt] [--scale S] [--max 2048] [--pad 2] SPRITE.png...
//   dorvik_atlaspack merge --out index.json FRAGMENT.json...
//
// Every sprite gets `pad` pixels of its own edge colour around it (extrusion), and
// its fully transparent pixels take the colour of their nearest visible neighbour,
// so linear filtering neither bleeds into neighbours nor darkens soft edges.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// The defaults serve sprites with no meta line. Border runs left, top, right, bottom, in source
// pixels until RunPack multiplies it by the scale; the pivot is never scaled.
struct Meta {
    double pivot_x = 0.5, pivot_y = 0.5;
    std::array<int, 4> border{0, 0, 0, 0};
};

// Filled in stages: LoadSprite sets name, size and pixels, RunPack attaches the meta, Pack writes
// x and y. The placement means nothing until a Pack call has succeeded.
struct Sprite {
    std::string name;
    int w = 0, h = 0;
    std::vector<uint32_t> rgba;  // w*h, bytes R,G,B,A in memory order
    int x = 0, y = 0;            // placement of the sprite itself (inside its padded cell)
    Meta meta;
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "dorvik_atlaspack: %s\n", message.c_str());
    std::exit(1);
}

// META lines: `NAME border L T R B` or `NAME pivot X Y`; '#' starts a comment.
std::map<std::string, Meta> ReadMeta(const fs::path& path) {
    std::map<std::string, Meta> metas;
    std::ifstream in(path);
    if (!in) Fail("cannot read meta file " + path.string());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string name, key;
        if (!(words >> name)) continue;
        words >> key;
        // Finds or creates the entry, so a border line and a pivot line for one sprite add up in
        // the same Meta.
        Meta& meta = metas[name];
        bool ok = false;
        if (key == "border") {
            ok = static_cast<bool>(words >> meta.border[0] >> meta.border[1] >> meta.border[2] >>
                                   meta.border[3]);
        } else if (key == "pivot") {
            ok = static_cast<bool>(words >> meta.pivot_x >> meta.pivot_y);
        }
        if (!ok)
            Fail(path.string() + ":" + std::to_string(number) +
                 ": expected `NAME border L T R B` or `NAME pivot X Y`");
    }
    return metas;
}

Sprite LoadSprite(const fs::path& path) {
    SDL_Surface* loaded = IMG_Load(path.string().c_str());
    if (!loaded) Fail("cannot load " + path.string() + ": " + IMG_GetError());
    // One layout for all inputs, whatever the file held: Alpha and BleedColour rely on alpha being
    // the top byte and red the lowest.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    if (!surface) Fail("cannot convert " + path.string() + ": " + SDL_GetError());
    Sprite sprite;
    sprite.name = path.stem().string();
    sprite.w = surface->w;
    sprite.h = surface->h;
    sprite.rgba.resize(static_cast<size_t>(sprite.w) * sprite.h);
    for (int row = 0; row < sprite.h; ++row) {
        // Surface rows can be longer than w * 4 bytes (pitch), while rgba is packed tight, so the
        // copy goes row by row.
        const auto* src = static_cast<const uint8_t*>(surface->pixels) + row * surface->pitch;
        std::memcpy(&sprite.rgba[static_cast<size_t>(row) * sprite.w], src,
                    static_cast<size_t>(sprite.w) * 4);
    }
    SDL_FreeSurface(surface);
    return sprite;
}

uint8_t Alpha(uint32_t p) {
    return static_cast<uint8_t>(p >> 24);
}  // ABGR8888 read as a little-endian word

// Gives fully transparent pixels the average colour of visible neighbours (alpha stays 0),
// a few rings deep, so filtering towards the outside keeps the edge's hue.
void BleedColour(Sprite& s, int rings) {
    // Marks pixels whose colour may be spread: visible ones at first, then those filled by earlier
    // rings. Alpha cannot tell this later, because filled pixels keep alpha 0.
    std::vector<uint8_t> known(s.rgba.size());
    for (size_t i = 0; i < s.rgba.size(); ++i) known[i] = Alpha(s.rgba[i]) > 0;
    for (int ring = 0; ring < rings; ++ring) {
        // Each ring reads the state from before it and writes to copies. Filled in place, a colour
        // would run on along the scan direction within one pass instead of growing by one pixel.
        std::vector<uint8_t> next = known;
        std::vector<uint32_t> out = s.rgba;
        for (int y = 0; y < s.h; ++y) {
            for (int x = 0; x < s.w; ++x) {
                size_t i = static_cast<size_t>(y) * s.w + x;
                if (known[i]) continue;
                int r = 0, g = 0, b = 0, n = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= s.w || ny >= s.h) continue;
                        size_t j = static_cast<size_t>(ny) * s.w + nx;
                        if (!known[j]) continue;
                        uint32_t p = s.rgba[j];
                        r += p & 0xff;
                        g += (p >> 8) & 0xff;
                        b += (p >> 16) & 0xff;
                        ++n;
                    }
                }
                if (n == 0) continue;
                // Integer average per channel: reds of 200 and 101 give 301 / 2 = 150. The top
                // byte stays 0, so the pixel remains transparent.
                out[i] = static_cast<uint32_t>(r / n) | (static_cast<uint32_t>(g / n) << 8) |
                         (static_cast<uint32_t>(b / n) << 16);
                next[i] = 1;
            }
        }
        s.rgba.swap(out);
        known.swap(next);
    }
}

// Shelf packing of the padded cells, tallest first, in the smallest page that holds them all.
std::optional<std::pair<int, int>> Pack(std::vector<Sprite*>& sprites, int page_w, int page_h,
                                        int pad) {
    // The cursor x, y is the top left corner of the next cell; shelf is the tallest cell in the
    // current row and becomes the step down to the next one.
    int x = 0, y = 0, shelf = 0;
    for (Sprite* s : sprites) {
        int cw = s->w + 2 * pad, ch = s->h + 2 * pad;
        if (cw > page_w) return std::nullopt;
        // With a page width of 64 and pad 2, two 30 x 20 sprites need cells of 34 x 24: 34 + 34 =
        // 68 exceeds 64, so the second starts a new shelf at y = 24.
        if (x + cw > page_w) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        if (y + ch > page_h) return std::nullopt;
        s->x = x + pad;
        s->y = y + pad;
        x += cw;
        shelf = std::max(shelf, ch);
    }
    return std::make_pair(page_w, page_h);
}

// Makes the padding by clamping source coordinates: for w = 30 and pad 2, x runs from -2 to 31,
// where -2 and -1 read column 0, and 30 and 31 read column 29. It checks no page bounds, so Pack
// must have placed the sprite first.
void Blit(const Sprite& s, std::vector<uint32_t>& page, int page_w, int pad) {
    for (int y = -pad; y < s.h + pad; ++y) {
        for (int x = -pad; x < s.w + pad; ++x) {
            int sx = std::clamp(x, 0, s.w - 1), sy = std::clamp(y, 0, s.h - 1);
            page[static_cast<size_t>(s.y + y) * page_w + (s.x + x)] =
                s.rgba[static_cast<size_t>(sy) * s.w + sx];
        }
    }
}

std::string Arg(std::vector<std::string>& args, size_t& i) {
    if (i + 1 >= args.size()) Fail("missing value after " + args[i]);
    return args[++i];
}

// Loads and bleeds the sprites, places them in the first page size that fits, then writes the PNG
// and a JSON fragment of the kind RunMerge reads. No pixels are resized: the scale only adjusts
// borders and is recorded in the fragment.
int RunPack(std::vector<std::string> args) {
    std::string name;
    fs::path png_out, json_out, meta_path;
    double scale = 1.0;
    int max_size = 2048, pad = 2;
    std::vector<fs::path> inputs;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--name")
            name = Arg(args, i);
        else if (a == "--png")
            png_out = Arg(args, i);
        else if (a == "--json")
            json_out = Arg(args, i);
        else if (a == "--meta")
            meta_path = Arg(args, i);
        else if (a == "--scale")
            scale = std::stod(Arg(args, i));
        else if (a == "--max")
            max_size = std::stoi(Arg(args, i));
        else if (a == "--pad")
            pad = std::stoi(Arg(args, i));
        else if (a.starts_with("--"))
            Fail("unknown option " + a);
        else
            inputs.emplace_back(a);
    }
    if (name.empty() || png_out.empty() || json_out.empty() || inputs.empty())
        Fail("pack needs --name, --png, --json and at least one sprite");
    std::map<std::string, Meta> metas;
    if (!meta_path.empty()) metas = ReadMeta(meta_path);

    std::vector<Sprite> sprites;
    sprites.reserve(inputs.size());
    for (const fs::path& p : inputs) {
        sprites.push_back(LoadSprite(p));
        Sprite& s = sprites.back();
        if (auto it = metas.find(s.name); it != metas.end()) {
            s.meta = it->second;
            for (int& b : s.meta.border) b = static_cast<int>(std::lround(b * scale));
        }
        // Has to come before Blit, which copies edge pixels into the padding; a transparent edge
        // then brings its bled colour along.
        BleedColour(s, pad + 2);
    }
    std::vector<Sprite*> order;
    // Pointers are taken only once sprites is full, because growing the vector could move its
    // elements.
    for (Sprite& s : sprites) order.push_back(&s);
    // Width and name break ties, so sprites with different names get the same order, and the same
    // placement, however the command line lists them.
    std::sort(order.begin(), order.end(), [](const Sprite* a, const Sprite* b) {
        if (a->h != b->h) return a->h > b->h;
        if (a->w != b->w) return a->w > b->w;
        return a->name < b->name;
    });
    for (size_t i = 1; i < order.size(); ++i)
        if (order[i]->name == order[i - 1]->name) Fail("two sprites named " + order[i]->name);

    // Try page sizes from small to large; keep the first (smallest area) that fits.
    std::optional<std::pair<int, int>> page;
    std::vector<std::pair<int, int>> sizes;
    // Powers of two from 64 up: the default limit of 2048 gives 6 x 6 = 36 candidates, a limit of
    // 1000 stops at 512, and one below 64 leaves none, which ends in the failure below.
    for (int w = 64; w <= max_size; w *= 2)
        for (int h = 64; h <= max_size; h *= 2) sizes.emplace_back(w, h);
    // By area, then the squarer one: of the sizes with 16384 pixels, 128 x 128 comes before 64 x
    // 256 and 256 x 64, which tie and keep the order they were added in.
    std::stable_sort(sizes.begin(), sizes.end(), [](auto a, auto b) {
        long aa = static_cast<long>(a.first) * a.second, bb = static_cast<long>(b.first) * b.second;
        if (aa != bb) return aa < bb;
        return std::abs(a.first - a.second) < std::abs(b.first - b.second);
    });
    for (auto [w, h] : sizes) {
        // Each try overwrites placements from the one before, so the loop has to stop at the first
        // fit for x and y to match the page.
        if ((page = Pack(order, w, h, pad))) break;
    }
    if (!page)
        Fail("atlas '" + name + "' does not fit in " + std::to_string(max_size) + "x" +
             std::to_string(max_size) + ": move some sprites to another atlas folder");
    auto [page_w, page_h] = *page;
    std::vector<uint32_t> pixels(static_cast<size_t>(page_w) * page_h, 0);
    for (const Sprite* s : order) Blit(*s, pixels, page_w, pad);

    // The surface borrows the pixel buffer instead of copying it, so pixels has to outlive it.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), page_w, page_h, 32,
                                                              page_w * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) Fail(std::string("cannot make the page surface: ") + SDL_GetError());
    fs::create_directories(png_out.parent_path());
    if (IMG_SavePNG(surface, png_out.string().c_str()) != 0)
        Fail("cannot write " + png_out.string() + ": " + IMG_GetError());
    SDL_FreeSurface(surface);

    ordered_json fragment;
    fragment["file"] = png_out.filename().string();
    fragment["width"] = page_w;
    fragment["height"] = page_h;
    fragment["scale"] = scale;
    ordered_json list = ordered_json::object();
    std::vector<const Sprite*> by_name;
    for (const Sprite& s : sprites) by_name.push_back(&s);
    // Sorted by name apart from the packing order, so a sprite that changes size keeps its place
    // in the fragment.
    std::sort(by_name.begin(), by_name.end(), [](auto a, auto b) { return a->name < b->name; });
    for (const Sprite* s : by_name) {
        list[s->name] = {{"x", s->x},
                         {"y", s->y},
                         {"w", s->w},
                         {"h", s->h},
                         {"pivot_x", s->meta.pivot_x},
                         {"pivot_y", s->meta.pivot_y},
                         {"border", s->meta.border}};
    }
    fragment["sprites"] = std::move(list);
    fs::create_directories(json_out.parent_path());
    std::ofstream(json_out) << fragment.dump(1) << '\n';
    return 0;
}

int RunMerge(std::vector<std::string> args) {
    fs::path out;
    std::vector<fs::path> fragments;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--out")
            out = Arg(args, i);
        else
            fragments.emplace_back(args[i]);
    }
    if (out.empty() || fragments.empty()) Fail("merge needs --out and at least one fragment");
    ordered_json index;
    index["atlases"] = ordered_json::array();
    index["sprites"] = ordered_json::object();
    for (const fs::path& f : fragments) {
        std::ifstream in(f);
        if (!in) Fail("cannot read " + f.string());
        ordered_json fragment = ordered_json::parse(in);
        // Read before the push, so the first fragment is 0. Sprites refer to their page by this
        // number, which follows the order of the fragments on the command line.
        int atlas = static_cast<int>(index["atlases"].size());
        index["atlases"].push_back({{"file", fragment["file"]},
                                    {"width", fragment["width"]},
                                    {"height", fragment["height"]},
                                    {"scale", fragment["scale"]}});
        for (auto& [name, sprite] : fragment["sprites"].items()) {
            // Names share one table across all pages, so a clash stops the merge instead of
            // letting the later sprite win.
            if (index["sprites"].contains(name)) Fail("sprite " + name + " is in two atlases");
            ordered_json entry = {{"atlas", atlas}};
            for (auto& [key, value] : sprite.items()) entry[key] = value;
            index["sprites"][name] = std::move(entry);
        }
    }
    // One atlas or sprite per line: small, and still readable and diffable.
    std::string text = "{\n \"atlases\": [\n";
    for (size_t i = 0; i < index["atlases"].size(); ++i)
        text +=
            "  " + index["atlases"][i].dump() + (i + 1 < index["atlases"].size() ? ",\n" : "\n");
    text += " ],\n \"sprites\": {\n";
    // Counts down to find the last entry: with three sprites --left gives 2, 1, 0, and 0 drops the
    // comma.
    size_t left = index["sprites"].size();
    for (auto& [name, sprite] : index["sprites"].items())
        text += "  " + ordered_json(name).dump() + ": " + sprite.dump() + (--left ? ",\n" : "\n");
    text += " }\n}\n";
    fs::create_directories(out.parent_path());
    // Opened only after every fragment has merged, so a failure above leaves an existing index as
    // it was.
    std::ofstream file(out);
    file << text;
    if (!file) Fail("cannot write " + out.string());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || (args[0] != "pack" && args[0] != "merge")) {
        std::fprintf(stderr, "usage: dorvik_atlaspack pack|merge ... (see docs/assets.md)\n");
        return 2;
    }
    std::string mode = args[0];
    // The mode word has to go, or either command would take it for an input path.
    args.erase(args.begin());
    return mode == "pack" ? RunPack(std::move(args)) : RunMerge(std::move(args));
}
