/*
 * Counts physics steps, stamps jump presses and releases with that count, and turns them into an
 * encoded record when the run ends. FixedUpdate first feeds any replay events and then counts the
 * step, while OnJump and OnCourseStart read the current count. OnGameOver only sets a flag;
 * LateUpdate sees it and calls Finish once. Finish either reports a playback or keeps the files
 * and hands a qualifying run to the backend. Folders, the replay and the last run's answer live in
 * one static settings object that outlasts the single tape.
 */
#include "flight/run_tape.h"

#include <fmt/format.h>

#include <string_view>

#include "backend/play_fab_base.h"
#include "backend/play_fab_pending.h"
#include "data/comfort.h"
#include "data/user_data.h"
#include "engine/durable_file.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/pointer.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "events/event_manager.h"
#include "flight/character.h"
#include "flight/core/daily_course.h"
#include "flight/core/refly.h"
#include "flight/field_manager.h"
#include "flight/game_config.h"
#include "flight/game_manager.h"
#include "ui/button.h"

namespace fs = std::filesystem;

namespace {
struct TapeSettings {
    fs::path data_dir;
    fs::path record_dir;
    std::string game_version = "1.0.0";
    std::optional<RunTape::Replay> replay;
    RunTape::ReplayEnd on_end;
    // Starts at the largest value so that the first NextRunSeed call finds a different generation
    // and takes the stream's own seed.
    uint64_t seed_generation = UINT64_MAX;
    bool last_run_sent = false;
    std::optional<nlohmann::json> last_run_answer;
};
TapeSettings& Settings() {
    static TapeSettings s;
    return s;
}

std::vector<uint8_t> ReadSmallFile(const fs::path& file) {
    std::string text;
    std::string error;
    // Any result but Text gives empty bytes, which Keep passes to DecodeRun like a file's content.
    if (engine::ReadFileCapped(file, flight::kMaxRecordBytes, text, error) !=
        engine::ReadResult::Text)
        return {};
    return {text.begin(), text.end()};
}

bool WriteRecord(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    // The error code is not read: if the folder could not be made, the write below fails and is
    // logged.
    fs::create_directories(file.parent_path(), ec);
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (engine::WriteFileDurably(file, text, error)) return true;
    engine::LogWarning("Run record {} not written: {}", file.string(), error);
    return false;
}
}  // namespace

void RunTape::SetFolders(fs::path data_dir, fs::path record_dir) {
    Settings().data_dir = std::move(data_dir);
    Settings().record_dir = std::move(record_dir);
}

void RunTape::SetGameVersion(std::string version) {
    Settings().game_version = std::move(version);
}

const std::string& RunTape::GameVersion() {
    return Settings().game_version;
}

void RunTape::SetReplay(const flight::RunRecord& r, ReplayEnd on_end) {
    // Filled by position, so this order must follow the fields of Replay in the header.
    Settings().replay = Replay{r.run_seed,   {r.cage_possible, r.cage_candidates},
                               r.view_width, r.character,
                               r.events,     r.course_delay,
                               r.claim};
    Settings().on_end = std::move(on_end);
}

void RunTape::ClearReplay() {
    Settings().replay.reset();
    Settings().on_end = nullptr;
}

const RunTape::Replay* RunTape::ReplayRun() {
    // Points into the shared settings, so it holds only until SetReplay or ClearReplay changes the
    // replay.
    return Settings().replay ? &*Settings().replay : nullptr;
}

uint64_t RunTape::NextRunSeed() {
    // The day's course is everyone's that day: its seed comes from the date, not the stream.
    if (const uint64_t day = flight::DailySeed(GameConfig::daily_day)) return day;
    TapeSettings& s = Settings();
    // The generation is remembered, so only the first call after a reseed returns the stream's
    // seed; later calls draw the next number from it.
    if (s.seed_generation != engine::Random::Generation()) {
        s.seed_generation = engine::Random::Generation();
        return engine::Random::StreamSeed("course");
    }
    return engine::Random::Stream("course").Next();
}

bool RunTape::LastRunSent() {
    return Settings().last_run_sent;
}

const std::optional<nlohmann::json>& RunTape::LastRunAnswer() {
    return Settings().last_run_answer;
}

void RunTape::OnRunAnswer(const std::string& function, const nlohmann::json& result) {
    // Kept here, not by the result popup: the answer may come before the popup first opens.
    if (function == "submitRun" && Settings().last_run_sent && !Settings().last_run_answer)
        Settings().last_run_answer = result;
}

int RunTape::CharacterFor(int selected) {
    return ReplayRun() ? ReplayRun()->character : selected;
}

void RunTape::Awake() {
    instance = this;
    // Room for a long run's presses and releases (about 15 minutes at the autopilot's pace) up
    // front, so a press in flight never allocates.
    events_.reserve(8192);
    Settings().last_run_sent = false;
    Settings().last_run_answer.reset();
    EventManager::AddListener(PlayFabBase::RESPONSE_EVENT::CloudScript, this,
                              &RunTape::OnRunAnswer);
}

void RunTape::OnDestroy() {
    // A newer tape may already have put itself here, and the old one must not clear that pointer.
    if (instance == this) instance = nullptr;
}

void RunTape::OnJump(bool pressed) {
    // Input before play starts or after the run is over is not part of the record.
    if (over_ || !GameConfig::is_play) return;
    if (pressed) {
        // A second press in the same step (a key and a touch at once) changes nothing.
        if (last_press_ == steps_) return;
        last_press_ = steps_;
        if (first_press_ < 0) first_press_ = steps_;
        ++held_;
        started_ = true;
        events_.push_back({steps_, false});
    } else if (held_ > 0) {
        // Releases are written only against counted presses. With a key and a touch pressed in the
        // same step, held_ is 1: the first release writes an event and brings it to 0, the second
        // is dropped.
        --held_;
        events_.push_back({steps_, true});
    }
}

void RunTape::OnCourseStart() {
    // Only the first call counts, so later ones cannot move the start.
    if (course_start_ < 0) course_start_ = steps_;
}

void RunTape::OnGameOver() {
    // Without a noted press there is no run to write: over_ stays false and Finish is not called.
    if (started_) over_ = true;
}

void RunTape::FixedUpdate() {
    // Steps outside play or during a pause are not counted, so a pause leaves the recorded step
    // numbers unchanged.
    if (!GameConfig::is_play || GameConfig::is_pause) return;
    ui::Button* jump = btn_jump;
    if (!jump && GameManager::Instance()) jump = GameManager::Instance()->btn_jump;
    if (const Replay* replay = ReplayRun(); replay && jump) {
        // fed_ moves forward only, so events must be in step order; several events of the same
        // step are all fed in this one pass.
        for (; fed_ < replay->events.size() && replay->events[fed_].step <= steps_; ++fed_) {
            if (replay->events[fed_].step < steps_) continue;  // a step this run never had
            engine::GameObject* button = jump->gameObject();
            if (replay->events[fed_].release) {
                engine::Pointer::Release(button);
            } else {
                engine::Pointer::Press(button);  // noted by OnJump, as a player's press is
            }
        }
        // The first wall, where the recorded run's first frame of flight placed it.
        if (field && first_press_ >= 0 && steps_ - first_press_ >= replay->course_delay)
            field->StartCourse();
    }
    // Counted after the feeding, so a replayed press is noted under its recorded number: an event
    // for step 12 is fed while steps_ is 12, and OnJump stamps 12.
    ++steps_;
}

void RunTape::LateUpdate() {
    // After the frame's steps: contacts later in the ground's step still count.
    if (over_ && !finished_) Finish();
}

void RunTape::Finish() {
    finished_ = true;
    // Cleared before the outcome is known, so a played-back run or one kept off the boards is not
    // reported as sent.
    Settings().last_run_sent = false;
    Settings().last_run_answer.reset();
    flight::RunRecord r;
    r.game_version = Settings().game_version;
    r.run_seed = field ? field->RunSeed() : 0;
    r.character =
        character && character->char_body ? static_cast<int>(character->char_body->kind) : 0;
    r.fixed_step = engine::Time::FixedDeltaTime();
    r.view_width = field ? field->StartWidth() : 720;
    if (field) {
        r.cage_possible = field->Cage().possible;
        r.cage_candidates = field->Cage().candidates;
    }
    r.events = events_;
    // Both marks start at -1, so a run that ended before its first wall gives 0. With the first
    // press at step 40 and the wall at step 43 the delay is 3, and a replay starts the course
    // three steps after its own first press.
    r.course_delay =
        course_start_ >= first_press_ && first_press_ >= 0 ? course_start_ - first_press_ : 0;
    const engine::Vec3 at = character ? character->gameObject()->localPosition() : engine::Vec3{};
    r.claim = {GameConfig::score, GameConfig::coin, GameConfig::rescue, steps_,
               flight::EndCheck(steps_, at.x, at.y)};
    bytes_ = flight::EncodeRun(r);

    if (const Replay* replay = ReplayRun()) {
        const bool as_claimed = r.claim == replay->claim;
        engine::Trace::Emit("replay_end", {{"score", r.claim.score},
                                           {"coin", r.claim.coins},
                                           {"rescues", r.claim.rescues},
                                           {"as_claimed", as_claimed}});
        if (Settings().on_end) Settings().on_end(r.claim, as_claimed);
        // A played-back run stops here, so it neither replaces the kept records nor goes to the
        // service.
        return;
    }
    Keep(bytes_, r.claim.score);
    // A new best, and every run of the day's course, goes to the service as the run itself;
    // the service flies it again before a board takes it. Kept until the service answered, so
    // a run flown offline still counts later. A run played slowed down stays off the boards.
    const UserData& user = *UserData::Instance();
    const bool daily = !GameConfig::daily_day.empty();
    if ((GameConfig::IsBestScore() || daily) && r.claim.score > 0 && user.is_privacy &&
        !user.is_ban && comfort::OnWorldBoard()) {
        const std::string record = flight::RunToBase64(bytes_);
        // Set before the hand-over, because OnRunAnswer drops an answer that arrives while this is
        // still false.
        Settings().last_run_sent = true;
        if (PlayFabBase* backend = PlayFabBase::Instance()) {
            backend->SubmitRun(record, GameConfig::daily_day);
        } else {
            PendingRuns::Keep(record, GameConfig::daily_day);
        }
    }
}

void RunTape::Keep(const std::vector<uint8_t>& bytes, int32_t score) {
    const TapeSettings& s = Settings();
    if (!s.data_dir.empty()) {
        const fs::path runs = s.data_dir / "runs";
        WriteRecord(runs / "last.run", bytes);
        const flight::DecodedRun best = flight::DecodeRun(ReadSmallFile(runs / "best.run"));
        // A best record that does not decode counts as none and is replaced. An equal score keeps
        // the older record: 30 against a kept 30 writes nothing.
        if (!best.ok() || score > best.record.claim.score) WriteRecord(runs / "best.run", bytes);
    }
    if (!s.record_dir.empty()) {
        std::error_code ec;
        // Takes the lowest free number: with run-0001.run and run-0003.run present, this run
        // becomes run-0002.run. The loop ends after one write attempt, even a failed one.
        for (int n = 1; n < 1000000; ++n) {
            const fs::path file = s.record_dir / fmt::format("run-{:04}.run", n);
            if (fs::exists(file, ec)) continue;
            WriteRecord(file, bytes);
            break;
        }
    }
}
