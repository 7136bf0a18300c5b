/*
 * Measures text and draws it into textures with SDL_ttf, using a font found through fontconfig or
 * named by the caller. Nothing is opened until a font is first needed: Start then picks the first
 * candidate that really draws, and its answer is kept. Width, LineHeight and Render get their font
 * from Font, which opens the chosen file per size and weight and keeps it in fonts_. Render
 * measures the lines, draws the runs in white and blends their coverage in colour into one image
 * with Composite. When no font works, widths and heights are estimated and Render returns an empty
 * result.
 */
#include "platform/sdl/sdl_text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/log.h"

namespace platform {
namespace {

struct FontFiles {
    std::string regular, bold;
    bool hangul = false;  // chosen for its Hangul
};

// Characters every font we pick must have: Latin with Spanish and French letters, and Hangul.
constexpr FcChar32 kNeeded[] = {
    'A', 'z', 0xF1 /* ñ */, 0xA1 /* ¡ */, 0xE9 /* é */, 0xC548 /* 안 */, 0xD558 /* 하 */};

// Returns a path, or an empty string when the best match will not do. fontconfig answers with its
// nearest font even when the family is not installed, so the match is checked for the family name,
// if one was given, and for the characters in kNeeded.
std::string FindFontFile(const char* family, bool bold, bool need_hangul) {
    FcPattern* pat = FcPatternCreate();
    if (family) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    std::string path;
    if (match) {
        FcChar8* file = nullptr;
        FcChar8* got_family = nullptr;
        FcCharSet* cs = nullptr;
        bool family_ok =
            !family || (FcPatternGetString(match, FC_FAMILY, 0, &got_family) == FcResultMatch &&
                        std::string(reinterpret_cast<char*>(got_family)) == family);
        bool covers = FcPatternGetCharSet(match, FC_CHARSET, 0, &cs) == FcResultMatch;
        if (covers)
            for (FcChar32 c : kNeeded) {
                // Hangul starts at U+1100, so a font wanted for Latin is not turned down for
                // lacking it.
                if (!need_hangul && c >= 0x1100) continue;
                if (!FcCharSetHasChar(cs, c)) covers = false;
            }
        // file points into match, so the path is copied before match is destroyed.
        if (family_ok && covers && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return path;
}

// Every installed font that would do, best first: the Hangul families, then Latin ones. A
// file can be damaged although fontconfig lists it, so the engine tries them in turn.
std::vector<FontFiles> FindFonts() {
    std::vector<FontFiles> found;
    if (!FcInit()) return found;
    // A family without a usable regular face is passed over, and a missing bold falls back to
    // regular. The lookup with no family may land on a file already listed; the loop over found
    // then drops it and keeps the earlier entry.
    auto add = [&](const char* family, bool hangul) {
        FontFiles f;
        f.regular = FindFontFile(family, false, hangul);
        if (f.regular.empty()) return;
        f.bold = FindFontFile(family, true, hangul);
        if (f.bold.empty()) f.bold = f.regular;
        f.hangul = hangul;
        for (const FontFiles& g : found)
            if (g.regular == f.regular) return;
        found.push_back(f);
    };
    for (const char* family : {"NanumGothic", "NanumBarunGothic", "Noto Sans CJK KR", "UnDotum"})
        add(family, true);
    for (const char* family : {"DejaVu Sans", static_cast<const char*>(nullptr)})
        add(family, false);
    FcFini();  // only the file names are needed from here on
    return found;
}

// Whether the font really draws: a damaged file may open and measure but draw nothing.
bool DrawsVisibly(TTF_Font* font, const char* utf8) {
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, utf8, SDL_Color{255, 255, 255, 255});
    if (!s) return false;
    bool seen = false;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    const SDL_PixelFormat* fmt = s->format;
    for (int y = 0; y < s->h && !seen; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                            y * s->pitch);
        // Blended text is a 32-bit surface whose alpha is the coverage, so one pixel with some
        // alpha is enough and ends both loops.
        for (int x = 0; x < s->w && !seen; ++x) seen = (row[x] & fmt->Amask) != 0;
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return seen;
}

// Empty when the file opens and draws Latin (and Hangul when it is chosen for it); else why.
std::string FontProblem(const std::string& file, bool hangul) {
    TTF_Font* font = TTF_OpenFont(file.c_str(), 32);
    if (!font) return fmt::format("it does not open: {}", TTF_GetError());
    std::string problem;
    if (!DrawsVisibly(font, "Ag"))
        problem = "it draws no Latin letters";
    else if (hangul && !DrawsVisibly(font, "\xEA\xB0\x80"))  // 가
        problem = "it draws no Hangul";
    TTF_CloseFont(font);
    return problem;
}

// Holds one chosen pair of files in files_ and the fonts opened from it. A pointer from Font is
// good only until a later call to Font, which may close it to make room, so the methods ask again
// rather than keep it.
class SdlTextEngine : public ui::TextEngine {
public:
    SdlTextEngine() = default;
    explicit SdlTextEngine(std::vector<FontFiles> candidates)
        : candidates_(std::move(candidates)), given_(true) {}
    ~SdlTextEngine() override {
        // Fonts have to be closed before TTF_Quit.
        for (auto& [key, font] : fonts_) TTF_CloseFont(font);
        if (ttf_started_) TTF_Quit();
    }

    bool Available() override { return Start(); }

    float Width(std::string_view utf8, int px, bool bold) override {
        if (utf8.empty()) return 0;
        TTF_Font* font = Font(px, bold);
        if (!font) return EstimateWidth(utf8, px);
        // SDL_ttf wants a terminated string, which a string_view does not promise; reusing buffer_
        // saves allocations.
        buffer_.assign(utf8);
        int w = 0, h = 0;
        if (TTF_SizeUTF8(font, buffer_.c_str(), &w, &h) != 0) return EstimateWidth(utf8, px);
        return static_cast<float>(w);
    }

    float LineHeight(int px, bool bold) override {
        TTF_Font* font = Font(px, bold);
        return font ? static_cast<float>(TTF_FontLineSkip(font)) : px * 1.2f;
    }

    ui::TextImage Render(engine::RenderDevice& device, const ui::TextRequest& req) override;

private:
    bool Start() {
        if (tried_) return !files_.regular.empty() && ttf_started_;
        tried_ = true;
        if (TTF_Init() != 0) {
            engine::LogError("SDL_ttf did not start: {}; text will not show", TTF_GetError());
            return false;
        }
        ttf_started_ = true;
        if (!given_) candidates_ = FindFonts();
        for (const FontFiles& f : candidates_) {
            std::string problem = FontProblem(f.regular, f.hangul);
            // One damaged face rules out the pair. When both names are the same file, it is tested
            // once.
            if (problem.empty() && f.bold != f.regular) {
                problem = FontProblem(f.bold, f.hangul);
                if (!problem.empty()) problem = "its bold face " + f.bold + ": " + problem;
            }
            if (!problem.empty()) {
                engine::LogError("Font {} is damaged ({}); trying the next font", f.regular,
                                 problem);
                continue;
            }
            files_ = f;
            break;
        }
        if (files_.regular.empty()) {
            engine::LogError(
                "No usable font found{}: text will not show. Install fonts-nanum or "
                "fonts-dejavu-core.",
                given_ ? "" : " through fontconfig");
            return false;
        }
        if (!files_.hangul && !given_)
            engine::LogWarning(
                "No usable font with Hangul found; Korean text will not show. Install "
                "fonts-nanum.");
        engine::LogInfo("Text font: {} (bold: {})", files_.regular, files_.bold);
        return true;
    }

    static float EstimateWidth(std::string_view utf8, int px) {
        int glyphs = 0;
        // Bytes of the form 10xxxxxx continue a character, so counting the others counts
        // characters: 안녕 is 6 bytes but 2 characters, and at 20 px comes to 22.
        for (unsigned char c : utf8)
            if ((c & 0xC0) != 0x80) ++glyphs;
        return glyphs * px * 0.55f;
    }

    TTF_Font* Font(int px, bool bold) {
        if (!Start()) return nullptr;
        px = std::clamp(px, 1, 512);
        // Size and weight share one number: 20 px is 40, and 41 in bold.
        int key = px * 2 + (bold ? 1 : 0);
        if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
        // Resizing the window asks for new sizes; keep the number of open fonts bounded.
        if (fonts_.size() >= 32) {
            // begin() is the lowest key, so the smallest size goes, not the oldest. Its pointer
            // must not be used from here on.
            TTF_CloseFont(fonts_.begin()->second);
            fonts_.erase(fonts_.begin());
        }
        TTF_Font* font = TTF_OpenFont((bold ? files_.bold : files_.regular).c_str(), px);
        if (!font) {
            engine::LogError("Could not open font {} at {} px: {}", files_.regular, px,
                             TTF_GetError());
            return nullptr;
        }
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
        fonts_[key] = font;
        return font;
    }

    std::vector<FontFiles> candidates_;
    bool given_ = false;  // candidates named by the caller, not found through fontconfig
    FontFiles files_;
    bool tried_ = false;
    bool ttf_started_ = false;
    std::map<int, TTF_Font*> fonts_;
    std::string buffer_;
};

// Straight-alpha "over" of a coverage mask in one colour onto an RGBA image.
void Composite(std::vector<uint8_t>& img, int iw, int ih, SDL_Surface* glyphs, int ox, int oy,
               engine::Color c) {
    // glyphs supplies only its alpha; the colour comes from c. Pixels that fall outside img are
    // skipped, so ox and oy may be negative.
    if (SDL_MUSTLOCK(glyphs)) SDL_LockSurface(glyphs);
    const SDL_PixelFormat* fmt = glyphs->format;
    for (int y = 0; y < glyphs->h; ++y) {
        int ty = oy + y;
        if (ty < 0 || ty >= ih) continue;
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(glyphs->pixels) + y * glyphs->pitch);
        for (int x = 0; x < glyphs->w; ++x) {
            int tx = ox + x;
            if (tx < 0 || tx >= iw) continue;
            float cover = ((row[x] & fmt->Amask) >> fmt->Ashift) / 255.0f;
            float sa = cover * c.a;
            // Skipping empty pixels also keeps oa above zero for the division in mix.
            if (sa <= 0) continue;
            uint8_t* d = &img[(static_cast<size_t>(ty) * iw + tx) * 4];
            float da = d[3] / 255.0f;
            // Opaque white with cover 0.5: over an empty pixel oa is 0.5, so the colour stays 255
            // and alpha becomes 128; over opaque black oa is 1 and the colour becomes 128.
            float oa = sa + da * (1 - sa);
            auto mix = [&](float s, uint8_t dv) {
                float v = (s * sa + dv / 255.0f * da * (1 - sa)) / oa;
                return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
            };
            d[0] = mix(c.r, d[0]);
            d[1] = mix(c.g, d[1]);
            d[2] = mix(c.b, d[2]);
            d[3] = static_cast<uint8_t>(std::clamp(oa, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
    if (SDL_MUSTLOCK(glyphs)) SDL_UnlockSurface(glyphs);
}

// Without a font or lines the default TextImage comes back. The runs are gone through twice: once
// for the widths, since alignment and image size need the widest line, and once to draw them.
ui::TextImage SdlTextEngine::Render(engine::RenderDevice& device, const ui::TextRequest& req) {
    ui::TextImage out;
    TTF_Font* font = Font(req.pixel_size, req.bold);
    if (!font || !req.lines) return out;
    struct Piece {
        SDL_Surface* surface;
        int x, y;
        engine::Color color;
    };
    std::vector<Piece> pieces;
    // Room on every side for the shadow or outline, which reaches effect_px past the glyphs.
    const int pad = req.effect ? req.effect_px : 0;
    const int skip = TTF_FontLineSkip(font);
    const SDL_Color white{255, 255, 255, 255};
    std::vector<int> line_w;
    int max_w = 0;
    for (const ui::TextLine& line : *req.lines) {
        int w = 0;
        for (const ui::TextRun& run : line.runs) {
            if (run.text.empty()) continue;
            int rw = 0, rh = 0;
            TTF_SizeUTF8(font, run.text.c_str(), &rw, &rh);
            w += rw;
        }
        line_w.push_back(w);
        max_w = std::max(max_w, w);
    }
    const int n = static_cast<int>(req.lines->size());
    // The gap lies between lines, not after the last: 3 lines of 24 with a gap of 4 make 80.
    const int text_h = n * skip + std::max(0, n - 1) * req.line_gap_px;
    // Beyond what any device takes as a texture: the rest is cut off rather than failing.
    constexpr int kMaxSide = 4096;
    out.width = std::clamp(max_w + 2 * pad, 1, kMaxSide);
    out.height = std::clamp(text_h + 2 * pad, 1, kMaxSide);
    out.pad = pad;
    for (int i = 0; i < n; ++i) {
        const ui::TextLine& line = (*req.lines)[i];
        int x = pad;
        // With a widest line of 100 and this one 60, centring adds 20 and right alignment adds 40.
        if (req.alignment == 1) x += (max_w - line_w[i]) / 2;
        if (req.alignment == 2) x += max_w - line_w[i];
        int y = pad + i * (skip + req.line_gap_px);
        if (y >= out.height) break;
        for (const ui::TextRun& run : line.runs) {
            if (run.text.empty()) continue;
            SDL_Surface* s = TTF_RenderUTF8_Blended(font, run.text.c_str(), white);
            if (!s) continue;
            pieces.push_back({s, x, y, run.color});
            x += s->w;
        }
    }
    std::vector<uint8_t> img(static_cast<size_t>(out.width) * out.height * 4, 0);
    const int e = req.effect_px;
    // Effects for every piece go down before the text itself, so one run's shadow or outline does
    // not cover the letters of its neighbour.
    if (req.effect == 1) {
        for (auto& p : pieces)
            Composite(img, out.width, out.height, p.surface, p.x + e, p.y + e, req.effect_color);
    } else if (req.effect == 2) {
        static constexpr int kDirs[8][2] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                            {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (auto& p : pieces)
            for (auto& d : kDirs)
                Composite(img, out.width, out.height, p.surface, p.x + d[0] * e, p.y + d[1] * e,
                          req.effect_color);
    }
    for (auto& p : pieces) {
        Composite(img, out.width, out.height, p.surface, p.x, p.y, p.color);
        SDL_FreeSurface(p.surface);
    }
    // The size is set even when no texture could be made; SdlRenderDevice answers 0 then.
    out.texture = device.CreateTexture(img.data(), out.width, out.height);
    return out;
}

}  // namespace

std::unique_ptr<ui::TextEngine> MakeSdlTextEngine() {
    return std::make_unique<SdlTextEngine>();
}

std::unique_ptr<ui::TextEngine> MakeSdlTextEngine(const std::vector<std::string>& font_files) {
    std::vector<FontFiles> candidates;
    // One file serves as both faces, and false means it is not tested for Hangul. The order given
    // is the order tried.
    for (const std::string& file : font_files) candidates.push_back({file, file, false});
    return std::make_unique<SdlTextEngine>(std::move(candidates));
}

}  // namespace platform
