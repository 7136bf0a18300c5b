// The game scene as built: the interface over the course, the opening fade against a pause,
// and the view's edges against a window that changes size.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/pointer.h"
#include "flight/character.h"
#include "flight/field_manager.h"
#include "flight/game_bg.h"
#include "flight/popup_pause.h"
#include "scene_fixture.h"
#include "ui/button.h"
#include "ui/sprite.h"
#include "ui/texture.h"

namespace {

using GameSceneTest = SceneTest;

TEST_F(GameSceneTest, InterfaceCollidersCoverTheCourseButNeverMeetTheFlyer) {
    GameManager* gm = StartGame();
    ASSERT_NE(gm, nullptr);
    auto* flyer = gm->character->gameObject()->GetComponent<engine::BoxCollider2D>();
    auto* jump = gm->btn_jump->gameObject()->GetComponent<engine::BoxCollider2D>();
    // The jump button lies over the flyer: only the filter keeps them apart.
    EXPECT_TRUE(flyer->WorldBounds().Overlaps(jump->WorldBounds()));
    std::vector<engine::Collider2D*> hud;
    Find("SceneGame/Root/UI")->GetComponentsInChildren(hud, true);
    ASSERT_GT(hud.size(), 3u);
    for (engine::Collider2D* c : hud) EXPECT_FALSE(flyer->Meets(*c)) << c->gameObject()->name();

    // The run still starts from the jump button, and nothing but the course is touched.
    engine::Pointer::Press(gm->btn_jump->gameObject());
    Frames(1);
    engine::Pointer::Release(gm->btn_jump->gameObject());
    Frames(120);
    EXPECT_EQ(Events("run_start").size(), 1u);
    for (auto& e : Events("contact")) EXPECT_NE(e.value("tag", ""), "Untagged");
}

TEST_F(GameSceneTest, PauseDuringTheOpeningFadeIsNeverCovered) {
    GameManager* gm = StartGame();
    ASSERT_NE(gm, nullptr);
    Zelm_ScreenFader* fader = Zelm_ScreenFader::Instance();
    ASSERT_NE(fader, nullptr);
    ASSERT_TRUE(fader->is_play);  // the opening fade is under way

    engine::World::Get().BroadcastApplicationPause(true);
    Frames(30);  // game time stands still while paused
    auto* pause = Get<PopupPause>("Popup_Pause");
    ASSERT_TRUE(pause->gameObject()->activeInHierarchy());
    EXPECT_FALSE(fader->panel->activeInHierarchy() && fader->texture->alpha > 0)
        << "the pause popup sits under the fader's cover";
    EXPECT_TRUE(ui::Camera::TouchOn());

    engine::Pointer::Press(pause->btn_continue->gameObject());
    Frames(1);
    engine::Pointer::Release(pause->btn_continue->gameObject());
    Frames(2);
    EXPECT_FALSE(pause->gameObject()->activeInHierarchy());
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
}

// Everything placed against the view's edges, for one scene.
struct Edges {
    engine::GameObject *left, *right;
};

void ExpectEdgesAt(const Edges& e, float half, const char* what) {
    EXPECT_FLOAT_EQ(e.left->localPosition().x, -half) << what;
    EXPECT_FLOAT_EQ(e.right->localPosition().x, half) << what;
}

TEST_F(GameSceneTest, ViewEdgesGroundAndCeilingFollowTheWindow) {
    GameManager* gm = StartGame();
    ASSERT_NE(gm, nullptr);
    FieldManager* field = gm->field_manater;
    auto* bg = Get<GameBG>("SceneGame/Root/World/GameBG");
    ASSERT_NE(bg, nullptr);
    for (int width : {1440, 2400, 540, 720}) {
        SCOPED_TRACE(width);
        SetWindow(width, 1280);
        Frames(2);
        const float half = width / 2.0f;  // 1280 pixels high: one pixel is one unit
        ExpectEdgesAt({field->pos_left, field->pos_right}, half, "course");
        ExpectEdgesAt({bg->pos_left, bg->pos_right}, half, "backdrop");
        EXPECT_FLOAT_EQ(field->width, 2 * half);
        EXPECT_FLOAT_EQ(bg->width, 2 * half);

        // Ground and ceiling: tiles and colliders reach past both edges of the view.
        const float cam_x = gm->camera_game->gameObject()->position().x;
        for (const char* strip : {"Ground", "Ceiling"}) {
            SCOPED_TRACE(strip);
            float lo = 1e9f, hi = -1e9f;
            std::vector<ui::Sprite*> tiles;
            Find(std::string("SceneGame/Root/World/") + strip)->GetComponentsInChildren(tiles);
            for (ui::Sprite* t : tiles) {
                const engine::Rect r = t->WorldRect();
                lo = std::min(lo, r.x);
                hi = std::max(hi, r.x + r.w);
            }
            EXPECT_LE(lo, cam_x - half);
            EXPECT_GE(hi, cam_x + half);
            auto* hit = Get<engine::BoxCollider2D>(std::string("CameraGame/") + strip + "Collider");
            const engine::Rect r = hit->WorldBounds();
            EXPECT_LE(r.x, cam_x - half);
            EXPECT_GE(r.x + r.w, cam_x + half);
        }
    }
}

TEST_F(GameSceneTest, LobbyBackdropEdgesFollowTheWindow) {
    Start("SceneLobby");
    auto* bg = Get<GameBG>("SceneLobby/Root/World/GameBG");
    ASSERT_NE(bg, nullptr);
    SetWindow(1600, 1280);
    Frames(2);
    ExpectEdgesAt({bg->pos_left, bg->pos_right}, 800, "lobby backdrop");
    EXPECT_FLOAT_EQ(bg->width, 1600);
}

}  // namespace
