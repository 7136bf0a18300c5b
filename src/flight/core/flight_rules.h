#pragma once
// The flight rules without a scene: the flyer's state and step, the contact rules, and the
// course's geometry (every size and place a collider has). The game's components and the
// headless re-fly (flight/core/refly.h) both use these, so a run flown in a window, in a test
// or on the server is the same run.
//
// Positions are layout units, y up; the view is 1280 high and centred on y = 0.
namespace flight {

// The flyer: the fields keep the names the game's components use for them.
struct FlyerState {
    float gravity = 50;      // taken off fly per second of physics time
    float jump_power = 800;  // fly after a tap is jump_power times the physics step
    float fly = 0;           // vertical move per physics step; positive is up
    float default_speed = 300;
    float speed = 0;
    bool is_control = false;  // taps give impulses
    bool is_play = false;     // moves forward
    bool is_move = false;     // gravity and fly apply
};

struct Point {
    float x = 0, y = 0;
};

namespace geometry {
constexpr float kFlyerStartY = 60;
constexpr float kCameraLead = 50;  // the camera looks this far ahead of the flyer
constexpr float kDemoSpeed = 100;
// The flyer's collider fits every character's every flying frame.
constexpr float kFlyerW = 64, kFlyerH = 56;
constexpr Point kFlyerOffset{-1, 2};
constexpr float kCoinSize = 52;
constexpr float kCageW = 150, kCageH = 160;
constexpr float kGroundTop = -370;  // where bottom walls stand and the ground begins
constexpr float kViewTop = 640;
constexpr float kCeilingHeight = 64;
constexpr float kEdgeThick = 400;  // ground and ceiling colliders reach this far beyond the view
constexpr int kWallWidth = 120;
// The wall's art: the pillar fills the middle 96 of the picture's 120 units (only the cap
// juts out past it), and the cap ends 5 units short of the picture's end at the gap. The
// collider keeps to what is drawn, so a flyer dies only on touching the wall.
constexpr float kPillarShare = 0.8f;
constexpr float kCapInset = 5;
}  // namespace geometry

// A box collider as the engine measures it: its centre is the object's place plus the offset.
struct Box {
    float x = 0, y = 0, w = 0, h = 0;  // lower-left corner and size
    static Box At(Point place, Point offset, float w, float h);
    bool Overlaps(const Box& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

// A wall half's collider, measured up from its pivot (the picture's lower edge).
enum class GapEnd { Bottom, Top };  // which end of the picture faces the gap
struct WallCollider {
    float w = 0, h = 0;
    float offset_y = 0;
};
WallCollider WallColliderFor(float height, float picture_width, GapEnd gap);

// One physics step of duration dt: forward while is_play, then gravity while is_move.
// Returns whether the flyer is rising (its body shows the flying look then).
bool StepFlyer(FlyerState& f, Point& place, float dt);
// The camera's x after the flyer moved (the camera's parents are not scaled).
float FollowCamera(float camera_x, float flyer_x);
// A tap: false when the flyer has no control (after a wall, on the ground).
bool Jump(FlyerState& f, float fixed_dt);
void StartDemo(FlyerState& f);
void StartRun(FlyerState& f);

// Contacts. Walls take control and forward motion; the ground stops everything; pressing on
// into the ceiling turns a rise into a fall of one gravity.
void HitWall(FlyerState& f);
void HitGround(FlyerState& f);
void StayAtCeiling(FlyerState& f);

}  // namespace flight
