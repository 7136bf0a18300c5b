// High contrast against every backdrop a scene can show: the walls, coins and the flyer's
// halo of the high-contrast look, as the built atlases draw them, reach a contrast ratio of
// at least 3:1 (relative luminance) against each backdrop colour.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/math.h"
#include "flight/game_bg.h"
#include "scenes/kit.h"

namespace {

double Linear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(double r, double g, double b) {  // channels 0..1, sRGB
    return 0.2126 * Linear(r) + 0.7152 * Linear(g) + 0.0722 * Linear(b);
}
double Ratio(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

struct Backdrop {
    std::string name;
    double r, g, b;
};
std::vector<Backdrop> Backdrops() {
    std::vector<Backdrop> out;
    for (uint32_t c : GameBG::kColors)  // the game's three, the lobby's first
        out.push_back(
            {"field", (c >> 24 & 0xff) / 255.0, (c >> 16 & 0xff) / 255.0, (c >> 8 & 0xff) / 255.0});
    const engine::Color space = scenes::palette::kSpace;  // behind the fields
    out.push_back({"space", space.r, space.g, space.b});
    return out;
}

// The luminance the player sees of a sprite's solid part (alpha of at least half), tinted,
// laid over the backdrop: the mean of its pixels' luminance.
class AtlasPixels {
public:
    AtlasPixels() {
        const std::string dir = std::string(DORVIK_TEST_ASSETS) + "/atlas/";
        std::ifstream in(dir + "index.json");
        index_ = nlohmann::json::parse(in);
        for (const auto& a : index_["atlases"]) {
            SDL_Surface* raw = IMG_Load((dir + a["file"].get<std::string>()).c_str());
            pages_.push_back(raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0)
                                 : nullptr);
            if (raw) SDL_FreeSurface(raw);
        }
    }
    ~AtlasPixels() {
        for (SDL_Surface* s : pages_)
            if (s) SDL_FreeSurface(s);
    }
    double SeenLuminance(const std::string& sprite, engine::Color tint, const Backdrop& under) {
        const auto& s = index_["sprites"].at(sprite);
        SDL_Surface* page = pages_.at(s["atlas"].get<size_t>());
        if (!page) return -1;
        const int x0 = s["x"], y0 = s["y"], w = s["w"], h = s["h"];
        const auto* px = static_cast<const uint8_t*>(page->pixels);
        double sum = 0;
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = px + (y0 + y) * page->pitch + (x0 + x) * 4;
                const double a = p[3] / 255.0 * tint.a;
                if (a < 0.5) continue;
                auto over = [a](double c, double t, double bg) { return a * c * t + (1 - a) * bg; };
                sum += Luminance(over(p[0] / 255.0, tint.r, under.r),
                                 over(p[1] / 255.0, tint.g, under.g),
                                 over(p[2] / 255.0, tint.b, under.b));
                ++n;
            }
        return n ? sum / n : -1;
    }

private:
    nlohmann::json index_;
    std::vector<SDL_Surface*> pages_;
};

}  // namespace

TEST(HighContrast, CourseArtStandsOutFromEveryBackdrop) {
    AtlasPixels atlas;
    const struct {
        const char* sprite;
        engine::Color tint;
    } art[] = {{"wall_top_hc", engine::Color::White()},
               {"wall_bot_hc", engine::Color::White()},
               {"coin", engine::Color::White()},
               {"particle_soft", scenes::palette::kHalo}};
    for (const Backdrop& bg : Backdrops())
        for (const auto& a : art) {
            SCOPED_TRACE(std::string(a.sprite) + " on " + bg.name);
            const double seen = atlas.SeenLuminance(a.sprite, a.tint, bg);
            ASSERT_GE(seen, 0) << "not in the atlas, or nothing solid";
            EXPECT_GE(Ratio(seen, Luminance(bg.r, bg.g, bg.b)), 3.0);
        }
}
