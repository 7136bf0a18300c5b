#include <gtest/gtest.h>

#include "ui/button.h"
#include "ui/panel.h"
#include "ui/sprite.h"
#include "ui_fixture.h"

namespace {

using engine::GameObject;
using Type = engine::PointerEvent::Type;

class HitTest : public UiTest {
protected:
    GameObject* At(float x, float y) { return ui::Camera::HitTest(Px(x, y)); }
};

TEST_F(HitTest, PicksTheTopMostWidgetUnderThePointer) {
    GameObject* low = Widget("low", 0, 0, 1);
    GameObject* high = Widget("high", 50, 0, 5);
    Frames(1);
    EXPECT_EQ(At(-80, 0), low);  // only the low one there
    EXPECT_EQ(At(20, 0), high);  // both: the higher depth wins
    EXPECT_EQ(At(0, 300), nullptr);

    // A panel's depth outranks the depth of widgets in other panels.
    GameObject* popup = GameObject::Create("popup");
    popup->AddComponent<ui::Panel>()->depth = 10;
    GameObject* in_popup = Widget("in_popup", 0, 0, 0, popup);
    Frames(1);
    EXPECT_EQ(At(20, 0), in_popup);

    // Inactive objects and disabled colliders take nothing.
    popup->SetActive(false);
    high->GetComponent<engine::BoxCollider2D>()->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(At(20, 0), low);
}

TEST_F(HitTest, ClippedPartsAndOtherLayersAreNotTouchable) {
    GameObject* sv = GameObject::Create("sv");
    auto* panel = sv->AddComponent<ui::Panel>();
    panel->clipping = true;
    panel->clip_size = {100, 100};
    GameObject* item = Widget("item", 0, 0, 1, sv);
    Frames(1);
    EXPECT_EQ(At(30, 0), item);
    EXPECT_EQ(At(80, 0), nullptr);  // on the collider, but outside the clip

    camera_->cullingMask = ui::LayerBit(ui::kLayerUI);
    EXPECT_EQ(At(30, 0), nullptr);  // item is on the default layer
    ui::SetLayerRecursively(sv, ui::kLayerUI);
    EXPECT_EQ(At(30, 0), item);
}

TEST_F(HitTest, AColliderWithoutWidgetRanksByTheWidgetsBelowIt) {
    GameObject* front = Box("front_button", 0, 0, 200, 100);
    // The visible part is a child drawing without a collider of its own (one with a collider
    // takes its touches itself: see the entry and its button below).
    auto* face = GameObject::Create("face", front)->AddComponent<ui::Sprite>();
    face->SetDimensions(200, 100);
    face->depth = 7;
    Widget("back", 0, 0, 3);
    Frames(1);
    EXPECT_EQ(At(0, 0), front);
}

// A list entry that takes touches (to scroll) holding a button that takes its own: the
// button's caption, drawn over everything, is the button's, not the entry's.
TEST_F(HitTest, AButtonInsideATouchableEntryTakesItsOwnTouches) {
    GameObject* entry = Box("entry", 0, 0, 560, 130);
    auto* bg = GameObject::Create("bg", entry)->AddComponent<ui::Sprite>();  // no collider
    bg->SetDimensions(560, 130);
    bg->depth = 2;
    GameObject* button = Widget("btn_get", 190, 0, 4, entry);
    GameObject* caption = GameObject::Create("lb_caption", button);
    caption->AddComponent<ui::Sprite>()->depth = 7;  // drawn over, no collider
    Frames(1);
    EXPECT_EQ(At(190, 0), button);
    EXPECT_EQ(At(-100, 0), entry);
}

TEST_F(HitTest, AFingerAimedAtAnObjectReachesItOnlyWhereATouchWould) {
    GameObject* button = Widget("button", 0, 0, 4);
    GameObject::Create("label", button)->AddComponent<ui::Sprite>()->depth = 9;
    GameObject* parent = Box("parent", 0, 300, 200, 100);  // no drawing of its own
    GameObject* child = Widget("child", 0, 0, 1, parent);  // its middle is the child's
    GameObject* far = Widget("far", 2000, 0, 4);
    Frames(1);
    struct Case {
        const char* what;
        GameObject* target;
        GameObject* taker;
        bool reaches;
    };
    auto check = [&](const Case& c) {
        SCOPED_TRACE(c.what);
        ui::Camera::Aim aim = ui::Camera::AimAt(c.target);
        EXPECT_EQ(aim.taker, c.taker);
        EXPECT_EQ(aim.reaches, c.reaches);
    };
    check({"its middle, under a label without collider", button, button, true});
    check({"a child that takes touches at its middle", parent, child, true});
    check({"off the screen", far, nullptr, false});
    EXPECT_FALSE(ui::Camera::AimAt(far).on_screen);
    EXPECT_FLOAT_EQ(ui::Camera::AimAt(button).pixels.x, 360);

    GameObject* cover = GameObject::Create("cover");
    cover->AddComponent<ui::Panel>()->depth = 10;
    Widget("box", 0, 0, 0, cover);
    Frames(1);
    check({"covered by a popup", button, cover->FindChild("box"), false});
    ui::Camera::SetTouch(false);
    check({"touch off", child, nullptr, false});
    ui::Camera::SetTouch(true);
}

class ButtonInputTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        GameObject* o = Box("btn", 0, 0, 200, 100);
        sprite = o->AddComponent<ui::Sprite>();
        sprite->SetDimensions(200, 100);
        button = o->AddComponent<ui::Button>();
        button->onClick.push_back([this] { ++clicks; });
        button->onPress = [this](bool p) { presses.push_back(p); };
        Frames(1);
    }
    void Gesture(std::vector<std::pair<Type, engine::Vec2>> steps) {
        for (auto& [type, at] : steps) PointerAt(type, at.x, at.y);
    }
    ui::Sprite* sprite = nullptr;
    ui::Button* button = nullptr;
    int clicks = 0;
    std::vector<bool> presses;
};

TEST_F(ButtonInputTest, ClickPressAndThresholds) {
    struct Case {
        const char* what;
        float move;  // pointer travel between down and up
        float click_threshold;
        bool touch;
        bool enabled;
        int clicks;
        size_t presses;
    };
    const Case cases[] = {
        {"a tap clicks", 0, 20, true, true, 1, 2},
        {"a small wobble still clicks", 15, 20, true, true, 1, 2},
        {"a drag is not a click", 40, 20, true, true, 0, 2},
        {"a raised threshold lets it click", 40, 100, true, true, 1, 2},
        {"touch off takes nothing", 0, 20, false, true, 0, 0},
        {"a disabled button ignores it", 0, 20, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clicks = 0;
        presses.clear();
        ui::Camera::SetTouchThreshold(c.click_threshold);
        ui::Camera::SetTouch(c.touch);
        button->SetEnabled(c.enabled);
        Gesture({{Type::Down, {0, 0}},
                 {Type::Move, {c.move / 2, 0}},
                 {Type::Move, {c.move, 0}},
                 {Type::Up, {c.move, 0}}});
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(presses.size(), c.presses);
    }
}

TEST_F(ButtonInputTest, PressedAndDisabledLooks) {
    button->pressedColor = engine::Color::RGBA(10, 20, 30);
    button->disabledColor = engine::Color::RGBA(1, 2, 3);
    PointerAt(Type::Down, 0, 0);
    EXPECT_EQ(sprite->color, button->pressedColor);
    EXPECT_FLOAT_EQ(button->gameObject()->localScale().x, button->pressedScale);
    PointerAt(Type::Up, 0, 0);
    EXPECT_EQ(sprite->color, engine::Color::White());
    EXPECT_FLOAT_EQ(button->gameObject()->localScale().x, 1);
    button->SetEnabled(false);
    EXPECT_EQ(sprite->color, button->disabledColor);
    button->SetEnabled(true);

    // Sprite swaps, and a sprite the game changed meanwhile is what comes back.
    button->pressedSprite = "button_pressed";
    sprite->SetSprite("switch_on");
    PointerAt(Type::Down, 0, 0);
    EXPECT_EQ(sprite->spriteName(), "button_pressed");
    PointerAt(Type::Up, 0, 0);
    EXPECT_EQ(sprite->spriteName(), "switch_on");
}

}  // namespace
