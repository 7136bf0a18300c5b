#pragma once
// Text. Supports inline colour markup "[RRGGBB]text[-]" (and "[RRGGBBAA]") and "\n" line
// breaks; words wrap at the box's width (not when overflow is ResizeFreely or ShrinkLine);
// shrinks to fit its box when overflow is ShrinkContent. ShrinkLine keeps one line: it
// shrinks to the box's width down to lineShrinkFloor of fontSize, then cuts the text with an
// ellipsis (names and titles that must not wrap). Rendered once per font, size and content,
// at the device's real pixel size; the layout is kept until something it depends on changes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text_engine.h"
#include "ui/widget.h"

namespace ui {

class Label : public Widget {
public:
    enum class Alignment { Left, Center, Right };
    enum class Overflow { ShrinkContent, ClampContent, ResizeFreely, ResizeHeight, ShrinkLine };
    enum class Effect { None, Shadow, Outline };

    int fontSize = 40;  // layout units
    bool bold = false;
    Alignment alignment = Alignment::Center;
    Overflow overflow = Overflow::ShrinkContent;
    Effect effect = Effect::None;
    engine::Color effectColor = engine::Color::RGBA(0, 0, 0, 160);
    float effectDistance = 2.0f;  // layout units
    int spacingY = 0;
    float lineShrinkFloor = 0.7f;  // ShrinkLine: the smallest share of fontSize it shrinks to
    bool supportEncoding = true;   // false: "[...]" and "\\n" show as written (typed text)

    const std::string& text() const { return text_; }
    void SetText(const std::string& text);
    // The size the text takes at fontSize, in layout units (after markup is stripped).
    engine::Vec2 printedSize() const;
    // The font size in use after shrinking to fit.
    float finalFontSize() const;
    int lineCount() const;
    // The text as laid out, markup removed (with the ellipsis when ShrinkLine cut it).
    std::string shownText() const;
    void Draw(DrawContext& ctx) override;

private:
    struct Params {
        int fontSize, width, height, spacingY;
        float floor;
        Overflow overflow;
        bool bold;
        bool encoding;
        engine::Color rgb;
        bool operator==(const Params&) const = default;
    };
    Params CurrentParams() const;
    void Layout() const;

    std::string text_;
    mutable bool laid_out_ = false;
    mutable Params params_{};
    mutable std::vector<TextLine> lines_;
    mutable float size_used_ = 0;  // font size after shrinking
    mutable engine::Vec2 printed_{};
    // What the cached image was made for.
    std::string key_;
    uint64_t hash_ = 0;
    mutable uint64_t layout_serial_ = 0;
    uint64_t key_serial_ = ~0ull;
    int key_px_ = -1, key_gap_ = 0;
    engine::Color key_effect_color_{};
    Alignment key_alignment_{};
    Effect key_effect_{};
    int key_effect_px_ = 0;
};

// Markup parsing: lines of coloured runs; text outside colour tags takes `base`.
std::vector<TextLine> ParseMarkup(std::string_view text, engine::Color base, bool encoding = true);
// The text without markup.
std::string StripMarkup(std::string_view text);
// The label's line breaking: greedy, at spaces, cutting a word only when it alone is wider
// than max_width (<= 0: no wrapping). One paragraph (no line breaks) in, its lines out, with
// the width of each line when asked for. Measures each line a few times, so a very long
// text costs little more than its length.
std::vector<TextLine> WrapParagraph(const TextLine& paragraph, float size, bool bold,
                                    float max_width, std::vector<float>* widths = nullptr);

}  // namespace ui
