#include "app/ui_probe.h"

#include <gtest/gtest.h>

#include "ui/button.h"
#include "ui/label.h"
#include "ui/panel.h"
#include "ui/ui_fixture.h"

namespace {

using engine::GameObject;

// Buttons whose faces are labels (drawn without an atlas), in the headless 720 x 1280 view.
class UiProbeTest : public UiTest {
protected:
    GameObject* Face(const std::string& name, float x, float y, int w, int h, int depth,
                     GameObject* parent = nullptr) {
        GameObject* o = GameObject::Create(name, parent);
        o->SetLocalPosition({x, y, 0});
        auto* l = o->AddComponent<ui::Label>();
        l->SetDimensions(w, h);
        l->depth = depth;
        l->SetText("text");
        return o;
    }
    ui::Button* ButtonAt(const std::string& name, float x, float y, GameObject* parent = nullptr) {
        GameObject* o = Face(name, x, y, 200, 100, 1, parent);
        o->AddComponent<engine::BoxCollider2D>()->size = {200, 100};
        return o->AddComponent<ui::Button>();
    }
    nlohmann::ordered_json Listed(const std::string& path) {
        for (auto& b : snap["buttons"])
            if (b["path"] == path) return b;
        return nullptr;
    }
    void Snap() {
        Frames(1);
        snap = dorvik::UiProbe::Snapshot();
    }
    nlohmann::ordered_json snap;
};

TEST_F(UiProbeTest, ListsWhatAPlayerCanSeeAndClickInWindowPixels) {
    ButtonAt("plain", 0, 0);
    ButtonAt("off", 0, 300)->SetEnabled(false);
    ButtonAt("hidden", 0, -300);
    ButtonAt("half", 200, 300);
    ButtonAt("edge", 300, 0);  // partly past the right edge of the 720-wide view
    // A popup's cover over "hidden" and over the left half of "half".
    GameObject* popup = GameObject::Create("popup");
    popup->AddComponent<ui::Panel>()->depth = 10;
    Face("cover", 0, -300, 400, 300, 0, popup);
    Face("cover2", 150, 300, 100, 100, 0, popup);
    Snap();

    EXPECT_EQ(snap["w"], 720);
    EXPECT_EQ(snap["h"], 1280);
    auto plain = Listed("plain");
    ASSERT_FALSE(plain.is_null()) << snap.dump();
    EXPECT_EQ(plain["x"], 260);
    EXPECT_EQ(plain["y"], 590);
    EXPECT_EQ(plain["w"], 200);
    EXPECT_EQ(plain["h"], 100);
    EXPECT_EQ(plain["cx"], 360);
    EXPECT_EQ(plain["cy"], 640);
    EXPECT_EQ(snap["disabled"], nlohmann::ordered_json::array({"off"}));
    EXPECT_TRUE(Listed("hidden").is_null());
    EXPECT_EQ(snap["covered"], 1);
    // Half covered: the click point is on the part that shows, right of the cover.
    auto half = Listed("half");
    ASSERT_FALSE(half.is_null());
    EXPECT_GT(half["cx"].get<int>(), 360 + 200);
    // Only its part inside the window counts.
    auto edge = Listed("edge");
    ASSERT_FALSE(edge.is_null());
    EXPECT_EQ(edge["x"], 560);
    EXPECT_EQ(edge["w"], 160);
}

TEST_F(UiProbeTest, AButtonInsideATouchableEntryIsListedWhateverTheHitTestPicks) {
    // A list entry with its own touch area and a caption drawn above the button's face: the
    // probe goes by what is drawn, so a click on the button can be checked for its effect.
    GameObject* entry = Box("entry", 0, 0, 560, 130);
    Face("bg", 0, 0, 560, 130, 0, entry);
    ButtonAt("btn_get", 180, 0, entry);
    Face("caption", 180, 0, 100, 40, 5, entry->FindChild("btn_get"));
    // A scroll view clips away an entry further down.
    GameObject* sv = GameObject::Create("sv");
    auto* panel = sv->AddComponent<ui::Panel>();
    panel->clipping = true;
    panel->clip_size = {720, 400};
    ButtonAt("scrolled_away", 0, -500, sv);
    Snap();
    EXPECT_FALSE(Listed("entry/btn_get").is_null()) << snap.dump();
    EXPECT_TRUE(Listed("sv/scrolled_away").is_null());
    EXPECT_EQ(snap["covered"], 0);
}

}  // namespace
