#pragma once
// Ghost: the player's best run flying beside the run, faded, from its record (runs/best.run
// in the data folder). It flies the recorded presses step by step with the flight core's
// rules, so it goes exactly where the best run went: it starts with the player's first tap,
// level with the player, and steps with the run's physics steps.
//
// A run's course is new each time, so on another course the ghost is a marker of the best
// run's pace and height (it passes through walls that were not its own); on the best run's
// own course it threads the same gaps. It has no collider, takes no coin, makes no sound and
// writes no trace, so a run flies and scores the same with or without it. When its run
// reaches the ground, or the player's does, it fades out.
#include <cstdint>
#include <optional>
#include <span>

#include "engine/component.h"
#include "flight/core/refly.h"

class CharBody;
class Character;

class Ghost : public engine::Component {
public:
    static constexpr float kAlpha = 0.35f;
    static constexpr float kFadeSeconds = 0.5f;

    CharBody* char_body = nullptr;
    Character* player = nullptr;

    // The record to fly; false, and the ghost stays hidden, for a record that cannot be
    // flown (damaged, other rules).
    bool Load(std::span<const uint8_t> record_bytes);
    // The best run of the data folder, when the switch is on and the run is the player's own
    // (a watched run has no ghost).
    void LoadBest();

    bool Loaded() const { return stepper_.has_value(); }
    bool Flying() const { return flying_; }
    int Kind() const { return character_; }
    float Alpha() const;

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;

private:
    void Show(float alpha);
    void Place();

    std::optional<flight::RunStepper> stepper_;
    int character_ = 0;
    bool started_ = false;  // level with the player since its first tap
    bool flying_ = false;
    bool fading_ = false;
    float shift_x_ = 0;  // the player's x at the first tap less the ghost's
    float fade_ = 1;     // of kAlpha
};
