// The rules that shape a course, by wall number.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/random.h"
#include "flight/field_manager.h"

using Kind = FieldManager::COIN_KIND;

TEST(CourseRules, GapNarrowsOverTheFirstFiftyWalls) {
    struct Case {
        int walls_before;
        float gap;
    };
    for (const Case c :
         {Case{0, 470}, {1, 468}, {25, 420}, {49, 372}, {50, 370}, {51, 370}, {500, 370}}) {
        // GapExtra is counted twice, so each wall already placed takes 2 off the gap: 25 walls
        // before give 470 - 50 = 420, and from 50 on it stays at 370. The argument is the number
        // of walls before, hence the + 1 in the message.
        const float gap = FieldManager::kMinGap +
                          2.0f * static_cast<float>(FieldManager::GapExtra(c.walls_before));
        EXPECT_EQ(gap, c.gap) << "wall " << c.walls_before + 1;
    }
}

TEST(CourseRules, FixedPatternsIgnoreTheRandomStream) {
    struct Case {
        int wall;
        Kind kind;
    };
    engine::RandomStream random(99);
    for (const Case c : {Case{1, Kind::ONE},
                         {5, Kind::ONE},
                         {9, Kind::ONE},
                         {10, Kind::TWO},
                         {20, Kind::THREE},
                         {30, Kind::FOUR},
                         {40, Kind::FIVE}}) {
        // The stream is never reseeded between calls, so a pattern picked by chance would hardly
        // come out the same twenty times.
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(FieldManager::GetCoinKind(c.wall, random), c.kind) << "wall " << c.wall;
    }
}

TEST(CourseRules, RicherPatternsUnlockEveryTenWalls) {
    struct Case {
        int wall;
        std::set<Kind> possible;
        double two_share;  // TWO comes one time in three once unlocked
    };
    // Walls 10, 20, 30 and 40 have a fixed pattern, so the mixes are sampled between and beyond
    // them.
    const Case cases[] = {
        {15, {Kind::ONE, Kind::TWO}, 1.0 / 3},
        {25, {Kind::ONE, Kind::TWO, Kind::THREE}, 1.0 / 3},
        {35, {Kind::ONE, Kind::TWO, Kind::THREE, Kind::FOUR}, 1.0 / 3},
        {80, {Kind::ONE, Kind::TWO, Kind::THREE, Kind::FOUR, Kind::FIVE}, 1.0 / 3},
    };
    engine::RandomStream random(7);
    // Enough draws for the tolerance: a third is 2000 of 6000, and 0.03 allows 180 either way.
    constexpr int kDraws = 6000;
    for (const Case& c : cases) {
        std::map<Kind, int> seen;
        for (int i = 0; i < kDraws; ++i) ++seen[FieldManager::GetCoinKind(c.wall, random)];
        std::set<Kind> kinds;
        for (auto& [k, n] : seen) kinds.insert(k);
        // Sets must match exactly, so a pattern that unlocks too early fails as surely as one that
        // never comes.
        EXPECT_EQ(kinds, c.possible) << "wall " << c.wall;
        EXPECT_NEAR(seen[Kind::TWO] / double(kDraws), c.two_share, 0.03) << "wall " << c.wall;
    }
    // From the 41st wall on, FIVE takes a third of a third of a third of two thirds.
    std::map<Kind, int> seen;
    for (int i = 0; i < kDraws; ++i) ++seen[FieldManager::GetCoinKind(60, random)];
    // TWO, THREE and FOUR each leave two thirds of the draws that reach them, and FIVE takes a
    // third of the rest: 8/81, about 593 of 6000.
    EXPECT_NEAR(seen[Kind::FIVE] / double(kDraws), (2.0 / 3) * (2.0 / 3) * (2.0 / 3) / 3, 0.02);
}

TEST(CourseRules, PatternOffsets) {
    EXPECT_EQ(FieldManager::CoinOffsets(Kind::ONE).size(), 1u);
    EXPECT_EQ(FieldManager::CoinOffsets(Kind::TWO).size(), 2u);
    EXPECT_EQ(FieldManager::CoinOffsets(Kind::THREE).size(), 3u);
    EXPECT_EQ(FieldManager::CoinOffsets(Kind::FOUR).size(), 4u);
    const auto five = FieldManager::CoinOffsets(Kind::FIVE);
    // Stops here on a wrong size, since five[4] below would read past a shorter list.
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(five[0], (engine::Vec2{0, -130}));
    EXPECT_EQ(five[4], (engine::Vec2{40, -240}));
    EXPECT_EQ(FieldManager::CoinOffsets(Kind::ONE)[0], (engine::Vec2{0, -180}));
}
