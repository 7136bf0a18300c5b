/*
 * Replays a recorded run beside the player, one recorded step for each FixedUpdate. Awake hides
 * the ghost and looks for the best run, and Start switches the object off when nothing was loaded.
 * The stepper decides the position, and Place adds the sideways shift taken at the first tap. When
 * either run ends, flying_ gives way to fading_, and Update brings the alpha to zero and switches
 * the object off.
 */
#include "flight/ghost.h"

#include <string>

#include "data/comfort.h"
#include "engine/application.h"
#include "engine/durable_file.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/time.h"
#include "flight/char_body.h"
#include "flight/character.h"
#include "flight/core/run_record.h"
#include "flight/game_config.h"
#include "flight/game_manager.h"
#include "flight/run_tape.h"

bool Ghost::Load(std::span<const uint8_t> bytes) {
    // Dropped first, so a refused record also removes a ghost loaded earlier.
    stepper_.reset();
    const flight::DecodedRun run = flight::DecodeRun(bytes);
    if (!run.ok()) {
        engine::LogWarning("No ghost: the best run's record is refused ({})", run.reason);
        return false;
    }
    stepper_.emplace(run.record);
    // A run that is over before its first step counts as not loaded.
    if (stepper_->Done()) {
        engine::LogWarning("No ghost: the best run cannot be flown ({})",
                           stepper_->result().reason);
        stepper_.reset();
        return false;
    }
    character_ = run.record.character;
    if (char_body) {
        char_body->SetKind(CharBody::KindFromInt(character_));
        char_body->UpdateMotion(CharBody::MOTION::IDLE);
    }
    return true;
}

void Ghost::LoadBest() {
    if (!comfort::Ghost() || RunTape::ReplayRun()) return;
    const auto& dir = engine::Application::DataDir();
    if (dir.empty()) return;
    const auto file = dir / "runs" / "best.run";
    std::string text, error;
    const engine::ReadResult read =
        engine::ReadFileCapped(file, flight::kMaxRecordBytes, text, error);
    if (read == engine::ReadResult::Missing) return;  // no best run yet
    if (read != engine::ReadResult::Text) {
        engine::LogWarning("No ghost: {} unreadable: {}", file.string(), error);
        return;
    }
    Load({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void Ghost::Awake() {
    Show(0);
    // A record given through Load before Awake takes precedence over the file.
    if (!Loaded()) LoadBest();
}

void Ghost::Start() {
    // Nothing to fly: nothing to step or draw this run.
    if (!Loaded()) gameObject()->SetActive(false);
}

float Ghost::Alpha() const {
    return flying_ || fading_ ? kAlpha * fade_ : 0;
}

void Ghost::Show(float alpha) {
    if (char_body) char_body->SetColor({1, 1, 1, alpha});
}

void Ghost::FixedUpdate() {
    // Skipped steps are not made up later, so a pause holds the ghost exactly where it was.
    if (!stepper_ || fading_ || !GameConfig::is_play || GameConfig::is_pause) return;
    if (!started_) {
        GameManager* gm = GameManager::Instance();
        if (!gm || !gm->IsFirstTapDone() || !player) return;
        // The player's first tap: the ghost takes off from the same place with its own.
        started_ = true;
        // Skips the recorded wait: if the first press came at step 40, the stepper runs to 40 now,
        // so both first presses coincide.
        while (stepper_->StepCount() < stepper_->FirstPressStep() && stepper_->Advance()) {
        }
        // With the player at 500 and the ghost at 320 the shift is 180, and it stays fixed for the
        // whole flight.
        shift_x_ = player->gameObject()->localPosition().x - stepper_->Place().x;
        flying_ = !stepper_->Done();
        Show(kAlpha);
    }
    if (!flying_) return;
    if (!stepper_->Advance()) {
        flying_ = false;
        fading_ = true;
        if (char_body) char_body->UpdateMotion(CharBody::MOTION::DIE);
    } else if (char_body) {
        char_body->UpdateMotion(stepper_->Rising() ? CharBody::MOTION::FLY
                                                   : CharBody::MOTION::IDLE);
    }
    Place();
}

void Ghost::Place() {
    const flight::Point at = stepper_->Place();
    const engine::Vec3 p = gameObject()->localPosition();
    gameObject()->SetLocalPosition({at.x + shift_x_, at.y, p.z});
}

void Ghost::Update() {
    // The player's run over first: the ghost goes too, where it is.
    if (flying_ && !GameConfig::is_play) {
        flying_ = false;
        fading_ = true;
    }
    if (!fading_) return;
    // From 1 to 0 in half a second: after 0.1 s fade_ is 0.8 and the alpha 0.28.
    fade_ -= engine::Time::DeltaTime() / kFadeSeconds;
    if (fade_ <= 0) {
        fade_ = 0;
        fading_ = false;
        gameObject()->SetActive(false);
    }
    Show(kAlpha * fade_);
}
