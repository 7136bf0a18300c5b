// The best run's ghost: in the next run it flies exactly the best run's flight, level with the
// player from the first tap, fades when its run ends, and changes nothing of the run itself.
#include "flight/ghost.h"

#include <fstream>
#include <iterator>

#include "data/comfort.h"
#include "engine/application.h"
#include "flight/char_body.h"
#include "flight/core/refly.h"
#include "flight/run_tape.h"
#include "flight_fixture.h"

namespace {

struct Pos {
    float x = 0, y = 0;
};

class GhostTest : public FlightTest {
protected:
    void SetUp() override {
        FlightTest::SetUp();
        data_ = dir_ / "data";
        std::filesystem::create_directories(data_);
        RunTape::SetFolders(data_, {});
    }
    void TearDown() override {
        RunTape::SetFolders({}, {});
        FlightTest::TearDown();
    }

    // One run of the game scene on a seed, the autopilot flying from `tap_frame` for `frames`
    // and then letting go, one physics step a frame: where the flyer was after each frame from
    // the one its first tap came in (a tap comes after the frame's step: the first is where
    // it was tapped), and where the ghost was from the next frame, its first step, on.
    struct Flown {
        std::vector<Pos> flyer, ghost;
        std::vector<float> ghost_alpha;
        bool ghost_loaded = false;
        bool ghost_gone = false;  // faded out and switched off by the end
        int ghost_kind = -1;
        std::vector<uint8_t> record;
    };
    Flown Fly(uint64_t seed, int tap_frame, int frames, bool trace = false) {
        engine::World::Reset();
        engine::Time::Reset();
        UserData::ResetForTests();
        GameConfig::Init();
        engine::Random::SetSeed(seed);
        engine::Application::SetDataDir(data_);
        if (trace) OpenTrace();
        LoadGame();
        Ghost* ghost = Find<Ghost>();
        Flown out;
        out.ghost_loaded = ghost && ghost->Loaded();
        if (out.ghost_loaded) out.ghost_kind = ghost->Kind();
        constexpr float kStep = 0.02f;
        Frames(tap_frame, kStep);
        const auto place = [](engine::GameObject* go) {
            const engine::Vec3 p = go->localPosition();
            return Pos{p.x, p.y};
        };
        engine::Automation::SetAutopilot(true);
        for (int i = 0; i < 20000 && RunTape::Instance()->Record().empty(); ++i) {
            if (i == frames) engine::Automation::SetAutopilot(false);
            Frames(1, kStep);
            if (!gm->IsFirstTapDone()) continue;
            out.flyer.push_back(place(flyer().gameObject()));
            if (ghost && ghost->Flying()) out.ghost.push_back(place(ghost->gameObject()));
            if (ghost) out.ghost_alpha.push_back(ghost->Alpha());
        }
        engine::Automation::SetAutopilot(false);
        out.record = RunTape::Instance()->Record();
        Frames(60, kStep);  // the fade
        out.ghost_gone = ghost && !ghost->gameObject()->activeSelf();
        return out;
    }
    template <typename T>
    T* Find() {
        std::vector<T*> found;
        engine::GameObject::Find("SceneGame")->GetComponentsInChildren<T>(found, true);
        return found.empty() ? nullptr : found.front();
    }
    void WriteBest(const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(data_ / "runs");
        std::ofstream(data_ / "runs" / "best.run", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path data_;
};

}  // namespace

TEST_F(GhostTest, FliesTheBestRunLevelWithThePlayerAndFadesWhenItEnds) {
    const Flown best = Fly(21, 40, 700);
    ASSERT_FALSE(best.ghost_loaded) << "a ghost before any best run";
    ASSERT_TRUE(std::filesystem::exists(data_ / "runs" / "best.run"));
    const flight::DecodedRun kept = flight::DecodeRun(best.record);
    ASSERT_TRUE(kept.ok());

    // Another course, a later first tap: the ghost is the best run, shifted to the tap.
    const Flown next = Fly(22, 75, 900);
    ASSERT_TRUE(next.ghost_loaded);
    EXPECT_EQ(next.ghost_kind, kept.record.character);
    ASSERT_GT(next.ghost.size(), 50u) << "the ghost hardly flew";
    const size_t n = std::min(next.ghost.size(), best.flyer.size() - 1);
    for (size_t k = 0; k < n; ++k) {
        ASSERT_NEAR(next.ghost[k].x - next.flyer[0].x, best.flyer[k + 1].x - best.flyer[0].x, 1e-3)
            << "step " << k;
        ASSERT_EQ(next.ghost[k].y, best.flyer[k + 1].y) << "step " << k;
    }
    EXPECT_EQ(next.ghost.size(), best.flyer.size() - 1) << "the ghost's run is the best run's";
    // Faded, not popped: its alpha steps down from the ghost's to nothing.
    const auto& a = next.ghost_alpha;
    ASSERT_GT(a.size(), 2u);
    EXPECT_EQ(a[0], 0) << "shown before its first step";
    EXPECT_FLOAT_EQ(a[1], Ghost::kAlpha);
    const auto fading =
        std::adjacent_find(a.begin(), a.end(), [](float p, float q) { return q < p && q > 0; });
    EXPECT_NE(fading, a.end()) << "no step between the ghost and nothing";
    EXPECT_TRUE(next.ghost_gone);
}

TEST_F(GhostTest, TheRunIsTheSameWithTheGhostOffOnOrItsRecordDamaged) {
    const Flown best = Fly(31, 40, 300);
    std::vector<uint8_t> damaged = best.record;
    damaged[damaged.size() / 2] ^= 0x20;
    struct Case {
        const char* what;
        bool ghost_on;
        std::vector<uint8_t> best;
        bool ghost_flies;
    } cases[] = {
        {"ghost off", false, best.record, false},
        {"ghost on", true, best.record, true},
        {"damaged best run", true, damaged, false},
        {"not a record at all", true, {'h', 'i'}, false},
    };
    std::string first_trace;
    std::vector<uint8_t> first_record;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        comfort::SetGhost(c.ghost_on);
        WriteBest(c.best);
        const Flown run = Fly(32, 50, 400, true);
        EXPECT_EQ(run.ghost_loaded, c.ghost_flies);
        EXPECT_EQ(!run.ghost.empty(), c.ghost_flies);
        engine::Trace::Close();
        std::ifstream in(dir_ / "trace.jsonl");
        const std::string trace{std::istreambuf_iterator<char>(in), {}};
        ASSERT_FALSE(run.record.empty());
        ASSERT_FALSE(trace.empty());
        if (first_record.empty()) {
            first_record = run.record;
            first_trace = trace;
            continue;
        }
        EXPECT_EQ(run.record, first_record) << "the run's record differs";
        EXPECT_EQ(trace, first_trace) << "the trace differs";
    }
}

TEST(RunStepper, FliesStepByStepToTheReFlyEndAndStaysThere) {
    // Presses every 14 steps from step 30, as many as the run has before it ends.
    flight::RunRecord r;
    r.game_version = "1.0.0";
    r.run_seed = 77;
    r.events = {{30, false}};
    for (int s = 44; s < 100000; s += 14) {
        flight::RunRecord more = r;
        more.events.push_back({s, false});
        if (!flight::ReFly(more).ok()) break;
        r = more;
    }
    ASSERT_GT(r.events.size(), 5u);
    const flight::ReFlyResult whole = flight::ReFly(r);
    ASSERT_TRUE(whole.ok()) << whole.reason;

    flight::RunStepper step(r);
    EXPECT_EQ(step.FirstPressStep(), 30);
    int64_t steps = 0;
    while (step.Advance()) ++steps;
    ASSERT_TRUE(step.Done());
    EXPECT_EQ(step.result().outcome, whole.outcome);
    EXPECT_EQ(step.StepCount(), steps);
    EXPECT_EQ(flight::EndCheck(whole.outcome.end_step, step.Place().x, step.Place().y),
              whole.outcome.end_check);
    const flight::Point end = step.Place();
    EXPECT_FALSE(step.Advance());
    EXPECT_EQ(step.Place().x, end.x);
    EXPECT_EQ(step.Place().y, end.y);

    // A record the rules refuse is done before its first step.
    r.game_version = "0.1.0";
    flight::RunStepper refused(r);
    EXPECT_TRUE(refused.Done());
    EXPECT_EQ(refused.result().refusal, flight::Refusal::UnknownGameVersion);
}
