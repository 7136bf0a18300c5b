/*
 * Turns marked-up text into wrapped, coloured lines, fits them to the widget's box and draws them
 * as one image. ParseMarkup makes lines of coloured runs, ToParagraphs joins each line into plain
 * text with colour offsets, and Wrap measures that text and cuts it back into runs through Slice.
 * Layout runs this chain, repeating it at smaller sizes where the overflow mode shrinks, and keeps
 * the result until the text or a parameter changes. Draw and the size getters call Layout first;
 * Draw then builds an image key from the result, gets the image from TextCache and places it.
 */
#include "ui/label.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/object.h"
#include "ui/draw_context.h"

namespace ui {
namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Six digits leave alpha at 255. The colour is written only once all digits have parsed, so a
// rejected tag leaves out untouched. "FF8000" gives 255, 128, 0, 255.
bool ParseHexColor(std::string_view s, engine::Color& out) {
    if (s.size() != 6 && s.size() != 8) return false;
    uint8_t v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = Hex(s[i]), lo = Hex(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        v[i / 2] = static_cast<uint8_t>(hi * 16 + lo);
    }
    out = engine::Color::RGBA(v[0], v[1], v[2], v[3]);
    return true;
}

// Style tags we accept and ignore: the font has no per-run styles.
bool IsIgnoredTag(std::string_view t) {
    static constexpr std::string_view kTags[] = {"b", "/b", "i",   "/i",   "u",   "/u",
                                                 "s", "/s", "sub", "/sub", "sup", "/sup"};
    return std::find(std::begin(kTags), std::end(kTags), t) != std::end(kTags);
}

bool IsUtf8Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// One line's text joined across its runs, so it can be measured over colour changes. Offsets are
// in bytes and never decrease; each colour holds up to the next offset, or to the end of plain.
struct Paragraph {
    std::string plain;
    std::vector<std::pair<size_t, engine::Color>> colors;  // run starts
};

std::vector<Paragraph> ToParagraphs(const std::vector<TextLine>& lines) {
    std::vector<Paragraph> out;
    for (const TextLine& l : lines) {
        Paragraph p;
        for (const TextRun& r : l.runs) {
            p.colors.emplace_back(p.plain.size(), r.color);
            p.plain += r.text;
        }
        out.push_back(std::move(p));
    }
    return out;
}

// Takes bytes a up to but not including b and restores the runs. With colours starting at 0 and 5,
// the slice 3 to 8 gives bytes 3-4 in the first colour and 5-7 in the second. An empty range gives
// a line without runs.
TextLine Slice(const Paragraph& p, size_t a, size_t b) {
    TextLine line;
    // From the run that holds a: a long paragraph with many colours stays linear.
    auto first = std::upper_bound(p.colors.begin(), p.colors.end(), a,
                                  [](size_t pos, const auto& run) { return pos < run.first; });
    size_t i = first == p.colors.begin() ? 0 : static_cast<size_t>(first - p.colors.begin()) - 1;
    for (; i < p.colors.size() && p.colors[i].first < b; ++i) {
        size_t s = std::max(a, p.colors[i].first);
        size_t e = std::min(b, i + 1 < p.colors.size() ? p.colors[i + 1].first : p.plain.size());
        if (s < e) line.runs.push_back({p.plain.substr(s, e - s), p.colors[i].second});
    }
    return line;
}

size_t NextChar(const std::string& s, size_t i) {
    ++i;
    while (i < s.size() && IsUtf8Continuation(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// The first character boundary at or after i.
size_t Boundary(const std::string& s, size_t i) {
    while (i < s.size() && IsUtf8Continuation(static_cast<unsigned char>(s[i]))) ++i;
    return std::min(i, s.size());
}

// Greedy word wrap of one paragraph at max_width (<= 0: no wrapping). A text only gets wider
// as it grows, so each line's end is found by doubling and halving from its start: a few
// measurements of about a line each, however long the paragraph.
void Wrap(const Paragraph& p, float size, bool bold, float max_width, std::vector<TextLine>& out,
          std::vector<float>& widths) {
    TextEngine& te = TextEngine::Get();
    // The engine measures at whole pixel sizes, so a fractional size is measured at the nearest
    // one and scaled: 10.4 uses the width at 10 times 1.04.
    int px = std::max(1, static_cast<int>(std::lround(size)));
    auto width_of = [&](size_t a, size_t b) {
        return te.Width(std::string_view(p.plain).substr(a, b - a), px, bold) * size / px;
    };
    const std::string& s = p.plain;
    // An empty paragraph still adds one line of width 0, which keeps blank lines in the text's
    // height.
    if (max_width <= 0 || s.empty() || width_of(0, s.size()) <= max_width) {
        out.push_back(Slice(p, 0, s.size()));
        widths.push_back(s.empty() ? 0 : width_of(0, s.size()));
        return;
    }
    // The furthest character boundary after start up to which the text fits (start if not
    // even one character does).
    auto furthest_fit = [&](size_t start) {
        // Once over is set, start to fits stays within max_width and start to over is too wide.
        // The first loop tries 16, 32, 64 bytes and so on from start; the second halves the gap
        // that leaves.
        size_t fits = start, over = s.size() + 1;
        for (size_t step = 16;; step *= 2) {
            const size_t b = Boundary(s, start + step);
            if (width_of(start, b) > max_width) {
                over = b;
                break;
            }
            fits = b;
            if (b == s.size()) return fits;
        }
        while (NextChar(s, fits) < over) {
            size_t mid = Boundary(s, fits + (over - fits) / 2);
            if (mid <= fits) mid = NextChar(s, fits);
            if (mid >= over) break;
            if (width_of(start, mid) > max_width)
                over = mid;
            else
                fits = mid;
        }
        return fits;
    };
    size_t start = 0;
    while (start < s.size()) {
        const size_t fits = furthest_fit(start);
        size_t fit;
        if (fits == s.size()) {
            fit = s.size();
        } else {
            // Break at the last space that keeps the line inside; a word wider than the whole
            // line is cut between characters (at least one per line).
            size_t space = std::string::npos;
            // The scan starts at fits itself, because a space just past the fitting text can end
            // the line. It stops before start, so a leading space cannot produce an empty piece.
            // In "hello world" with fits at 8 it finds the space at 5, and the next line starts at
            // 6.
            for (size_t i = fits; i > start; --i)
                if (s[i] == ' ') {
                    space = i;
                    break;
                }
            if (space != std::string::npos)
                fit = space;
            else
                fit = fits > start ? fits : NextChar(s, start);
        }
        // Spaces around a break belong to neither line. Left in, they would count in the width and
        // push centred or right-aligned text aside.
        size_t line_end = fit;
        while (line_end > start && s[line_end - 1] == ' ') --line_end;
        out.push_back(Slice(p, start, line_end));
        widths.push_back(width_of(start, line_end));
        start = fit;
        while (start < s.size() && s[start] == ' ') ++start;
    }
}

// Reading the bytes as unsigned keeps those of 0x80 and above from being sign-extended into the
// high bits. The multiplication wraps at 64 bits.
uint64_t Fnv(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

std::vector<TextLine> WrapParagraph(const TextLine& paragraph, float size, bool bold,
                                    float max_width, std::vector<float>* widths) {
    std::vector<TextLine> out;
    std::vector<float> w;
    Wrap(ToParagraphs({paragraph})[0], size, bold, max_width, out, w);
    if (widths) *widths = std::move(w);
    return out;
}

// Always returns at least one line, even for empty text. Open colours carry over line breaks: in
// "[FF0000]a\nb[-]c" both a and b are red and c takes base.
std::vector<TextLine> ParseMarkup(std::string_view text, engine::Color base, bool encoding) {
    std::vector<TextLine> lines(1);
    std::vector<engine::Color> stack{base};
    std::string cur;
    // Text takes the colour on top of the stack when it is flushed, so this has to run before any
    // push, pop or new line. Neighbouring pieces of equal colour merge into one run.
    auto flush = [&] {
        if (cur.empty()) return;
        auto& runs = lines.back().runs;
        if (!runs.empty() && runs.back().color == stack.back())
            runs.back().text += cur;
        else
            runs.push_back({cur, stack.back()});
        cur.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            flush();
            lines.emplace_back();
            continue;
        }
        if (!encoding) {
            cur += c;
            continue;
        }
        if (c == '\\' && i + 1 < text.size() &&
            text[i + 1] == 'n') {  // a typed "\n" in table texts
            flush();
            lines.emplace_back();
            ++i;
            continue;
        }
        if (c == '[') {
            size_t close = text.find(']', i + 1);
            // Allows tags of up to 9 characters, enough for the 8 digits of a colour with alpha. A
            // bracket closed later than that is plain text.
            if (close != std::string_view::npos && close - i <= 10) {
                std::string_view tag = text.substr(i + 1, close - i - 1);
                engine::Color col;
                if (tag == "-") {
                    flush();
                    // The base colour stays at the bottom, so a surplus "[-]" disappears without
                    // effect.
                    if (stack.size() > 1) stack.pop_back();
                    i = close;
                    continue;
                }
                if (ParseHexColor(tag, col)) {
                    flush();
                    stack.push_back(col);
                    i = close;
                    continue;
                }
                if (IsIgnoredTag(tag)) {
                    i = close;
                    continue;
                }
            }
        }
        // An unknown tag lands here with only its "[" and is shown as written. Scanning goes on
        // right behind it, so in "[[FF0000]" the second bracket still opens a colour.
        cur += c;
    }
    flush();
    return lines;
}

std::string StripMarkup(std::string_view text) {
    std::string out;
    // The colour is irrelevant here. Encoding is on by default, so a typed "\n" also comes out as
    // a real line break.
    auto lines = ParseMarkup(text, engine::Color::White());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        for (auto& r : lines[i].runs) out += r.text;
    }
    return out;
}

void Label::SetText(const std::string& text) {
    // Setting the same text again keeps the layout, so callers may do it every frame.
    if (text == text_) return;
    text_ = text;
    laid_out_ = false;
}

Label::Params Label::CurrentParams() const {
    // Alpha is fixed at 1 so that fading the label does not force a new layout; Draw applies the
    // real alpha.
    return {fontSize, width,           height,
            spacingY, lineShrinkFloor, overflow,
            bold,     supportEncoding, {color.r, color.g, color.b, 1}};
}

void Label::Layout() const {
    Params now = CurrentParams();
    if (laid_out_ && now == params_) return;
    params_ = now;
    laid_out_ = true;
    // Tells Draw that its image key is out of date.
    ++layout_serial_;
    TextEngine& te = TextEngine::Get();
    auto paragraphs =
        ToParagraphs(ParseMarkup(text_, {color.r, color.g, color.b, 1}, supportEncoding));
    const bool one_line = overflow == Overflow::ShrinkLine;
    bool wrap = overflow != Overflow::ResizeFreely && !one_line;
    if (one_line && paragraphs.size() > 1) paragraphs.resize(1);  // the first line only
    float size = static_cast<float>(std::max(1, fontSize));
    // With fontSize 40 and the default 0.7, ShrinkLine stops at 28.
    const float floor_size = std::max(4.0f, std::round(size * lineShrinkFloor));
    std::vector<float> widths;
    for (int attempt = 0; attempt < 24; ++attempt) {
        lines_.clear();
        widths.clear();
        for (auto& p : paragraphs)
            Wrap(p, size, bold, wrap ? static_cast<float>(width) : 0, lines_, widths);
        float line_h = te.LineHeight(std::max(1, static_cast<int>(std::lround(size))), bold) *
                       size / std::max(1L, std::lround(size));
        float w = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
        float h = lines_.size() * line_h + (lines_.size() > 1 ? (lines_.size() - 1) * spacingY : 0);
        printed_ = {w, h};
        size_used_ = size;
        if (one_line) {
            if (w <= width || size <= floor_size) break;
            // Shrinks by the ratio of box to text: size 40 at width 500 in a box of 400 tries 32
            // next. Taking at least 1 off ensures progress when the ratio is close to 1.
            size = std::max(floor_size, std::min(size - 1, std::floor(size * width / w)));
            continue;
        }
        if (overflow != Overflow::ShrinkContent || size <= 4) break;
        float k = std::min(w > width ? width / w : 1.0f, h > height ? height / h : 1.0f);
        if (k >= 1.0f) break;
        // Wrapped text gains width as it shrinks, so its area (not its height) decides.
        if (wrap && lines_.size() > 1) k = std::sqrt(k);
        // For several wrapped lines at size 40, 200 high in a box of 100, k is the root of 0.5,
        // about 0.707, so 28 is tried next. Shrinking ends at 4.
        size = std::max(4.0f, std::min(size - 1, std::floor(size * k)));
    }
    if (one_line && !paragraphs.empty() && printed_.x > width) {
        // Still too wide at the smallest size: the longest start that fits, then "…".
        const Paragraph& p = paragraphs[0];
        static constexpr std::string_view kEllipsis = "\u2026";
        // Keeps the colours that start before b, and the first one in any case, so the ellipsis
        // has a colour even when no text is left. Otherwise it takes that of the last run kept.
        auto cut = [&](size_t b) {
            Paragraph q;
            q.plain = p.plain.substr(0, b);
            for (const auto& c : p.colors)
                if (c.first < b || q.colors.empty()) q.colors.push_back(c);
            q.plain += kEllipsis;
            return q;
        };
        auto measure = [&](const Paragraph& q) {
            std::vector<TextLine> l;
            std::vector<float> ws;
            Wrap(q, size, bold, 0, l, ws);
            return ws.empty() ? 0.0f : ws[0];
        };
        // For "aé" this holds 0, 1 and 3. Searching over its indices means a cut never falls
        // inside a character.
        std::vector<size_t> ends{0};  // every character boundary, in order
        for (size_t i = 0; i < p.plain.size(); i = NextChar(p.plain, i))
            ends.push_back(NextChar(p.plain, i));
        size_t lo = 0, hi = ends.size() - 1;  // cutting at ends[lo] fits (the ellipsis alone)
        while (lo < hi) {
            // Rounded up, since lo = mid must advance: with lo 3 and hi 4, rounding down would
            // give 3 again and never end.
            const size_t mid = (lo + hi + 1) / 2;
            if (measure(cut(ends[mid])) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        // From here lo is a byte offset, no longer an index. Stepping back one byte at a time
        // below is fine because a space is a single byte.
        lo = ends[lo];
        Paragraph q = cut(lo);
        while (!q.plain.empty() && lo > 0 && p.plain[lo - 1] == ' ') q = cut(--lo);  // no "a …"
        lines_.clear();
        widths.clear();
        Wrap(q, size, bold, 0, lines_, widths);
        printed_.x = widths.empty() ? 0 : widths[0];
    }
    // The resizing modes write the measured size into the widget, rounded up so the box is not
    // smaller than the text.
    auto* self = const_cast<Label*>(this);
    if (overflow == Overflow::ResizeFreely) {
        self->width = static_cast<int>(std::ceil(printed_.x));
        self->height = static_cast<int>(std::ceil(printed_.y));
    } else if (overflow == Overflow::ResizeHeight) {
        self->height = static_cast<int>(std::ceil(printed_.y));
    }
    // Read again because width and height may just have changed; with the old values the next call
    // would see a difference and lay out once more.
    params_ = CurrentParams();
}

engine::Vec2 Label::printedSize() const {
    Layout();
    return printed_;
}

float Label::finalFontSize() const {
    Layout();
    return size_used_;
}

int Label::lineCount() const {
    Layout();
    return static_cast<int>(lines_.size());
}

// Breaks made by wrapping appear as '\n' too, and the spaces dropped at them are missing.
std::string Label::shownText() const {
    Layout();
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += '\n';
        for (const TextRun& r : lines_[i].runs) out += r.text;
    }
    return out;
}

void Label::Draw(DrawContext& ctx) {
    if (text_.empty()) return;
    float a = FinalAlpha() * color.a;
    if (a <= 0.002f) return;
    Layout();
    if (lines_.empty()) return;
    // A mirrored object has a negative scale, and only its magnitude matters for the font size.
    float scale = std::abs(gameObject()->lossyScale().y);
    float unit_px = ctx.ppu * scale;
    int px = static_cast<int>(std::lround(size_used_ * unit_px));
    if (px < 2) return;
    // An effect is at least one pixel wide, so it does not vanish on small text.
    int effect_px = effect == Effect::None
                        ? 0
                        : std::max(1, static_cast<int>(std::lround(effectDistance * unit_px)));
    int gap_px = static_cast<int>(std::lround(spacingY * unit_px));
    // The image key: rebuilt only when the layout or a look changes, not per frame.
    if (key_serial_ != layout_serial_ || key_px_ != px || key_alignment_ != alignment ||
        key_effect_ != effect || !(key_effect_color_ == effectColor) ||
        key_effect_px_ != effect_px || key_gap_ != gap_px) {
        // Bold and the text colours are not compared above because they are part of Params, so
        // changing them raises layout_serial_. A new property that alters the image but not the
        // layout needs a place both in that comparison and in the key.
        key_serial_ = layout_serial_;
        key_px_ = px;
        key_alignment_ = alignment;
        key_effect_ = effect;
        key_effect_color_ = effectColor;
        key_effect_px_ = effect_px;
        key_gap_ = gap_px;
        key_.clear();
        auto add_color = [this](engine::Color c) {
            for (float v : {c.r, c.g, c.b, c.a})
                key_ += std::to_string(static_cast<int>(std::lround(v * 255))) + ",";
        };
        key_ += std::to_string(px) + (bold ? "b" : "r") +
                std::to_string(static_cast<int>(alignment)) +
                std::to_string(static_cast<int>(effect)) + ":" + std::to_string(effect_px) + ":" +
                std::to_string(gap_px) + ":";
        // Without an effect its colour stays out of the key, so labels differing only in
        // effectColor get the same key.
        if (effect != Effect::None) add_color(effectColor);
        for (auto& line : lines_) {
            key_ += '\n';
            for (auto& r : line.runs) {
                key_ += '\x01';
                add_color(r.color);
                key_ += r.text;
            }
        }
        hash_ = Fnv(key_);
    }
    TextImage img = TextCache::Get(ctx.device, hash_, key_, [&] {
        TextRequest req;
        req.lines = &lines_;
        req.pixel_size = px;
        req.bold = bold;
        req.alignment = static_cast<int>(alignment);
        req.line_gap_px = gap_px;
        req.effect = static_cast<int>(effect);
        req.effect_color = effectColor;
        req.effect_px = effect_px;
        return TextEngine::Get().Render(ctx.device, req);
    });
    if (!img.texture) return;
    // Place the text block in the box: across by alignment, up and down by the pivot.
    engine::Rect box = ctx.ToScreen(WorldRect());
    // The image has a margin of pad on each side, so alignment uses the text's own size and the
    // margin is subtracted again in dst. An image 110 wide with pad 5 holds 100 of text; centred
    // in a box at 50 of width 200 the text starts at 100 and the image at 95.
    float text_w = static_cast<float>(img.width - 2 * img.pad),
          text_h = static_cast<float>(img.height - 2 * img.pad);
    float x = box.x;
    if (alignment == Alignment::Center) x = box.x + (box.w - text_w) / 2;
    if (alignment == Alignment::Right) x = box.x + box.w - text_w;
    float fy = PivotFraction(pivot).y;  // 1: top, 0.5: middle, 0: bottom
    float y = box.y + (box.h - text_h) * (1 - fy);
    engine::Quad q;
    // Rounded so that the image starts on a whole pixel and is not blurred by sampling between
    // pixels.
    q.dst = {std::round(x) - img.pad, std::round(y) - img.pad, static_cast<float>(img.width),
             static_cast<float>(img.height)};
    // The text colours are already in the image, so the quad is white and carries only the alpha.
    // A fade therefore reuses the same image.
    q.color = {1, 1, 1, a};
    ctx.Draw(img.texture, q);
}

}  // namespace ui
