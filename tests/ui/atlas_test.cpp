// The atlas index: damaged entries are left out one by one, and no value reaches a
// conversion it does not fit (a rectangle of 1e30 used to go through an undefined cast).
#include "ui/atlas.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/engine_fixture.h"
#include "engine/resources.h"

namespace {

class AtlasTest : public EngineTest {
protected:
    void WriteIndex(const std::string& json) {
        std::filesystem::create_directories(dir_ / "atlas");
        std::ofstream(dir_ / "atlas" / "index.json") << json;
        engine::Resources::SetRoot(dir_);
        ui::Atlas::Reset();
    }
    void TearDown() override {
        ui::Atlas::Reset();
        EngineTest::TearDown();
    }
};

TEST_F(AtlasTest, DamagedSpritesAreLeftOutAndTheRestKept) {
    WriteIndex(R"({"atlases": [{"file": "a.png", "scale": 2}, {"file": "b.png", "scale": 1e300}],
      "sprites": {
        "good":      {"atlas": 0, "x": 2, "y": 4, "w": 128, "h": 64, "border": [1, 2, 3, 4]},
        "huge_x":    {"atlas": 0, "x": 1e30, "y": 0, "w": 8, "h": 8},
        "neg_w":     {"atlas": 0, "x": 0, "y": 0, "w": -5, "h": 8},
        "nan_like":  {"atlas": 0, "x": "abc", "y": 0, "w": 8, "h": 8},
        "frac":      {"atlas": 0, "x": 0.5, "y": 0, "w": 8, "h": 8},
        "no_h":      {"atlas": 0, "x": 0, "y": 0, "w": 8},
        "bad_atlas": {"atlas": 7, "x": 0, "y": 0, "w": 8, "h": 8},
        "big_atlas": {"atlas": 1e30, "x": 0, "y": 0, "w": 8, "h": 8},
        "bad_pivot": {"atlas": 0, "x": 0, "y": 0, "w": 8, "h": 8, "pivot_x": 1e300},
        "bad_border":{"atlas": 0, "x": 0, "y": 0, "w": 8, "h": 8, "border": [0, 1e30, 0, 0]},
        "second":    {"atlas": 1, "x": 0, "y": 0, "w": 8, "h": 8}
      }})");
    const ui::SpriteInfo* good = ui::Atlas::Find("good");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->x, 2);
    EXPECT_EQ(good->h, 64);
    EXPECT_EQ(good->border[3], 4);
    EXPECT_EQ(good->scale, 2.0f);
    for (const char* bad : {"huge_x", "neg_w", "nan_like", "frac", "no_h", "bad_atlas", "big_atlas",
                            "bad_pivot", "bad_border"})
        EXPECT_EQ(ui::Atlas::Find(bad), nullptr) << bad;
    const ui::SpriteInfo* second = ui::Atlas::Find("second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->scale, 1.0f);  // an atlas scale out of range falls back to 1
}

// Keys given twice count with their last value; unknown keys and nested values anywhere are
// passed over; a border that is no list of four is ignored rather than refusing the sprite.
TEST_F(AtlasTest, LastValueCountsAndStrayValuesArePassedOver) {
    WriteIndex(R"({"version": {"deep": [[{"x": 1}]]},
      "atlases": [{"file": "old.png"}],
      "atlases": [{"file": "a.png", "extra": {"file": 3}}],
      "sprites": {
        "twice":   {"atlas": 0, "x": 1, "y": 1, "w": 8, "h": 8},
        "twice":   {"atlas": 0, "x": 5, "y": 1, "w": 8, "h": 8, "x": 6},
        "stray":   {"atlas": 0, "x": 0, "y": 0, "w": 8, "h": 8, "note": {"w": -1, "h": [1]}},
        "five":    {"atlas": 0, "x": 0, "y": 0, "w": 8, "h": 8, "border": [1, 2, 3, 4, 5]},
        "nested":  {"atlas": 0, "x": 0, "y": 0, "w": 8, "h": 8, "border": [1, [2], 3, 4]},
        "list":    [1, 2, 3],
        "number":  7
      }})");
    const ui::SpriteInfo* twice = ui::Atlas::Find("twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->x, 6);
    const ui::SpriteInfo* stray = ui::Atlas::Find("stray");
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(stray->w, 8);
    const ui::SpriteInfo* five = ui::Atlas::Find("five");
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->border[0], 0);
    for (const char* bad : {"nested", "list", "number"})
        EXPECT_EQ(ui::Atlas::Find(bad), nullptr) << bad;
}

// An index that cannot stand as a whole shows no sprites and takes nothing down with it.
TEST_F(AtlasTest, UnreadableIndexesShowNoSprites) {
    const std::string sprite = R"("s": {"atlas": 0, "x": 0, "y": 0, "w": 8, "h": 8})";
    for (const std::string& text : {
             std::string("[1, 2]"),
             std::string("not json"),
             R"({"atlases": [{"file": "a.png"}], "sprites": {)" + sprite + "}} trailing",
             R"({"atlases": [{"file": "a.png"}], "sprites": {)" + sprite,
             R"({"sprites": {)" + sprite + "}}",
             R"({"atlases": {"file": "a.png"}, "sprites": {)" + sprite + "}}",
             R"({"atlases": [{"name": "a.png"}], "sprites": {)" + sprite + "}}",
             R"({"atlases": [{"file": 5}], "sprites": {)" + sprite + "}}",
             R"({"atlases": ["a.png"], "sprites": {)" + sprite + "}}",
             std::string(R"({"atlases": [{"file": "a.png"}]})"),
             std::string(R"({"atlases": [{"file": "a.png"}], "sprites": [{"atlas": 0}]})"),
             std::string(R"({"atlases": [{"file": "a.png"}], "sprites": {"s": {"x": 1e400}}})"),
         }) {
        WriteIndex(text);
        EXPECT_EQ(ui::Atlas::Find("s"), nullptr) << text;
    }
    WriteIndex(R"({"atlases": [{"file": "a.png"}], "sprites": {)" + sprite + "}}");
    EXPECT_NE(ui::Atlas::Find("s"), nullptr);
}

}  // namespace
