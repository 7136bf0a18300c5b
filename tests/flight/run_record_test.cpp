// Run records: the reader refuses what it must, and runs flown in the game scene fly again in
// the headless core to the same end; a record changed by one press does not.
#include "flight/core/run_record.h"

#include <algorithm>
#include <numeric>

#include "engine/crc32.h"
#include "flight/core/refly.h"
#include "flight/run_tape.h"
#include "flight_fixture.h"

namespace {

// A small record that the reader accepts, used as the base for the altered ones. Its candidates
// are out of order on purpose of the comparison, and step 45 holds two releases for the presses at
// 40 and 43. The claim is written by hand, not flown.
flight::RunRecord SmallRecord() {
    flight::RunRecord r;
    r.game_version = "1.0.0";
    r.run_seed = 0xDEADBEEFCAFEull;
    r.character = 7;
    r.cage_possible = true;
    r.cage_candidates = {9, 3, 12};
    r.events = {{40, false}, {43, false}, {45, true}, {45, true}, {90, false}, {91, true}};
    r.claim = {12, 12, 1, 400, 0x12345678};
    return r;
}

// Replaces the last four bytes with a checksum of all those before them, so an altered record gets
// past the checksum and reaches the check under test. The input needs at least four bytes, or the
// size would wrap round.
std::vector<uint8_t> WithCrc(std::vector<uint8_t> bytes) {
    bytes.resize(bytes.size() - 4);
    const uint32_t crc = engine::Crc32(bytes);
    // The low byte goes first: a checksum of 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    return bytes;
}

}  // namespace

TEST(RunRecordFormat, RoundTrips) {
    const flight::RunRecord r = SmallRecord();
    const flight::DecodedRun d = flight::DecodeRun(flight::EncodeRun(r));
    ASSERT_TRUE(d.ok()) << d.reason;
    EXPECT_EQ(d.record.game_version, r.game_version);
    EXPECT_EQ(d.record.run_seed, r.run_seed);
    EXPECT_EQ(d.record.character, r.character);
    EXPECT_EQ(d.record.cage_candidates, r.cage_candidates);
    // Stops here on a different count, because the loop indexes both lists by the same number.
    ASSERT_EQ(d.record.events.size(), r.events.size());
    for (size_t i = 0; i < r.events.size(); ++i) {
        EXPECT_EQ(d.record.events[i].step, r.events[i].step);
        EXPECT_EQ(d.record.events[i].release, r.events[i].release);
    }
    EXPECT_EQ(d.record.claim, r.claim);
}

TEST(RunRecordFormat, Base64BothWaysAndNothingElse) {
    const std::vector<uint8_t> record = flight::EncodeRun(SmallRecord());
    // Lengths 0 to 5 meet each remainder by three twice: one byte left over takes two padding
    // signs, two bytes take one, and none takes none.
    for (size_t n = 0; n <= 5; ++n) {  // every padding, and a whole record
        const std::vector<uint8_t> bytes(record.begin(), record.begin() + n);
        EXPECT_EQ(flight::RunFromBase64(flight::RunToBase64(bytes)), bytes) << n;
    }
    EXPECT_EQ(flight::RunFromBase64(flight::RunToBase64(record)), record);
    EXPECT_EQ(flight::RunToBase64(std::vector<uint8_t>{'a', 'b'}), "YWI=");
    // The reader is strict: it refuses a missing or misplaced padding sign, text after the
    // padding, a space, a character from the URL alphabet and a line break at the end.
    for (const char* bad : {"YWI", "YW=I", "Y===", "YWI=YWI=", "YW I", "YWI-", "YWI=\n"})
        EXPECT_FALSE(flight::RunFromBase64(bad)) << bad;
    // Four characters carry three bytes. The division rounds down by at most two bytes, so two
    // more groups always hold at least four bytes over the limit, and the text is otherwise valid.
    const std::string too_long((flight::kMaxRecordBytes / 3 + 2) * 4, 'A');
    EXPECT_FALSE(flight::RunFromBase64(too_long));
}

TEST(RunRecordFormat, RefusesBadRecordsWithTheirReason) {
    const std::vector<uint8_t> good = flight::EncodeRun(SmallRecord());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        flight::Refusal refusal;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, flight::Refusal::Damaged});
    cases.push_back(
        {"not a record", {'{', '}', ' ', ' ', ' ', ' ', ' ', ' '}, flight::Refusal::Damaged});
    {
        auto b = good;
        // The checksum is left as it was, so the flipped bit no longer matches it.
        b[b.size() / 2] ^= 0x10;
        cases.push_back({"one bit flipped", b, flight::Refusal::Damaged});
    }
    // Seven bytes take away the whole checksum and the three bytes before it.
    cases.push_back({"cut short", {good.begin(), good.end() - 7}, flight::Refusal::Damaged});
    {
        auto b = good;
        // One byte over the limit. The padding breaks the checksum too, so getting TooLarge shows
        // that the size is judged first.
        b.resize(flight::kMaxRecordBytes + 1, 0);
        cases.push_back({"over 64 KB", b, flight::Refusal::TooLarge});
    }
    {
        auto b = good;
        b[4] = 2;  // the format number
        // The checksum is made again, or the record would count as damaged and the format number
        // would not be reached.
        cases.push_back({"newer format", WithCrc(b), flight::Refusal::FutureVersion});
    }
    {
        flight::RunRecord r = SmallRecord();
        // The encoder writes the value without complaint and with a matching checksum, so it is
        // the reader that has to refuse it.
        r.character = 20;
        cases.push_back({"unknown character", flight::EncodeRun(r), flight::Refusal::Damaged});
    }
    {
        flight::RunRecord r = SmallRecord();
        r.cage_candidates = {3, 3};
        cases.push_back({"a candidate twice", flight::EncodeRun(r), flight::Refusal::Damaged});
    }
    {
        flight::RunRecord r = SmallRecord();
        r.view_width = std::numeric_limits<float>::quiet_NaN();
        cases.push_back({"view width NaN", flight::EncodeRun(r), flight::Refusal::Damaged});
    }
    {
        auto b = good;
        // The extra byte goes between the last event and the checksum, which is then made to cover
        // it. Only the leftover byte can give the record away.
        b.insert(b.end() - 4, uint8_t{0});
        cases.push_back({"trailing bytes", WithCrc(b), flight::Refusal::Damaged});
    }
    {
        // An event count far beyond the bytes that follow, checksum intact.
        std::vector<uint8_t> b = {'D',  'R',  'U',  'N',  1,    0,    0,    0, 0,
                                  0,    0xa0, 0x3c, 0,    0,    0x34, 0x44, 0, 0,
                                  0xff, 0xff, 0xff, 0xff, 0x0f, 0,    0,    0, 0};
        // The last four bytes of the table just hold the checksum's place: WithCrc overwrites
        // them.
        cases.push_back({"huge event count", WithCrc(b), flight::Refusal::Damaged});
    }
    for (const Case& c : cases) {
        const flight::DecodedRun d = flight::DecodeRun(c.bytes);
        EXPECT_EQ(d.refusal, c.refusal) << c.what << ": " << d.reason;
        if (!d.ok()) {
            EXPECT_FALSE(d.reason.empty()) << c.what;
        }
    }
}

// These records go to ReFly as structs, without encoding or a checksum, so the refusals come from
// the rules of flight and not from the reader.
TEST(ReFly, RefusesImpossibleInputAndUnknownRules) {
    struct Case {
        const char* what;
        flight::RunRecord record;
        flight::Refusal refusal;
    };
    std::vector<Case> cases;
    // Gives a fresh sample with one change, so a case differs from the sample in nothing but the
    // fault it names.
    auto with = [](auto change) {
        flight::RunRecord r = SmallRecord();
        change(r);
        return r;
    };
    cases.push_back({"two presses in one step", with([](auto& r) {
                         r.events = {{40, false}, {40, false}};
                     }),
                     flight::Refusal::ImpossibleInput});
    cases.push_back({"a release first", with([](auto& r) {
                         r.events = {{40, true}};
                     }),
                     flight::Refusal::ImpossibleInput});
    cases.push_back({"no press at all", with([](auto& r) { r.events.clear(); }),
                     flight::Refusal::ImpossibleInput});
    cases.push_back({"unknown game version", with([](auto& r) { r.game_version = "0.9.0"; }),
                     flight::Refusal::UnknownGameVersion});
    cases.push_back({"another physics step", with([](auto& r) { r.fixed_step = 0.01f; }),
                     flight::Refusal::UnsupportedStep});
    cases.push_back({"input long after any run", with([](auto& r) {
                         r.events = {{40, false}, {flight::kMaxSteps + 1, false}};
                     }),
                     flight::Refusal::TooLong});
    // Pressing every 12 steps forever keeps the flyer in the air until it meets a wall; a
    // press after the ground is input the run could not have had.
    cases.push_back({"input after the end", with([](auto& r) {
                         r.events.clear();
                         // This makes 4000 presses, the last at step 40 + 12 * 3999 = 48028. The
                         // run ends long before that, and the presses left over are what gets
                         // refused.
                         for (int s = 40; s < 40 + 12 * 4000; s += 12)
                             r.events.push_back({s, false});
                     }),
                     flight::Refusal::ImpossibleInput});
    for (const Case& c : cases) {
        const flight::ReFlyResult got = flight::ReFly(c.record);
        EXPECT_EQ(got.refusal, c.refusal) << c.what << ": " << got.reason;
    }
}

class RunRecordTest : public FlightTest {
protected:
    // An autopilot run of the game scene that lets go after `frames` and falls; its record.
    // With first_tap, a tap between frames starts the run, as a script's tap does: it comes
    // before the frame's physics steps, and the first wall only after them.
    std::vector<uint8_t> FlyRecorded(uint64_t seed, int frames, float dt, bool first_tap) {
        // Starts from an empty world and clock, so runs in one test do not affect each other. The
        // seed is set before the scene loads, so that what the scene draws follows it.
        engine::World::Reset();
        engine::Time::Reset();
        UserData::ResetForTests();
        engine::Random::SetSeed(seed);
        // Without first_tap the autopilot is on from the start and makes the first tap itself.
        engine::Automation::SetAutopilot(!first_tap);
        LoadGame();
        if (first_tap) {
            Frames(30, dt);
            TapJump();
            engine::Automation::SetAutopilot(true);
        }
        for (int i = 0; i < frames && GameConfig::is_play; ++i) Frames(1, dt);
        engine::Automation::SetAutopilot(false);
        // The record stays empty until the run has ended, so its first bytes are the sign to stop.
        // After 2000 frames the function gives up and returns it empty, which the caller must
        // check.
        for (int i = 0; i < 2000 && RunTape::Instance()->Record().empty(); ++i) Frames(1, dt);
        return RunTape::Instance()->Record();
    }
};

TEST_F(RunRecordTest, GameRunsFlyAgainToTheSameEnd) {
    // Seeds, how long the autopilot flies, the frame time (40, 60 and 144 frames a second) and
    // who starts the run: short and long runs, cages freed and missed.
    struct Case {
        uint64_t seed;
        int frames;
        float dt;
        bool first_tap;
    };
    std::vector<Case> cases;
    const float rates[] = {1.0f / 40, 1.0f / 60, 1.0f / 144};
    // Spreads the cases by remainders. Seed number 4, for example, gives the seed 31676, 200 + 4 *
    // 700 = 3000 autopilot frames, 60 frames a second, and a start by a tap.
    for (uint64_t seed = 1; seed <= 20; ++seed)
        cases.push_back(
            {seed * 7919, 200 + static_cast<int>(seed % 5) * 700, rates[seed % 3], seed % 4 == 0});
    std::vector<size_t> sizes;
    int rescued = 0, delayed = 0;
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = FlyRecorded(c.seed, c.frames, c.dt, c.first_tap);
        ASSERT_FALSE(bytes.empty()) << "seed " << c.seed << ": the run did not end";
        sizes.push_back(bytes.size());
        // Verify decodes the bytes, flies the run again and holds the result against the record's
        // claim.
        const flight::ReFlyResult again = flight::Verify(bytes);
        EXPECT_TRUE(again.ok()) << "seed " << c.seed << ": " << again.reason;
        // The game config still holds the run just flown, so these comparisons must come before
        // the next FlyRecorded.
        EXPECT_EQ(again.outcome.score, GameConfig::score) << "seed " << c.seed;
        EXPECT_EQ(again.outcome.coins, GameConfig::coin) << "seed " << c.seed;
        EXPECT_EQ(again.outcome.rescues, GameConfig::rescue) << "seed " << c.seed;
        rescued += GameConfig::rescue;
        delayed += flight::DecodeRun(bytes).record.course_delay > 0;

        // The middle press a step later (its release with it when it would come first).
        flight::RunRecord moved = flight::DecodeRun(bytes).record;
        auto& ev = moved.events;
        // The middle event may be a release, so the loop below walks back to the nearest press. It
        // stops at index 0 at the latest, where a run has its first press.
        size_t press = ev.size() / 2;
        while (press > 0 && ev[press].release) --press;
        ev[press].step += 1;
        // Keeps the events in order. If a press and its release both came in step 100, the press
        // moves to 101 and the release has to follow it there.
        for (size_t i = press + 1; i < ev.size() && ev[i].step < ev[press].step; ++i) {
            ASSERT_TRUE(ev[i].release) << "presses one step apart: pick another";
            ev[i].step = ev[press].step;
        }
        // Encoding makes a new checksum but keeps the old claim, so the refusal must come from the
        // changed flight and not from damaged bytes.
        const flight::ReFlyResult shifted = flight::Verify(flight::EncodeRun(moved));
        EXPECT_FALSE(shifted.ok()) << "seed " << c.seed << ": a moved press still ends as claimed";

        // Two presses in one step never come from the game.
        flight::RunRecord doubled = flight::DecodeRun(bytes).record;
        // A run starts with a press, so copying the first event puts two presses into the same
        // step and changes nothing else.
        doubled.events.insert(doubled.events.begin() + 1, doubled.events.front());
        EXPECT_EQ(flight::Verify(flight::EncodeRun(doubled)).refusal,
                  flight::Refusal::ImpossibleInput);
    }
    // These two guard the table itself: if the seeds or the course change so that no run frees a
    // cage or has a delayed course, the comparisons above would pass without testing those rules.
    EXPECT_GT(rescued, 0) << "no run freed a cage; the table misses the cage's rules";
    EXPECT_GT(delayed, 0) << "no run placed its first wall after the first tap's steps";
    // Sorted for the report alone: the sizes are printed and not checked, and with twenty runs the
    // median shown is the eleventh smallest.
    std::sort(sizes.begin(), sizes.end());
    std::printf("record bytes over %zu runs: min %zu, median %zu, max %zu\n", sizes.size(),
                sizes.front(), sizes[sizes.size() / 2], sizes.back());
}
