#include "ui/scroll_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/input.h"
#include "ui/camera.h"
#include "ui/fit_width.h"
#include "ui/list_view.h"
#include "ui/panel.h"
#include "ui/sprite.h"
#include "ui/table.h"
#include "ui_fixture.h"

namespace {

using engine::GameObject;

GameObject* Entry(GameObject* parent, const std::string& name, int w = 80, int h = 80) {
    GameObject* o = GameObject::Create(name, parent);
    o->AddComponent<ui::Sprite>()->SetDimensions(w, h);
    return o;
}

class ScrollViewTest : public UiTest {
protected:
    // A 400-wide clipped panel over six 100-wide entries laid out by a table.
    void SetUp() override {
        UiTest::SetUp();
        GameObject* sv_obj = Box("sv", 0, 0, 400, 200);
        panel = sv_obj->AddComponent<ui::Panel>();
        panel->clipping = true;
        panel->clip_size = {400, 200};
        sv = sv_obj->AddComponent<ui::ScrollView>();
        grid = GameObject::Create("grid", sv_obj);
        grid->SetLocalPosition({-150, 50, 0});
        table = grid->AddComponent<ui::Table>();
        table->sorting = ui::Table::Sorting::Alphabetic;
        table->cellWidth = 100;
        center = grid->AddComponent<ui::CenterOnChild>();
        center->onCenter = [this](GameObject* o) { centered.push_back(o ? o->name() : "null"); };
        center->onFinished = [this] { ++finished; };
        for (int i = 0; i < 6; ++i) Entry(grid, "item_" + std::to_string(i));
    }
    float ClipCentreX() const {
        engine::Rect r = panel->ClipRect();
        return r.x + r.w / 2;
    }
    float OffsetFromCentre(const std::string& name) const {
        return grid->FindChild(name)->position().x - ClipCentreX();
    }
    // Drags by dx per frame, then holds still for hold frames before letting go.
    void Drag(float dx, int frames, int hold = 0) {
        sv->Press(true);
        for (int i = 0; i < frames; ++i) {
            sv->Drag({dx, 0});
            Frames(1);
        }
        Frames(hold);
        sv->Press(false);
    }
    void Settle() { Frames(120); }

    ui::Panel* panel = nullptr;
    ui::ScrollView* sv = nullptr;
    GameObject* grid = nullptr;
    ui::Table* table = nullptr;
    ui::CenterOnChild* center = nullptr;
    std::vector<std::string> centered;
    int finished = 0;
};

TEST_F(ScrollViewTest, SnapsTheNearestEntryToTheCentreAndReportsIt) {
    Settle();
    // On its first frame the list centres the entry nearest the middle.
    ASSERT_EQ(centered.size(), 1u);
    EXPECT_EQ(centered[0], "item_1");
    EXPECT_EQ(finished, 1);
    EXPECT_NEAR(OffsetFromCentre("item_1"), 0, 0.01f);

    // A drag of 120 units to the left, held still before letting go, ends nearer item_2.
    Drag(-12, 10, 10);
    Settle();
    ASSERT_EQ(centered.size(), 2u);
    EXPECT_EQ(centered[1], "item_2");
    EXPECT_EQ(finished, 2);
    EXPECT_NEAR(OffsetFromCentre("item_2"), 0, 0.01f);
    EXPECT_EQ(center->centeredObject()->name(), "item_2");
    // The clip did not move with the content.
    EXPECT_NEAR(ClipCentreX(), 0, 0.01f);
}

TEST_F(ScrollViewTest, AFlickCarriesFurtherThanASlowDragOfTheSameLength) {
    Settle();
    Drag(-60, 2);  // 120 units in two frames: fast
    Settle();
    ASSERT_EQ(centered.size(), 2u);
    EXPECT_GT(centered[1], "item_2");
    EXPECT_NEAR(OffsetFromCentre(centered[1]), 0, 0.01f);
}

// One swipe of one cell over a quarter of a second, as a finger (or the script's drag) does
// it, released with the last move: the next entry, whatever the frame rate.
class ScrollViewSwipeTest : public ScrollViewTest, public ::testing::WithParamInterface<int> {};

TEST_P(ScrollViewSwipeTest, OneCellSwipeLandsOnTheNextEntryAtAnyFrameRate) {
    const int fps = GetParam();
    const float dt = 1.0f / static_cast<float>(fps);
    Frames(120, dt);
    ASSERT_EQ(centered.back(), "item_1");
    const int moves = fps / 4;
    sv->Press(true);
    for (int i = 0; i < moves; ++i) {
        sv->Drag({-100.0f / static_cast<float>(moves), 0});
        if (i + 1 < moves) Frames(1, dt);
    }
    sv->Press(false);
    Frames(3 * fps, dt);
    EXPECT_EQ(centered.back(), "item_2");
    EXPECT_NEAR(OffsetFromCentre("item_2"), 0, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, ScrollViewSwipeTest, ::testing::Values(30, 60, 120),
                         [](const auto& info) { return std::to_string(info.param) + "fps"; });

TEST_F(ScrollViewTest, CentreOnAChosenEntryAndStopMidWay) {
    Settle();
    center->CenterOn(grid->FindChild("item_4"));
    EXPECT_EQ(centered.back(), "item_4");  // reported at once
    int before = finished;
    Frames(3);
    EXPECT_EQ(finished, before);  // not there yet
    sv->Press(true);              // a touch stops the move: no arrival
    Frames(60);
    EXPECT_EQ(finished, before);
    EXPECT_TRUE(std::abs(OffsetFromCentre("item_4")) > 1);
}

TEST_F(ScrollViewTest, AnEntryChosenBeforeTheFirstFrameKeepsItsPlace) {
    table->Reposition();  // what a list does when it opens, before its first frame
    center->CenterOn(grid->FindChild("item_4"));
    Settle();
    EXPECT_EQ(centered, std::vector<std::string>{"item_4"});
    EXPECT_NEAR(OffsetFromCentre("item_4"), 0, 0.01f);
}

TEST_F(ScrollViewTest, ResetPositionPutsTheContentStartAtTheClipStart) {
    Settle();
    sv->ResetPosition();
    engine::Rect bounds = sv->Bounds();
    EXPECT_NEAR(bounds.x, panel->ClipRect().x, 0.01f);
}

TEST_F(UiTest, TableOrdersChildrenByNameAndReportsEachLayout) {
    GameObject* t = GameObject::Create("table");
    auto* table = t->AddComponent<ui::Table>();
    table->sorting = ui::Table::Sorting::Alphabetic;
    table->columns = 2;
    int repositions = 0;
    table->onReposition = [&] { ++repositions; };
    for (const char* name : {"character_10", "character_02", "cpi_1_0", "character_01", "cpi_0_1"})
        Entry(t, name, 100, 50);
    Entry(t, "character_00")->SetActive(false);  // hidden entries take no cell
    Frames(1);
    EXPECT_EQ(repositions, 1);

    const char* order[] = {"character_01", "character_02", "character_10", "cpi_0_1", "cpi_1_0"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(order[i]);
        engine::Vec3 p = t->FindChild(order[i])->localPosition();
        EXPECT_FLOAT_EQ(p.x, 50 + (i % 2) * 100);  // two columns of 100
        EXPECT_FLOAT_EQ(p.y, -25 - (i / 2) * 50);  // rows of 50, downwards
    }
    table->repositionNow = true;
    Frames(1);
    EXPECT_EQ(repositions, 2);
}

class ListViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        GameObject* sv_obj = GameObject::Create("sv");
        panel = sv_obj->AddComponent<ui::Panel>();
        panel->clipping = true;
        panel->clip_size = {300, 200};
        sv = sv_obj->AddComponent<ui::ScrollView>();
        sv->movement = ui::ScrollView::Movement::Vertical;
        GameObject* content = GameObject::Create("rows", sv_obj);
        content->SetLocalPosition({0, 100, 0});
        list = content->AddComponent<ui::ListView>();
        list->itemSize = 50;
        list->makeRow = [this](GameObject* parent) {
            ++made;
            return Entry(parent, "row", 300, 50);
        };
        list->rowCount = [this] { return count; };
        list->onUpdateItem = [this](int index, GameObject* row) {
            filled.emplace_back(index, row);
        };
    }
    std::vector<int> ShownIndexes() const {
        std::vector<int> v;
        for (int i = 0; i < list->rowObjects(); ++i)
            if (list->RowIndex(i) >= 0) v.push_back(list->RowIndex(i));
        std::sort(v.begin(), v.end());
        return v;
    }
    ui::Panel* panel = nullptr;
    ui::ScrollView* sv = nullptr;
    ui::ListView* list = nullptr;
    int count = 1000;
    int made = 0;
    std::vector<std::pair<int, GameObject*>> filled;
};

TEST_F(ListViewTest, ReusesAFewRowsAndFillsOnlyWhatChanged) {
    list->Init();
    Frames(1);
    // 200 units of clip over rows of 50: four visible, plus two to scroll into.
    EXPECT_EQ(made, 6);
    EXPECT_EQ(ShownIndexes(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(filled.size(), 6u);

    filled.clear();
    sv->MoveRelative({0, 50, 0});  // one row up
    Frames(1);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0].first, 6);
    // Row 6 sits right under row 5, in the object that showed row 0.
    EXPECT_FLOAT_EQ(filled[0].second->localPosition().y, -325);
    EXPECT_EQ(ShownIndexes(), (std::vector<int>{1, 2, 3, 4, 5, 6}));

    filled.clear();
    sv->MoveRelative({0, 50 * 500, 0});
    Frames(1);
    EXPECT_EQ(ShownIndexes(), (std::vector<int>{501, 502, 503, 504, 505, 506}));
    EXPECT_EQ(made, 6);  // still the same six objects

    // The scroll view knows the whole list's length, not just the rows that exist.
    EXPECT_FLOAT_EQ(sv->Bounds().h, 1000 * 50);
    sv->ResetPosition();
    Frames(1);
    EXPECT_EQ(ShownIndexes(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ListViewTest, AShortListMakesOnlyItsRowsAndInitStartsAfresh) {
    count = 3;
    list->Init();
    Frames(1);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(ShownIndexes(), (std::vector<int>{0, 1, 2}));
    count = 0;
    list->Init();
    Frames(1);
    EXPECT_EQ(list->rowObjects(), 0);
}

}  // namespace

namespace {

// The mouse wheel: over the list (its collider) it scrolls, anywhere else it does nothing; a
// list under a parent shrunk to fit a narrow window scrolls and recycles the same way.
TEST_F(ListViewTest, TheWheelOverAListScrollsItInsideItsBounds) {
    // The list's touch area stays put while its content moves, as the lobby's lists have it:
    // a plate behind the rows that passes its touches on to the view.
    GameObject* plate = Box("plate", 0, 0, 300, 200);
    plate->AddComponent<ui::DragScrollView>()->scrollView = sv;
    list->Init();
    Frames(1);
    auto wheel_at = [this](float x, float y, float steps) {
        NextFrameInput([=] {
            engine::Input::Pointer({engine::PointerEvent::Type::Move, Px(x, y)});
            engine::Input::Wheel(steps);
        });
        Frames(2);
    };
    wheel_at(0, 0, -1);  // one notch towards the player: later rows
    EXPECT_FLOAT_EQ(sv->gameObject()->localPosition().y, ui::ScrollView::kWheelStep);
    EXPECT_EQ(ShownIndexes().front(), 2);  // 120 units over rows of 50
    wheel_at(0, 400, -3);                  // outside the list: nothing
    EXPECT_FLOAT_EQ(sv->gameObject()->localPosition().y, ui::ScrollView::kWheelStep);
    wheel_at(0, 0, 5);  // far back up: stops at the start
    EXPECT_FLOAT_EQ(sv->gameObject()->localPosition().y, 0);
    EXPECT_EQ(ShownIndexes().front(), 0);
    count = 3;  // a list that fits does not move
    list->Init();
    wheel_at(0, 0, -1);
    EXPECT_FLOAT_EQ(sv->gameObject()->localPosition().y, 0);
}

TEST_F(ListViewTest, AListShrunkToANarrowWindowFitsItAndStillScrollsRowByRow) {
    CountingDevice device;
    device.width = 400;
    device.height = 900;  // narrower than 9:16
    world().SetRenderer(&device);
    GameObject* menu = GameObject::Create("menu");
    menu->AddComponent<ui::FitWidth>()->width = 700;
    sv->gameObject()->SetParent(menu);
    sv->gameObject()->AddComponent<engine::BoxCollider2D>()->size = {300, 200};
    // Filled before its first frame, as the lobby's lists are: an empty view would spring its
    // origin to the clip's top edge meanwhile.
    list->Init();
    Frames(1);
    const float scale = ui::Camera::ViewSize().x / 700;
    EXPECT_NEAR(menu->localScale().x, scale, 1e-4f);
    EXPECT_NEAR(sv->gameObject()->localPosition().y, 0, 1e-3f);
    // Moved by 120 world units, the rows travel 120 / scale of their own: two and a bit.
    sv->MoveRelative({0, 120, 0});
    Frames(1);
    EXPECT_NEAR(sv->gameObject()->localPosition().y, 120 / scale, 1e-3f);
    EXPECT_EQ(ShownIndexes().front(), static_cast<int>(120 / scale / 50));
    // The clip stays where it was on screen.
    EXPECT_NEAR(panel->ClipRect().y + panel->ClipRect().h, 100 * scale, 1e-3f);
    sv->RestrictWithinBounds(true);
    sv->ResetPosition();
    EXPECT_NEAR(sv->gameObject()->localPosition().y, 0, 1e-3f);
    device.width = 720;  // wide enough again: full size
    Frames(1);
    EXPECT_FLOAT_EQ(menu->localScale().x, 1);
    world().SetRenderer(nullptr);
}

}  // namespace
