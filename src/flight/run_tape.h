#pragma once
// RunTape: the run's record, kept while the run is flown. It counts the physics steps the
// flyer moves, notes every press and release of the jump button at the step it came in, and
// at game over writes the record (flight/core/run_record.h): always as the last run, as the
// best run when it beats the best kept, and into the record folder when one is set.
//
// Played back (--replay), it hands the course the record's seed and cage, the controller the
// record's character, and presses the jump button through the pointer at the recorded steps:
// inside the physics step, before the flyer moves, which is where a press between two steps
// lands. The run then flies exactly as it was flown.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "flight/core/course_plan.h"
#include "flight/core/run_record.h"

namespace ui {
class Button;
}
class Character;
class FieldManager;

class RunTape : public engine::Component {
public:
    // A run being played back: the parts of the record the scene needs.
    struct Replay {
        uint64_t run_seed = 0;
        flight::CageSetup cage;
        float view_width = 720;
        int character = 0;
        std::vector<flight::JumpEvent> events;
        int64_t course_delay = 0;
        flight::RunOutcome claim;
    };
    // Told when a played-back run ends: what it scored and whether that is what it claims.
    using ReplayEnd = std::function<void(const flight::RunOutcome& outcome, bool as_claimed)>;

    static RunTape* Instance() { return instance; }
    static inline RunTape* instance = nullptr;

    // Set by the app. The data folder keeps runs/last.run and runs/best.run; the record
    // folder (empty: none) gets every run's record as run-NNNN.run.
    static void SetFolders(std::filesystem::path data_dir, std::filesystem::path record_dir);
    static void SetGameVersion(std::string version);
    static const std::string& GameVersion();
    // Plays every following game scene's run from this record instead of the player.
    static void SetReplay(const flight::RunRecord& record, ReplayEnd on_end);
    static const Replay* ReplayRun();
    static void ClearReplay();
    // The seed of the next run: the first after a new game seed flies the course that seed has
    // always given; each later run draws a new one.
    static uint64_t NextRunSeed();
    // The character the run flies: the record's when played back.
    static int CharacterFor(int selected);
    // The run just ended went to the service to be checked (or waits to go).
    static bool LastRunSent();
    // The service's answer to that run's check, once it came.
    static const std::optional<nlohmann::json>& LastRunAnswer();

    FieldManager* field = nullptr;
    Character* character = nullptr;
    ui::Button* btn_jump = nullptr;  // the replay presses it

    void OnJump(bool pressed);  // from the controller, for every press and release
    void OnGameOver();          // from the controller, once per run
    void OnCourseStart();       // from the course, when it places its first wall
    int64_t Steps() const { return steps_; }
    // The record of the run just ended (empty before the end).
    const std::vector<uint8_t>& Record() const { return bytes_; }

    void Awake() override;
    void OnDestroy() override;
    void OnRunAnswer(const std::string& function, const nlohmann::json& result);
    void FixedUpdate() override;
    void LateUpdate() override;

private:
    void Finish();
    void Keep(const std::vector<uint8_t>& bytes, int32_t score);

    int64_t steps_ = 0;
    int64_t last_press_ = -1;
    int64_t first_press_ = -1;
    int64_t course_start_ = -1;
    int held_ = 0;
    bool started_ = false, over_ = false, finished_ = false;
    size_t fed_ = 0;  // replay events pressed so far
    std::vector<flight::JumpEvent> events_;
    std::vector<uint8_t> bytes_;
};
