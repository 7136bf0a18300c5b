#include "ui/label.h"

#include <gtest/gtest.h>

#include "ui/text_engine.h"
#include "ui_fixture.h"

namespace {

using engine::Color;

struct MarkupCase {
    const char* text;
    const char* plain;
    std::vector<std::vector<std::pair<std::string, Color>>> lines;
};

const Color kBase = Color::White();
const Color kRed = Color::RGBA(255, 0, 0);
const Color kGreen = Color::RGBA(0, 255, 0);

TEST(LabelMarkup, ParsesColourRunsAndLines) {
    const MarkupCase cases[] = {
        {"plain", "plain", {{{"plain", kBase}}}},
        {"[FF0000]red[-] after", "red after", {{{"red", kRed}, {" after", kBase}}}},
        {"[ff0000]a[00FF00]b[-]c[-]d",
         "abcd",
         {{{"a", kRed}, {"b", kGreen}, {"c", kRed}, {"d", kBase}}}},
        {"[FF000080]half", "half", {{{"half", Color::RGBA(255, 0, 0, 128)}}}},
        {"[-][-]extra pops", "extra pops", {{{"extra pops", kBase}}}},
        {"[b]bold[/b] [zz] [12345]", "bold [zz] [12345]", {{{"bold [zz] [12345]", kBase}}}},
        {"one\n[FF0000]two[-]", "one\ntwo", {{{"one", kBase}}, {{"two", kRed}}}},
        {"typed \\n break", "typed \n break", {{{"typed ", kBase}}, {{" break", kBase}}}},
        {"[00FF00]안녕[-] ¡Año!", "안녕 ¡Año!", {{{"안녕", kGreen}, {" ¡Año!", kBase}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ui::StripMarkup(c.text), c.plain);
        auto lines = ui::ParseMarkup(c.text, kBase);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].runs.size(), c.lines[i].size()) << "line " << i;
            for (size_t r = 0; r < lines[i].runs.size(); ++r) {
                EXPECT_EQ(lines[i].runs[r].text, c.lines[i][r].first);
                EXPECT_EQ(lines[i].runs[r].color, c.lines[i][r].second);
            }
        }
    }
}

TEST(LabelMarkup, WithoutEncodingTextShowsAsWritten) {
    auto lines = ui::ParseMarkup("[FF0000]a\\nb[-]\nc", kBase, false);
    ASSERT_EQ(lines.size(), 2u);  // a real line break still breaks
    ASSERT_EQ(lines[0].runs.size(), 1u);
    EXPECT_EQ(lines[0].runs[0].text, "[FF0000]a\\nb[-]");
    EXPECT_EQ(lines[0].runs[0].color, kBase);
}

// Line breaking at 20 units a line height (every character 10 wide with the test fonts).
struct WrapCase {
    const char* text;
    float max_width;
    std::vector<std::string> lines;
    std::vector<float> widths;
};

TEST_F(UiTest, WrapBreaksAtSpacesAndCutsOnlyTooLongWords) {
    const WrapCase cases[] = {
        {"the quick brown fox jumps over the lazy dog",
         100,
         {"the quick", "brown fox", "jumps over", "the lazy", "dog"},
         {90, 90, 100, 80, 30}},
        {"the quick brown fox", 1000, {"the quick brown fox"}, {190}},
        {"supercalifragilistic word",
         60,
         {"superc", "alifra", "gilist", "ic", "word"},
         {60, 60, 60, 20, 40}},
        {"a  b   c    d", 20, {"a", "b", "c", "d"}, {10, 10, 10, 10}},
        {"안녕하세요 세계 여러분", 50, {"안녕하세요", "세계", "여러분"}, {50, 20, 30}},
        {"abc defghijklmnop q", 40, {"abc", "defg", "hijk", "lmno", "p q"}, {30, 40, 40, 40, 30}},
        {"word ", 20, {"wo", "rd"}, {20, 20}},
        {"x", 5, {"x"}, {10}},  // at least one character a line
        {"ab cd", 0, {"ab cd"}, {50}},
        {" lead and more", 50, {" lead", "and", "more"}, {50, 30, 40}},  // used to hang
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<float> widths;
        auto lines = ui::WrapParagraph({{{c.text, kBase}}}, 20, false, c.max_width, &widths);
        std::vector<std::string> texts;
        for (const auto& line : lines) {
            std::string t;
            for (const auto& run : line.runs) t += run.text;
            texts.push_back(t);
        }
        EXPECT_EQ(texts, c.lines);
        EXPECT_EQ(widths, c.widths);
    }
}

TEST_F(UiTest, WrapKeepsEachRunsColourAcrossLines) {
    ui::TextLine p;
    p.runs = {{"red words ", kRed}, {"green", kGreen}, {" and more", kBase}};
    auto lines = ui::WrapParagraph(p, 20, false, 90);
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[0].runs.size(), 1u);
    EXPECT_EQ(lines[0].runs[0].text, "red words");
    ASSERT_EQ(lines[1].runs.size(), 2u);
    EXPECT_EQ(lines[1].runs[0].text, "green");
    EXPECT_EQ(lines[1].runs[0].color, kGreen);
    EXPECT_EQ(lines[1].runs[1].text, " and");
    EXPECT_EQ(lines[2].runs[0].text, "more");
    EXPECT_EQ(lines[2].runs[0].color, kBase);
}

// A very long text (a damaged or runaway translation) must lay out in about its length: it
// used to measure the whole rest of the text for every line, seconds a frame at 30,000.
TEST_F(UiTest, AVeryLongTextLaysOutInAboutItsLength) {
    const std::string words = [] {
        std::string t;
        while (t.size() < 30000) t += "lorem ipsum dolor ";
        return t;
    }();
    for (const std::string& text : {words, std::string(30000, 'x')}) {
        SCOPED_TRACE(text.substr(0, 12));
        text_engine_->measured_bytes = 0;
        auto lines = ui::WrapParagraph({{{text, kBase}}}, 20, false, 400);
        EXPECT_GT(lines.size(), 500u);
        EXPECT_LT(text_engine_->measured_bytes, 40 * text.size());
    }
}

class LabelTest : public UiTest {
protected:
    ui::Label* MakeLabel(const std::string& text, int w, int h, int size) {
        auto* l = engine::GameObject::Create("label")->AddComponent<ui::Label>();
        l->SetDimensions(w, h);
        l->fontSize = size;
        l->SetText(text);
        return l;
    }
};

TEST_F(LabelTest, ShrinksToFitItsBoxAndWrapsWords) {
    // 40 characters at 40 units are 800 wide: too wide for 200 x 100.
    ui::Label* l = MakeLabel("[FF0000]aaaa[-] bbbb cccc dddd eeee ffff gggg hhh", 200, 100, 40);
    engine::Vec2 size = l->printedSize();
    EXPECT_LT(l->finalFontSize(), 40);
    EXPECT_LE(size.x, 200.5f);
    EXPECT_LE(size.y, 100.5f);
    EXPECT_GT(l->lineCount(), 1);  // wraps before shrinking all the way

    ui::Label* fits = MakeLabel("short", 200, 100, 40);
    EXPECT_EQ(fits->finalFontSize(), 40);
    EXPECT_FLOAT_EQ(fits->printedSize().x, 5 * 20);

    ui::Label* free = MakeLabel("grow\nme", 10, 10, 40);
    free->overflow = ui::Label::Overflow::ResizeFreely;
    free->printedSize();
    EXPECT_EQ(free->width, 80);
    EXPECT_EQ(free->height, 96);
}

TEST_F(LabelTest, OneLineLabelsShrinkAlittleThenEndInAnEllipsis) {
    // The fixed font is half its size wide per character: 20 characters at 36 are 360 wide.
    struct Case {
        std::string text;
        int width;
        float size;         // font size used
        std::string shown;  // what the label shows
    } cases[] = {
        {"Nova", 290, 36, "Nova"},
        {"Comet Kim the Great!", 290, 29, "Comet Kim the Great!"},  // shrinks, stays one line
        {"Comet Kim the Great!", 180, 25, "Comet Kim the\u2026"},   // at the floor: cut
        {"한국어이름한국어이름한국어이름", 150, 25, "한국어이름한국어이름한\u2026"},
    };
    for (const Case& c : cases) {
        ui::Label* l = MakeLabel(c.text, c.width, 60, 36);
        l->overflow = ui::Label::Overflow::ShrinkLine;
        EXPECT_EQ(l->lineCount(), 1) << c.text;
        EXPECT_FLOAT_EQ(l->finalFontSize(), c.size) << c.text;
        EXPECT_EQ(l->shownText(), c.shown) << c.text;
        EXPECT_LE(l->printedSize().x, c.width + 0.5f) << c.text;
    }
    // The same name in an ordinary label with room for two lines wraps onto the second (in a
    // box one line high it shrinks to fit instead).
    EXPECT_EQ(MakeLabel("Comet Kim the Great!", 290, 120, 36)->lineCount(), 2);
}

TEST_F(LabelTest, TextRendersOncePerContentAndNeverWithoutARenderer) {
    ui::Label* l = MakeLabel("Hello", 400, 60, 40);
    Frames(3);  // headless, no renderer: nothing is rendered at all
    EXPECT_EQ(text_engine_->renders, 0);
    EXPECT_EQ(ui::TextCache::Size(), 0u);

    CountingDevice device;
    world().SetRenderer(&device);
    Frames(5);
    EXPECT_EQ(text_engine_->renders, 1);
    l->SetText("World");
    Frames(2);
    EXPECT_EQ(text_engine_->renders, 2);
    l->SetText("Hello");  // seen before: from the cache
    Frames(2);
    EXPECT_EQ(text_engine_->renders, 2);
    l->alpha = 0.5f;  // alpha is applied when drawing, not baked
    Frames(1);
    EXPECT_EQ(text_engine_->renders, 2);

    // The cache is bounded: old texts give their textures back.
    for (int i = 0; i < static_cast<int>(ui::TextCache::kCapacity) + 40; ++i) {
        l->SetText("n" + std::to_string(i));
        Frames(1);
    }
    EXPECT_EQ(ui::TextCache::Size(), ui::TextCache::kCapacity);
    EXPECT_EQ(device.created - device.destroyed, static_cast<int>(ui::TextCache::kCapacity));
}

}  // namespace
