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

}  // namespace
