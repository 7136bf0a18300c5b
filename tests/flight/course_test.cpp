// The course in a running game scene: the wall sequence, its determinism, the cage, and the
// autopilot that flies it.
#include <fstream>
#include <sstream>

#include "engine/physics.h"
#include "flight/prison_item.h"
#include "flight_fixture.h"
#include "ui/sprite.h"

namespace {
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
// The lines of a trace whose event is ev.
std::vector<std::string> Events(const std::string& trace, const std::string& ev) {
    std::vector<std::string> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (line.find("\"ev\":\"" + ev + "\"") != std::string::npos) out.push_back(line);
    return out;
}
}  // namespace

class CourseTest : public FlightTest {
protected:
    // An autopilot run of the given frames; returns its trace.
    std::string AutopilotRun(uint64_t seed, int frames) {
        engine::World::Reset();
        engine::Time::Reset();
        UserData::ResetForTests();
        engine::Random::SetSeed(seed);
        engine::Automation::SetAutopilot(
            false);  // switched on inside the trace, the same way every run
        const auto file = dir_ / ("trace_" + std::to_string(seed) + ".jsonl");
        engine::Trace::Open(file);
        engine::Automation::SetAutopilot(true);
        LoadGame();
        for (int i = 0; i < frames && GameConfig::is_play; ++i) Frames(1);
        engine::Trace::Close();
        return ReadFile(file);
    }
};

TEST_F(CourseTest, WallsFollowTheGapAndSpacingRules) {
    engine::Automation::SetAutopilot(true);
    LoadGame();
    float last_x = 0;
    for (int n = 1; n <= 55 && GameConfig::is_play;) {
        Frames(1);
        if (field().wave_count < n) continue;
        // The newest wall pair is the one furthest right.
        engine::GameObject *top = nullptr, *bot = nullptr;
        for (auto* go : InUse(field().pool_wall_top))
            if (!top || go->localPosition().x > top->localPosition().x) top = go;
        for (auto* go : InUse(field().pool_wall_bot))
            if (!bot || go->localPosition().x > bot->localPosition().x) bot = go;
        ASSERT_TRUE(top && bot);
        // The gap lies between the pictures (the colliders keep a little inside them).
        const float bot_top =
            bot->localPosition().y + static_cast<float>(bot->GetComponent<ui::Sprite>()->height);
        const float gap = top->localPosition().y - bot_top;
        EXPECT_FLOAT_EQ(gap, n <= 50 ? 470.0f - 2 * (n - 1) : 370.0f) << "wall " << n;
        EXPECT_EQ(bot->localPosition().y, FieldManager::kGroundY);
        EXPECT_EQ(top->localPosition().x, bot->localPosition().x);
        if (n > 1) {
            EXPECT_EQ(top->localPosition().x - last_x, 450) << "wall " << n;
        }
        last_x = top->localPosition().x;
        // Everything well behind the view has gone back to its pool.
        const float limit = field().pos_left->position().x - 200;
        for (auto* go : InUse(field().pool_coin)) EXPECT_GE(go->position().x, limit - 10);
        ++n;
    }
    EXPECT_GE(field().wave_count, 55) << "the autopilot should fly past 55 walls";
}

TEST_F(CourseTest, SameSeedSameCourseAndTrace) {
    const std::string a = AutopilotRun(42, 2400);
    const std::string b = AutopilotRun(42, 2400);
    const std::string c = AutopilotRun(43, 2400);
    EXPECT_GT(Events(a, "wall").size(), 20u);
    EXPECT_EQ(a, b);
    EXPECT_NE(Events(a, "wall"), Events(c, "wall"));
}

TEST_F(CourseTest, AutopilotPassesSixtyWallsOnMostSeeds) {
    int good = 0;
    for (uint64_t seed : {1, 2, 3, 4, 5}) {
        // 60 walls at 450 units and 300 units a second: about 90 s.
        AutopilotRun(seed, 60 * 100);
        if (field().wave_count >= 62) ++good;
    }
    EXPECT_GE(good, 4);
}

TEST_F(CourseTest, AutopilotFreesCagesAndStillFliesSixtyWalls) {
    // Seeds whose course puts a cage where the flyer can reach it and still climb back.
    int rescued = 0;
    for (uint64_t seed : {1, 2, 4}) {
        const std::string trace = AutopilotRun(seed, 60 * 100);
        rescued += !Events(trace, "rescue").empty();
        EXPECT_TRUE(Events(trace, "game_over").empty()) << "seed " << seed;
        EXPECT_GE(field().wave_count, 62) << "seed " << seed;
        EXPECT_FALSE(field().prison_item->is_play) << "seed " << seed;
    }
    EXPECT_EQ(rescued, 3);
}

TEST_F(CourseTest, CageAppearsOnlyBetweenWallsTenAndFifty) {
    int runs_with_cage = 0;
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        const std::string trace = AutopilotRun(seed, 60 * 78);
        const auto cages = Events(trace, "cage");
        if (!field().is_prison) {
            EXPECT_TRUE(cages.empty());
            continue;
        }
        ++runs_with_cage;
        // The chosen kind is a rescue character the player has not freed.
        const int kind = static_cast<int>(field().prison_kind);
        bool rescue = false;
        for (auto& row : CSVData::CharacterList)
            if (row.Kind == kind) rescue = row.GetUnLock() == CharacterTable::UNLOCK_KIND::Rescue;
        EXPECT_TRUE(rescue) << "kind " << kind;
        const auto walls = Events(trace, "wall");
        ASSERT_FALSE(walls.empty());
        for (const std::string& cage : cages) {
            // Cage at wall_x (already advanced) + 225: between wall n + 1 and n + 2.
            const float x = std::stof(cage.substr(cage.find("\"x\":") + 4));
            const float first = std::stof(walls[0].substr(walls[0].find("\"x\":") + 4));
            const int n = static_cast<int>(std::lround((x - 225 - 450 - first) / 450)) + 1;
            EXPECT_GE(n, 10);
            EXPECT_LT(n, 50);
        }
    }
    EXPECT_GT(runs_with_cage, 0);
}

TEST_F(CourseTest, NoCageOnceEveryRescueCharacterIsFree) {
    CSVData::LoadDataAll();
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        engine::World::Reset();
        UserData::ResetForTests();
        for (auto& row : CSVData::CharacterList)
            if (row.GetUnLock() == CharacterTable::UNLOCK_KIND::Rescue)
                UserData::Instance()->unlock_list.push_back(row.Kind);
        engine::Random::SetSeed(seed);
        LoadGame();
        EXPECT_FALSE(field().is_prison) << "seed " << seed;
    }
}

TEST_F(CourseTest, ACageFreesItsCharacterOnce) {
    LoadGame();
    PrisonItem* cage = field().prison_item;
    cage->SetKind(CharBody::KIND::char_5);
    cage->gameObject()->SetActive(true);
    Frames(1);
    engine::Collider2D& flyer_col = *flyer().gameObject()->GetComponent<engine::Collider2D>();
    cage->OnHit(flyer_col);
    cage->OnHit(flyer_col);
    const auto& list = UserData::Instance()->unlock_list;
    EXPECT_EQ(std::count(list.begin(), list.end(), 5), 1);
    EXPECT_FALSE(cage->go_help->activeSelf());
}
