// Script taps, presses and drags are a finger on the screen: they reach their object only
// where a touch at its middle would, and a line that would not fails naming what took it.
#include "app/script_runner.h"

#include <gtest/gtest.h>

#include "engine/script.h"
#include "engine/time.h"
#include "ui/panel.h"
#include "ui/sprite.h"
#include "ui/ui_fixture.h"

namespace {

using engine::GameObject;

// Counts what the pointer sends to its object.
class Recorder : public engine::Component {
public:
    int presses = 0, releases = 0, clicks = 0;
    engine::Vec2 dragged{};
    // Both edges arrive through this one callback; down tells a press from a release.
    void OnPress(bool down) override { ++(down ? presses : releases); }
    void OnClick() override { ++clicks; }
    // Adds up the steps, so the total does not depend on how many frames a drag is spread over.
    void OnDrag(engine::Vec2 d) override { dragged = dragged + d; }
    bool WantsUpdate() const override { return false; }
};

class ScriptRunnerTest : public UiTest {
protected:
    GameObject* Thing(const std::string& name, float x, float y, int depth,
                      GameObject* parent = nullptr) {
        GameObject* o = Widget(name, x, y, depth, parent);
        o->AddComponent<Recorder>();
        return o;
    }
    static Recorder& Rec(GameObject* o) { return *o->GetComponent<Recorder>(); }
    // Plays the script to its end (and a few frames past it).
    dorvik::ScriptRunner& Play(const std::string& text) {
        engine::ScriptParse parse = engine::ParseScript(text);
        // Only records a failure; the actions that were parsed are still played.
        EXPECT_EQ(parse.error, "");
        // Replaces the runner of an earlier Play, so a reference that Play returned before is no
        // longer valid.
        runner_ = std::make_unique<dorvik::ScriptRunner>(std::move(parse.actions));
        // The driver looks up runner_ at each step and does not keep the runner itself, so it
        // follows the replacement.
        world().SetDriver([this] { runner_->Step(engine::Time::UnscaledTimeSinceStart()); });
        Frames(90);
        return *runner_;
    }
    std::unique_ptr<dorvik::ScriptRunner> runner_;
};

TEST_F(ScriptRunnerTest, ATapReachesItsObjectThroughTheHitTest) {
    GameObject* button = Thing("button", 0, 0, 4);
    // The label is drawn above the button, at depth 9 against 4, and has no Recorder; the tap must
    // still arrive at the button.
    GameObject::Create("label", button)->AddComponent<ui::Sprite>()->depth = 9;
    Frames(1);
    dorvik::ScriptRunner& run = Play("0.1 tap button\n0.5 press button\n0.7 release button\n");
    EXPECT_TRUE(run.Errors().empty()) << run.Errors().front();
    // Two of each: one from the tap, one from the separate press and release.
    EXPECT_EQ(Rec(button).presses, 2);
    EXPECT_EQ(Rec(button).releases, 2);
    EXPECT_EQ(Rec(button).clicks, 2);
}

TEST_F(ScriptRunnerTest, ATapThatATouchWouldNotDeliverFailsNamingWhatTookIt) {
    GameObject* under = Thing("under", 0, 0, 4);
    GameObject* popup = GameObject::Create("popup");
    // The panel's depth is compared before the widgets' own, so wall covers under although its
    // depth is 0 against 4.
    popup->AddComponent<ui::Panel>()->depth = 10;
    GameObject* wall = Thing("wall", 0, 0, 0, popup);
    GameObject* far = Thing("far", 3000, 0, 4);
    // Stands apart from the other two, so a press on it goes through; the finger cases below need
    // that.
    GameObject* blocked = Thing("blocked", 0, 400, 4);
    Frames(1);
    struct Case {
        const char* script;
        const char* message;  // part of the error
    };
    // The object at (0, 0) is in the middle of the 720 x 1280 view, hence (360, 640 px). In the
    // two-line scripts the first line succeeds and only the second one fails.
    const Case cases[] = {
        {"0.1 tap under\n",
         "script line 1: tap under: a touch at its middle (360, 640 px) would "
         "reach popup/wall"},
        {"0.1 drag under 0 100\n", "would reach popup/wall"},
        {"0.1 press far\n", "would reach nothing (it is off the screen)"},
        {"0.1 tap gone\n", "no active object named 'gone'"},
        {"0.1 release blocked\n", "no press is holding the finger down"},
        {"0.1 press blocked\n0.1 tap blocked\n", "the finger is still down from line 1"},
        {"0.1 press blocked\n0.3 release under\n", "the finger holds blocked"},
    };
    // The cases share one world, so counts carry over from one to the next. The sum below leaves
    // out blocked, which two of the cases really press.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        dorvik::ScriptRunner& run = Play(c.script);
        ASSERT_EQ(run.Errors().size(), 1u);
        EXPECT_NE(run.Errors()[0].find(c.message), std::string::npos) << run.Errors()[0];
        // A failed line is not played: what covers the object is not touched either.
        EXPECT_EQ(Rec(under).presses + Rec(wall).presses + Rec(far).presses, 0);
    }
    // Input blocked (a fade): nothing takes it.
    const int before = Rec(blocked).presses;
    // The switch is static and not part of this test's objects, so it has to be turned on again at
    // the end.
    ui::Camera::SetTouch(false);
    dorvik::ScriptRunner& run = Play("0.1 tap blocked\n");
    ASSERT_EQ(run.Errors().size(), 1u);
    EXPECT_NE(run.Errors()[0].find("would reach nothing (touch is blocked)"), std::string::npos);
    EXPECT_EQ(Rec(blocked).presses, before);
    ui::Camera::SetTouch(true);
}

TEST_F(ScriptRunnerTest, ADragMovesTheFingerByItsDistanceThenLiftsIt) {
    GameObject* list = Thing("list", 0, 0, 4);
    Frames(1);
    dorvik::ScriptRunner& run = Play("0.1 drag list 0 -300\n0.6 tap list\n");
    EXPECT_TRUE(run.Errors().empty()) << run.Errors().front();
    EXPECT_FLOAT_EQ(Rec(list).dragged.x, 0);
    EXPECT_FLOAT_EQ(Rec(list).dragged.y, -300);
    // One release ends the drag and one ends the tap.
    EXPECT_EQ(Rec(list).releases, 2);
    EXPECT_EQ(Rec(list).clicks, 1) << "a drag is no click; the tap after it is";
}

}  // namespace
