/*
 * Moves the flyer and applies its contacts as plain functions over a caller's FlyerState. The
 * start functions set speed and flags, StepFlyer reads them to move the place, and the contact
 * functions change flags or fly for the following step.
 */
#include "flight/core/flight_rules.h"

#include <algorithm>
#include <cmath>

namespace flight {

Box Box::At(Point place, Point offset, float w, float h) {
    // The same sums, in the same order, as the engine's collider bounds.
    const float cx = offset.x + place.x, cy = offset.y + place.y;
    const float aw = std::fabs(w), ah = std::fabs(h);
    return {cx - aw / 2, cy - ah / 2, aw, ah};
}

// With height 100 and width 120 the box is 96 by 95; its centre lies 52.5 up for a Bottom gap and
// 47.5 for Top.
WallCollider WallColliderFor(float height, float picture_width, GapEnd gap) {
    height = std::max(height, 0.0f);
    const float hit = std::max(height - geometry::kCapInset, 0.0f);
    return {picture_width * geometry::kPillarShare, hit,
            (gap == GapEnd::Bottom ? height - hit : 0) + hit / 2};
}

bool StepFlyer(FlyerState& f, Point& place, float dt) {
    if (f.is_play) place.x += dt * f.speed;
    if (!f.is_move) return false;
    const bool rising = f.fly > 0;
    // Gravity comes off before the move: a default tap at 0.02 s sets fly to 16, so the first step
    // rises 15.
    f.fly -= f.gravity * dt;
    place.y += f.fly;
    return rising;
}

float FollowCamera(float camera_x, float flyer_x) {
    const float target = flyer_x + geometry::kCameraLead;
    // Rounding may leave this a bit off target, so simplifying it could change a re-flown run.
    return camera_x + (target - camera_x);
}

bool Jump(FlyerState& f, float fixed_dt) {
    if (!f.is_control) return false;
    f.fly = f.jump_power * fixed_dt;
    return true;
}

void StartDemo(FlyerState& f) {
    f.speed = geometry::kDemoSpeed;
    f.is_play = true;
}

void StartRun(FlyerState& f) {
    f.is_control = true;
    f.is_play = true;
    f.speed = f.default_speed;
    f.is_move = true;
}

// is_move stays set, so the flyer still falls until HitGround.
void HitWall(FlyerState& f) {
    f.is_control = false;
    f.is_play = false;
    if (f.fly > 0) f.fly = 0;
}

void HitGround(FlyerState& f) {
    f.is_control = false;
    f.is_play = false;
    f.is_move = false;
}

void StayAtCeiling(FlyerState& f) {
    if (f.is_play && f.fly > 0) f.fly = -f.gravity;
}

}  // namespace flight
