#include "ui/anchor.h"

#include <gtest/gtest.h>

#include "ui/sprite.h"
#include "ui_fixture.h"

namespace {

TEST_F(UiTest, AnchorsFollowTheViewEdgesWithOffsets) {
    // Headless the view is 720 x 1280 around the camera: x -360..360, y -640..640.
    camera_->gameObject()->SetLocalPosition({1000, 0, 0});  // a game camera that has moved on
    auto* wall = engine::GameObject::Create("wall");
    auto* sprite = wall->AddComponent<ui::Sprite>();
    auto* anchor = wall->AddComponent<ui::Anchor>();
    anchor->target = camera_;
    anchor->left = -10, anchor->bottom = -10, anchor->right = 10, anchor->top = 10;
    Frames(1);
    engine::Rect r = sprite->WorldRect();
    EXPECT_FLOAT_EQ(r.x, 1000 - 370);
    EXPECT_FLOAT_EQ(r.y, -650);
    EXPECT_FLOAT_EQ(r.w, 740);
    EXPECT_FLOAT_EQ(r.h, 1300);

    // Only the top edge follows: a wall hanging from the top of the view keeps its bottom.
    auto* top_wall = engine::GameObject::Create("wall_top");
    top_wall->SetLocalPosition({1000, 200, 0});
    auto* top_sprite = top_wall->AddComponent<ui::Sprite>();
    top_sprite->pivot = ui::Pivot::Bottom;
    top_sprite->SetDimensions(100, 50);
    auto* top = top_wall->AddComponent<ui::Anchor>();
    top->target = camera_;
    top->anchorLeft = top->anchorRight = top->anchorBottom = false;
    top->UpdateAnchor();
    r = top_sprite->WorldRect();
    EXPECT_FLOAT_EQ(r.y, 200);
    EXPECT_FLOAT_EQ(r.y + r.h, 640);
    EXPECT_FLOAT_EQ(r.w, 100);

    // Not stretching: the object sits at its side of the view plus the offset.
    auto* badge = engine::GameObject::Create("badge");
    auto* side = badge->AddComponent<ui::Anchor>();
    side->target = camera_;
    side->stretch = false;
    side->side = ui::Anchor::Side::BottomRight;
    side->pixelOffset = {-40, 100};
    Frames(1);
    EXPECT_EQ(badge->position(), (engine::Vec3{1000 + 360 - 40, -640 + 100, 0}));
}

}  // namespace
