// A run in the game scene: demo, first tap, flight physics, contacts, coins, pause, back key.
#include <algorithm>
#include <cmath>

#include "engine/physics.h"
#include "flight/coin_item.h"
#include "flight/guide_ui.h"
#include "flight/prison_item.h"
#include "flight_fixture.h"
#include "framework/number_ui.h"
#include "framework/popup_base.h"
#include "framework/zelm_defines.h"
#include "framework/zelm_screen_fader.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/panel.h"
#include "ui/texture.h"
#include "ui/widget.h"

namespace {
constexpr float kStep = 0.02f;  // one frame = exactly one physics step
PopupBase* FindPopup(const char* name) {
    engine::GameObject* go = engine::GameObject::Find(name, true);
    return go ? go->GetComponent<PopupBase>() : nullptr;
}
bool IsOpen(GameManager* gm, const char* name) {
    return std::any_of(gm->OpenPopupList.begin(), gm->OpenPopupList.end(),
                       [&](PopupBase* p) { return p->gameObject()->name() == name; });
}
engine::Collider2D& ColliderOf(const char* name) {
    return *engine::GameObject::Find(name, true)->GetComponent<engine::Collider2D>();
}
}  // namespace

TEST_F(FlightTest, DemoGlidesWithoutWallsUntilTheFirstPress) {
    LoadGame();
    const engine::Vec3 start = flyer().gameObject()->localPosition();
    Frames(60);
    EXPECT_TRUE(GameConfig::is_play);
    EXPECT_NEAR(flyer().gameObject()->localPosition().x - start.x, 100, 4);  // 100 units a second
    EXPECT_EQ(flyer().gameObject()->localPosition().y, start.y);
    EXPECT_TRUE(InUse(field().pool_wall_top).empty());
    EXPECT_TRUE(gm->guide_ui->gameObject()->activeSelf());
    EXPECT_FALSE(gm->btn_pause->gameObject()->activeSelf());
    EXPECT_FALSE(flyer().is_control);

    // The first press both starts the run and gives the first impulse.
    PressJump();
    EXPECT_TRUE(flyer().is_control);
    EXPECT_EQ(flyer().speed, flyer().default_speed);
    EXPECT_FLOAT_EQ(flyer().fly, 16);
    EXPECT_TRUE(gm->btn_pause->gameObject()->activeSelf());
    EXPECT_FALSE(gm->guide_ui->gameObject()->activeSelf());
    // The first wall comes in that same frame, one view width ahead of the camera.
    Frames(1);
    const auto walls = InUse(field().pool_wall_top);
    ASSERT_EQ(walls.size(), 1u);
    const float cam_x = field().camera->gameObject()->localPosition().x;
    EXPECT_NEAR(walls[0]->localPosition().x, cam_x + field().width, 7);
    EXPECT_EQ(field().wall_x, walls[0]->localPosition().x + field().wall_distance);
}

TEST_F(FlightTest, ImpulseAndGravityPerStep) {
    LoadGame();
    PressJump();  // the run starts with fly = 800 * 0.02
    ReleaseJump();
    float x = flyer().gameObject()->localPosition().x, y = flyer().gameObject()->localPosition().y;
    for (float expected_dy : {15.f, 14.f, 13.f, 12.f}) {
        Frames(1, kStep);
        const engine::Vec3 p = flyer().gameObject()->localPosition();
        EXPECT_NEAR(p.x - x, 6, 1e-3);  // 300 units a second
        EXPECT_NEAR(p.y - y, expected_dy, 1e-3);
        x = p.x;
        y = p.y;
    }
    // A tap while rising restarts the rise; taps do not add up.
    PressJump();
    EXPECT_FLOAT_EQ(flyer().fly, 16);
    // Holding the finger down gives no more impulses; a new touch gives one.
    Frames(10, kStep);
    EXPECT_FLOAT_EQ(flyer().fly, 6);
    ReleaseJump();
    Frames(1, kStep);
    EXPECT_FLOAT_EQ(flyer().fly, 5);
    PressJump();
    EXPECT_FLOAT_EQ(flyer().fly, 16);
}

TEST_F(FlightTest, ContactsByTag) {
    LoadGame();
    TapJump();
    Frames(2, kStep);
    engine::GameObject* wall = InUse(field().pool_wall_bot).at(0);
    engine::Collider2D& wall_col = *wall->GetComponent<engine::Collider2D>();
    Character& c = flyer();

    // Ceiling: a rising flyer turns at once; a falling one is left alone.
    c.fly = 10;
    c.OnHitStay(ColliderOf("CeilingCollider"));
    EXPECT_EQ(c.fly, -c.gravity);
    c.fly = -3;
    c.OnHitStay(ColliderOf("CeilingCollider"));
    EXPECT_EQ(c.fly, -3);

    // Wall: control and forward motion are lost, a rise is cut, the fall goes on.
    c.fly = 10;
    c.OnHitEnter(wall_col);
    EXPECT_FALSE(c.is_control);
    EXPECT_FALSE(c.is_play);
    EXPECT_TRUE(c.is_move);
    EXPECT_EQ(c.fly, 0);
    EXPECT_TRUE(GameConfig::is_play) << "a wall alone does not end the run";
    c.Jump();
    EXPECT_EQ(c.fly, 0) << "no impulse after a wall";
    c.fly = -4;
    c.OnHitEnter(wall_col);  // a second wall while falling only keeps the fall
    EXPECT_EQ(c.fly, -4);

    // Ground: everything stops and the run is over, once.
    c.OnHitEnter(ColliderOf("GroundCollider"));
    EXPECT_FALSE(c.is_move);
    EXPECT_FALSE(GameConfig::is_play);
    EXPECT_EQ(c.char_body->Motion(), CharBody::MOTION::DIE);
    gm->GameOver();  // a second game over does nothing
    // The result popup opens one frame and 0.3 s later.
    Frames(10);
    EXPECT_FALSE(IsOpen(gm, "Popup_GameResult"));
    Frames(12);
    EXPECT_TRUE(IsOpen(gm, "Popup_GameResult"));
}

TEST_F(FlightTest, FallAfterAWallEndsTheRunOnTheGround) {
    LoadGame();
    TapJump();
    // Without taps the flyer sinks to the ground; the run ends there.
    for (int i = 0; i < 300 && GameConfig::is_play; ++i) Frames(1);
    EXPECT_FALSE(GameConfig::is_play);
    EXPECT_FALSE(flyer().is_move);
    EXPECT_NEAR(flyer().gameObject()->localPosition().y, FieldManager::kGroundY, 80);
}

TEST_F(FlightTest, CoinsCountOnceAndShowAfterTheirFlyOff) {
    UserData::Instance()->coin = 40;
    LoadGame();
    TapJump();
    auto place_coin = [&](CoinItem::KIND kind) {
        engine::GameObject* go = field().pool_coin->GetObject(true);
        go->SetLocalPosition(flyer().gameObject()->localPosition() + engine::Vec3{6, 0, 0});
        go->GetComponent<CoinItem>()->SetKind(kind);
        return go->GetComponent<CoinItem>();
    };
    CoinItem* coin = place_coin(CoinItem::KIND::NORMAL);
    Frames(1, kStep);
    EXPECT_EQ(GameConfig::score, 1);
    EXPECT_EQ(GameConfig::coin, 1);
    EXPECT_FALSE(coin->is_live);
    EXPECT_EQ(gm->lb_score->text(), "0") << "the display waits for the fly-off";
    Frames(3, kStep);
    EXPECT_EQ(GameConfig::score, 1) << "counted once";
    // It rises, falls back and is then done: the display takes the totals and the pool the coin.
    for (int i = 0; i < 120 && coin->is_active; ++i) Frames(1);
    EXPECT_FALSE(coin->is_active);
    EXPECT_EQ(gm->lb_score->text(), "1");
    EXPECT_FALSE(coin->gameObject()->GetComponent<PoolObject>()->isActive);
    EXPECT_FLOAT_EQ(gm->n_coin->value(), 41);

    CoinItem* big = place_coin(CoinItem::KIND::BIG);
    Frames(1, kStep);
    EXPECT_EQ(GameConfig::score, 2);
    EXPECT_EQ(GameConfig::coin, 4);
    EXPECT_FALSE(big->is_live);
}

TEST_F(FlightTest, PauseStopsTheRunButNotTheRecordClocks) {
    LoadGame();
    TapJump();
    Frames(5);
    engine::Pointer::Press(gm->btn_pause->gameObject());
    engine::Pointer::Release(gm->btn_pause->gameObject());
    Frames(1);
    ASSERT_TRUE(IsOpen(gm, "Popup_Pause"));
    EXPECT_TRUE(GameConfig::is_pause);
    EXPECT_EQ(engine::Time::TimeScale(), 0);

    UserData& record = *UserData::Instance();
    const double play = record.play_time, total = record.total_time;
    const float video = record.video_time, inter = record.interstitial_time;
    const engine::Vec3 pos = flyer().gameObject()->localPosition();
    Frames(60);
    EXPECT_NEAR(record.play_time - play, 1.0, 1e-3);
    EXPECT_NEAR(record.total_time - total, 1.0, 1e-3);
    EXPECT_NEAR(record.interstitial_time - inter, 1.0, 1e-3);
    EXPECT_NEAR(video - record.video_time, 1.0, 1e-3);
    EXPECT_EQ(flyer().gameObject()->localPosition(), pos);

    // Going to the background while paused opens no second pause popup.
    world().BroadcastApplicationPause(true);
    EXPECT_EQ(gm->OpenPopupList.size(), 1u);
}

TEST_F(FlightTest, BackKeyInEachState) {
    LoadGame();
    // Demo: the back key pauses.
    Back();
    EXPECT_TRUE(IsOpen(gm, "Popup_Pause"));
    EXPECT_TRUE(GameConfig::is_pause);
    // Paused: it closes the pause popup and the run resumes.
    Back();
    EXPECT_FALSE(IsOpen(gm, "Popup_Pause"));
    EXPECT_FALSE(GameConfig::is_pause);
    EXPECT_EQ(engine::Time::TimeScale(), 1);
    // A screen effect blocks it.
    ZelmDefines::isEffect = true;
    Back();
    ZelmDefines::isEffect = false;
    EXPECT_TRUE(gm->OpenPopupList.empty());

    // On the result popup it leaves the run for the lobby.
    TapJump();
    for (int i = 0; i < 600 && !IsOpen(gm, "Popup_GameResult"); ++i) Frames(1);
    ASSERT_TRUE(IsOpen(gm, "Popup_GameResult"));
    EXPECT_TRUE(FindPopup("Popup_GameResult")->isActive());
    static bool went_to_lobby;  // static: the builder outlives this test
    went_to_lobby = false;
    engine::SceneManager::Register("SceneLobby", [] { went_to_lobby = true; });
    Back();
    Frames(3);
    EXPECT_TRUE(went_to_lobby);
    EXPECT_EQ(GameManager::Instance(), nullptr);
}

TEST_F(FlightTest, SpaceAndUpPressTheJumpButton) {
    LoadGame();
    auto key = [&](engine::Key k, bool down) {
        world().SetDriver(
            [k, down] { down ? engine::Input::PressKey(k) : engine::Input::ReleaseKey(k); });
        Frames(1, kStep);
        world().SetDriver(nullptr);
    };
    key(engine::Key::Space, true);  // starts the run with its first impulse
    EXPECT_TRUE(gm->IsFirstTapDone());
    EXPECT_FLOAT_EQ(flyer().fly, 16);  // keys act after the frame's physics step
    Frames(3, kStep);
    EXPECT_FLOAT_EQ(flyer().fly, 13) << "a held key gives no second impulse";
    key(engine::Key::Space, false);
    key(engine::Key::Up, true);
    EXPECT_FLOAT_EQ(flyer().fly, 16);
}

// A key press reaches the jump button only where a touch would: never behind a popup or
// while a fade holds input off.
TEST_F(FlightTest, JumpKeysFollowTheRulesOfATouch) {
    // The opening fade, as the manager scene's fader plays it.
    auto* fader_go = engine::GameObject::Create("Fader");
    engine::GameObject::DontDestroyOnLoad(fader_go);
    auto* fader = fader_go->AddComponent<Zelm_ScreenFader>();
    fader->panel = engine::GameObject::Create("panel", fader_go);
    fader->texture =
        engine::GameObject::Create("texture", fader->panel)->AddComponent<ui::Texture>();
    LoadGame();
    auto key = [&](engine::Key k) {
        for (bool down : {true, false}) {
            world().SetDriver(
                [k, down] { down ? engine::Input::PressKey(k) : engine::Input::ReleaseKey(k); });
            Frames(1, kStep);
        }
        world().SetDriver(nullptr);
    };
    ASSERT_TRUE(fader->is_play);
    key(engine::Key::Space);
    EXPECT_FALSE(gm->IsFirstTapDone()) << "a key got past the fade's input block";
    Frames(15, kStep);  // the fade is over
    ASSERT_FALSE(fader->is_play);

    // The demo phase behind the pause popup: the run must not start.
    Back();
    ASSERT_TRUE(IsOpen(gm, "Popup_Pause"));
    key(engine::Key::Space);
    key(engine::Key::Up);
    EXPECT_FALSE(gm->IsFirstTapDone()) << "the run started behind the pause popup";
    Back();
    ASSERT_FALSE(IsOpen(gm, "Popup_Pause"));
    key(engine::Key::Space);
    ASSERT_TRUE(gm->IsFirstTapDone());

    // Mid-run: no impulse is stored behind the popup to fire on resume.
    Frames(30, kStep);
    Back();
    ASSERT_TRUE(GameConfig::is_pause);
    const float fly = flyer().fly;
    key(engine::Key::Space);
    EXPECT_EQ(flyer().fly, fly) << "an impulse was stored behind the pause popup";
    ui::Camera::SetTouch(true);
}

// The autopilot's finger is a touch too: with something over the jump button it does not
// start the run, and it does once that is gone.
TEST_F(FlightTest, TheAutopilotTapsOnlyWhereATouchReachesTheJumpButton) {
    LoadGame();
    auto* wall = engine::GameObject::Create("wall");
    wall->AddComponent<ui::Panel>()->depth = 1000;
    wall->AddComponent<ui::Widget>()->SetDimensions(4000, 4000);
    wall->AddComponent<engine::BoxCollider2D>()->size = {4000, 4000};
    ui::SetLayerRecursively(wall, ui::kLayerUI);
    engine::Automation::SetAutopilot(true);
    Frames(120, kStep);
    EXPECT_FALSE(gm->IsFirstTapDone()) << "the autopilot tapped through the wall";
    wall->SetActive(false);
    Frames(120, kStep);
    EXPECT_TRUE(gm->IsFirstTapDone());
}

// Game over shakes the course sideways only.
TEST_F(FlightTest, GameOverShakesTheCourseAlongXOnly) {
    LoadGame();
    TapJump();
    engine::GameObject* course = field().gameObject();
    const engine::Vec3 rest = course->localPosition();
    gm->GameOver();
    float widest = 0;
    for (int i = 0; i < 12; ++i) {
        Frames(1, kStep);
        EXPECT_EQ(course->localPosition().y, rest.y) << "frame " << i;
        widest = std::max(widest, std::abs(course->localPosition().x - rest.x));
    }
    EXPECT_GT(widest, 2.0f);  // it did shake
    EXPECT_LE(widest, 20.0f);
}

TEST_F(FlightTest, GoingToTheBackgroundPausesARun) {
    LoadGame();
    TapJump();
    world().BroadcastApplicationPause(true);
    EXPECT_TRUE(IsOpen(gm, "Popup_Pause"));
    EXPECT_TRUE(GameConfig::is_pause);
    world().BroadcastApplicationPause(false);  // coming back leaves it paused
    EXPECT_TRUE(GameConfig::is_pause);
}
