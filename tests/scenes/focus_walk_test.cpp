// Every screen and popup of the game by keys alone: the walk reaches each control, the ring
// stays on the screen, and no stop is a dead end. Then what the keys do there: Enter presses
// through the finger's hit test, a popup takes the focus and gives it back, a text field
// takes typing, Space and Up stay the jump keys in a run.
#include "support/focus_walk.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "flight/flight_fixture.h"
#include "flight/game_manager.h"
#include "framework/notice_popup.h"
#include "lobby/character_item.h"
#include "lobby/character_list.h"
#include "lobby/lobby_online_fixture.h"
#include "lobby/popup_change_name.h"
#include "ui/focus.h"
#include "ui/input.h"

namespace {

using P = LobbyManager::POPUP_LIST;
using M = LobbyManager::MENU_LIST;

// Drives the lobby with injected key events and reads the outcome back from ui::Focus. The
// parameterized walk takes one entry of the screen table, opens it and lets WalkByKeys visit its
// stops; the other lobby tests press keys singly through Key() and look at the focused object.
// FocusGameTest further down does the same for a run, with a gamepad as well. Focus is shared
// state outside the fixture, so both fixtures reset it before and after each test.
class FocusLobbyTest : public LobbyOnlineTest {
public:
    // The screens' openers below use these.
    using LobbyOnlineTest::Back;
    using LobbyOnlineTest::Frames;
    using LobbyOnlineTest::Open;
    using LobbyOnlineTest::OpenCollection;
    using LobbyOnlineTest::SeedPlayers;
    using LobbyOnlineTest::StartLobby;
    using LobbyOnlineTest::StartOnline;
    using LobbyOnlineTest::StoreRecord;

protected:
    // The reset follows the base set-up, so whatever bringing up the world did to the focus is
    // gone when the test body starts.
    void SetUp() override {
        LobbyOnlineTest::SetUp();
        ui::Focus::Reset();
    }
    // Runs in the reverse order of SetUp: the focus lets go of this test's objects before the base
    // fixture is taken down.
    void TearDown() override {
        ui::Focus::Reset();
        LobbyOnlineTest::TearDown();
    }
    // Press and release get a frame each, then the driver is cleared so the settling frames run
    // without injected input. With the default of 3 a key costs five frames; callers that open or
    // scroll something pass more.
    void Key(engine::Key k, int after = 3) {
        engine::World::Get().SetDriver([k] { engine::Input::PressKey(k); });
        Frames(1);
        engine::World::Get().SetDriver([k] { engine::Input::ReleaseKey(k); });
        Frames(1);
        engine::World::Get().SetDriver(nullptr);
        Frames(after);
    }
    // Tests search this path for a fragment such as "Menu_Main/btn_option" instead of comparing
    // all of it, and print it when an expectation fails.
    std::string Focused() const { return ui::ObjectPath(ui::Focus::Current()); }

public:
    // Public because the openers in the screen table are free lambdas, not members. The 40 frames
    // give the menu change time to finish before anything looks at the focus.
    void Menu(M m) {
        EventManager::Broadcast(LobbyManager::EVENT::MENU_OPEN, m);
        Frames(40);
    }

protected:
    // The walker knows nothing of the fixture; it gets a callback that advances frames and uses
    // that between its keys.
    test_support::FocusWalk Walk() {
        return test_support::WalkByKeys([this](int n) { Frames(n); });
    }
};

// One row of the walk. min_stops is a floor and not an exact count, so a screen may gain controls
// without a change here, but losing enough of them fails.
struct Screen {
    const char* name;
    std::function<void(FocusLobbyTest&)> open;
    int min_stops;
};

// Without this, gtest would print a parameter as raw bytes, since it can't print a struct that
// holds a std::function.
void PrintTo(const Screen& s, std::ostream* os) {
    *os << s.name;
}

// Adds the parameter on top of the plain fixture, so the TEST_F cases below can share the helpers
// without having one.
class FocusWalkLobby : public FocusLobbyTest, public ::testing::WithParamInterface<Screen> {};

const Screen kLobbyScreens[] = {
    {"Welcome", [](FocusLobbyTest& t) { t.StartLobby(); }, 1},
    // The start button shows after its countdown.
    {"MainMenu",
     [](FocusLobbyTest& t) {
         t.StartOnline();
         t.Frames(330);
     },
     6},
    {"Collection",
     [](FocusLobbyTest& t) {
         t.StartOnline();
         t.OpenCollection();
     },
     23},  // the corner buttons and every character of the list (the first is in use)
    {"Privacy",
     [](FocusLobbyTest& t) {
         // The record is left without is_privacy here. The Ranking entry sets the flag, opens the
         // same menu and expects at least 4 stops where this one expects 2.
         t.StartOnline();
         t.Menu(M::Menu_Ranking);
     },
     2},
    {"Ranking",
     [](FocusLobbyTest& t) {
         // Scores of 900 - i differ by one from player to player, so no two of the forty tie.
         t.SeedPlayers(
             40, [](int i) { return 900 - i; }, [](int) { return std::string(); });
         // Players and record are stored ahead of StartOnline, so they are already in place when
         // the lobby comes up.
         t.StoreRecord([](UserData& r) { r.is_privacy = true; });
         t.StartOnline();
         t.Menu(M::Menu_Ranking);
     },
     4},
    {"Settings",
     [](FocusLobbyTest& t) {
         t.StartOnline();
         t.Open(P::Popup_Option);
         t.Frames(30);
     },
     6},
    {"Language",
     [](FocusLobbyTest& t) {
         t.StartOnline();
         t.Open(P::Popup_Language);
         t.Frames(30);
     },
     3},
    {"Comfort",
     [](FocusLobbyTest& t) {
         t.StartOnline();
         t.Open(P::Popup_Comfort);
         t.Frames(30);
     },
     4},
    {"ChangeName",
     [](FocusLobbyTest& t) {
         t.StoreRecord([](UserData& r) { r.is_privacy = true; });
         t.StartOnline();
         // The popup is opened on top of the ranking menu, the same route the typing test below
         // takes.
         t.Menu(M::Menu_Ranking);
         t.Open(P::Popup_ChangeName);
         t.Frames(30);
     },
     3},
    {"Coupon",
     [](FocusLobbyTest& t) {
         t.StartOnline();
         t.Open(P::Popup_Coupon);
         t.Frames(30);
     },
     3},
    {"CrossPromotion",
     [](FocusLobbyTest& t) {
         t.StartOnline();
         t.Open(P::Popup_CPI);
         t.Frames(30);
     },
     2},
    {"QuitBox",
     [](FocusLobbyTest& t) {
         t.StartOnline();
         // No popup is asked for by name: going back with nothing open on the main menu is what
         // brings up the quit box.
         t.Back();
         t.Frames(30);
     },
     2},
};

TEST_P(FocusWalkLobby, KeysReachEveryControlWithTheRingOnScreenAndNoDeadEnd) {
    // The opener receives the fixture as a FocusLobbyTest&, so it can only use public members.
    // That is why the class republishes the inherited helpers with using declarations.
    GetParam().open(*this);
    test_support::FocusWalk walk = Walk();
    // A walk that got stuck early could come back with no faults at all; the floor on the stops
    // catches that.
    EXPECT_GE(walk.stops, GetParam().min_stops);
    // ADD_FAILURE does not end the test, so one run lists each fault of the screen.
    for (const std::string& f : walk.faults) ADD_FAILURE() << f;
}

// The screen's name becomes the end of the test's name, which lets a single screen be filtered.
// gtest needs these names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Screens, FocusWalkLobby, ::testing::ValuesIn(kLobbyScreens),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FocusLobbyTest, EnterPressesThroughTheHitTestAndAPopupGivesTheFocusBack) {
    StartOnline();
    Frames(330);
    Key(engine::Key::Down);  // shows the ring
    ASSERT_NE(ui::Focus::Current(), nullptr);
    // Round to the settings button, then open it with Enter.
    for (int i = 0; i < 10 && Focused().find("Menu_Main/btn_option") == std::string::npos; ++i)
        Key(engine::Key::Tab);
    // The loop above gives up after ten Tabs, so a button that can't be reached fails here instead
    // of hanging the test.
    ASSERT_NE(Focused().find("Menu_Main/btn_option"), std::string::npos);
    Key(engine::Key::Enter, 30);
    PopupBase* option = Popup(P::Popup_Option);
    ASSERT_TRUE(option->isActive());
    EXPECT_NE(Focused().find("Popup_Option"), std::string::npos) << Focused();
    // Escape closes it; the focus is back where it was.
    Back();
    Frames(30);
    EXPECT_FALSE(option->isActive());
    EXPECT_NE(Focused().find("Menu_Main/btn_option"), std::string::npos) << Focused();
    // Focus moves are traced with the object's path.
    bool traced = false;
    // Any focus event of the test with this path will do, including the one from first reaching
    // the button before the popup opened.
    for (auto& e : Events("focus")) traced = traced || e["path"] == Focused();
    EXPECT_TRUE(traced);
}

TEST_F(FocusLobbyTest, CoveredButtonsTakeNoKeysAndTheMouseHidesTheRing) {
    StartOnline();
    Frames(330);
    Open(P::Popup_Option);
    Frames(30);
    Key(engine::Key::Down);
    // Twelve Tabs are twice the 6 stops the Settings entry asks of this popup, enough to go round
    // and show a leak to the menu behind.
    for (int i = 0; i < 12; ++i) {
        Key(engine::Key::Tab);
        EXPECT_EQ(Focused().find("Menu_Main"), std::string::npos)
            << "behind the popup: " << Focused();
    }
    // Pins the ring as visible right before the click, so the false at the end can only come from
    // the pointer.
    EXPECT_TRUE(ui::Focus::RingShown());
    engine::World::Get().SetDriver([] {
        engine::Input::Pointer({engine::PointerEvent::Type::Down, {5, 640}});
    });
    Frames(1);
    engine::World::Get().SetDriver([] {
        engine::Input::Pointer({engine::PointerEvent::Type::Up, {5, 640}});
    });
    Frames(1);
    engine::World::Get().SetDriver(nullptr);
    EXPECT_FALSE(ui::Focus::RingShown());
}

TEST_F(FocusLobbyTest, TheNameFieldTakesTypingWhenFocusedAndEnterSubmits) {
    StoreRecord([](UserData& r) { r.is_privacy = true; });
    StartOnline();
    Menu(M::Menu_Ranking);
    Open(P::Popup_ChangeName);
    Frames(30);
    auto* p = PopupAs<PopupChangeName>(P::Popup_ChangeName);
    Key(engine::Key::Down);
    // Compares the object itself and not its path, as the popup gives direct access to its field.
    for (int i = 0; i < 6 && ui::Focus::Current() != p->input_name->gameObject(); ++i)
        Key(engine::Key::Tab);
    ASSERT_EQ(ui::Focus::Current(), p->input_name->gameObject());
    // Reaching the field by Tab is enough to select it; no Enter is needed before typing.
    EXPECT_TRUE(p->input_name->isSelected());
    p->input_name->SetValue("");
    // The whole text arrives in one frame. The driver is cleared after it so the text is not
    // entered a second time.
    engine::World::Get().SetDriver([] { engine::Input::AddText("Comet Kim"); });
    Frames(1);
    engine::World::Get().SetDriver(nullptr);
    // Space types a space here, it presses nothing.
    Key(engine::Key::Space);
    // PressKey carries no text of its own, so the value must still be exactly what AddText
    // entered.
    EXPECT_EQ(p->input_name->value(), "Comet Kim");
    Key(engine::Key::Enter, 20);
    EXPECT_EQ(UserData::Instance()->display_name, "Comet Kim");
}

TEST_F(FocusLobbyTest, LeftAndRightMoveTheCollectionOneCharacterLikeASwipe) {
    StartOnline();
    OpenCollection();
    Key(engine::Key::Down, 30);
    // Into the list, then one step right.
    for (int i = 0; i < 10 && !ui::Focus::Current()->GetComponent<CharacterItem>(); ++i)
        Key(engine::Key::Up, 30);
    ASSERT_NE(ui::Focus::Current()->GetComponent<CharacterItem>(), nullptr) << Focused();
    // Kept to prove that Left undoes Right: the last check expects this same kind again.
    const int before = list->focus_kind;
    Key(engine::Key::Right, 40);
    const int after = list->focus_kind;
    EXPECT_NE(after, before);
    // Key focus and the list's centre must agree on one object, so moving the focus has to scroll
    // the list along.
    EXPECT_EQ(list->center->centeredObject(), ui::Focus::Current());
    Key(engine::Key::Left, 40);
    EXPECT_EQ(list->focus_kind, before);
}

// The run: Space and Up jump and trace no focus; P pauses and resumes; the popups by keys.
class FocusGameTest : public FlightTest {
protected:
    void SetUp() override {
        FlightTest::SetUp();
        ui::Focus::Reset();
    }
    void TearDown() override {
        ui::Focus::Reset();
        FlightTest::TearDown();
    }
    // The lobby fixture's sequence with a shorter default: press, release and two settling frames,
    // four in all.
    void Key(engine::Key k, int after = 2) {
        world().SetDriver([k] { engine::Input::PressKey(k); });
        Frames(1);
        world().SetDriver([k] { engine::Input::ReleaseKey(k); });
        Frames(1);
        world().SetDriver(nullptr);
        Frames(after);
    }
    void Pad(engine::Pad b, int after = 2) {
        world().SetDriver([b] { engine::Input::PressPad(b); });
        Frames(1);
        world().SetDriver([b] { engine::Input::ReleasePad(b); });
        Frames(1);
        world().SetDriver(nullptr);
        Frames(after);
    }
    // A popup that does not exist and one that is closed both read as false, so callers can poll
    // this while waiting.
    bool Open(const char* popup) {
        auto* p = engine::GameObject::Find(popup, true);
        return p && p->activeInHierarchy();
    }
};

TEST_F(FocusGameTest, JumpKeysStayTheGamesAndPauseKeysPauseAndResume) {
    LoadGame();
    Frames(60);
    for (engine::Key k : {engine::Key::Space, engine::Key::Up}) {
        const float y = flyer().gameObject()->position().y;
        // Six frames pass in all, few enough to compare heights while the flyer is still rising.
        // The height is read anew before each jump.
        Key(k, 4);
        EXPECT_GT(flyer().gameObject()->position().y, y) << engine::KeyName(k) << " did not jump";
    }
    {
        const float y = flyer().gameObject()->position().y;
        Pad(engine::Pad::A, 4);
        EXPECT_GT(flyer().gameObject()->position().y, y) << "pad A did not jump";
    }
    // The jumps above must have gone past the focus system entirely: no ring and no focused
    // object.
    EXPECT_FALSE(ui::Focus::RingShown());
    EXPECT_EQ(ui::Focus::Current(), nullptr);
    // P opens and then closes the popup. Start on the pad opens it again and leaves it open for
    // the walk below.
    Key(engine::Key::P, 20);
    EXPECT_TRUE(Open("Popup_Pause"));
    Key(engine::Key::P, 20);
    EXPECT_FALSE(Open("Popup_Pause"));
    Pad(engine::Pad::Start, 20);
    EXPECT_TRUE(Open("Popup_Pause"));
    test_support::FocusWalk walk = test_support::WalkByKeys([this](int n) { Frames(n); });
    EXPECT_GE(walk.stops, 2);
    for (const std::string& f : walk.faults) ADD_FAILURE() << "pause: " << f;
}

TEST_F(FocusGameTest, TheStartHintShowsTheKeyOrButtonOfTheLastDeviceUsed) {
    LoadGame();
    Frames(30);
    auto shown = [](const char* name) {
        engine::GameObject* o = engine::GameObject::Find(name, true);
        return o && o->activeInHierarchy();
    };
    ASSERT_TRUE(shown("guide_ui"));
    // Each step names one input and which hint must show after it. The order matters: the mouse
    // move follows the pad, so a pad hint there proves that the move changed nothing.
    struct Step {
        std::function<void()> use;
        bool keys, pad;
    } steps[] = {
        {[this] { Key(engine::Key::Left); }, true, false},
        {[this] { Pad(engine::Pad::Down); }, false, true},
        {[] {
             engine::Input::Pointer({engine::PointerEvent::Type::Move, {10, 10}});
         },
         false, true},  // a mouse that only moves does not count
        {[this] { Key(engine::Key::Tab); }, true, false},
    };
    for (auto& s : steps) {
        s.use();
        Frames(2);
        EXPECT_EQ(shown("hint_keys"), s.keys);
        EXPECT_EQ(shown("hint_pad"), s.pad);
    }
    EXPECT_TRUE(shown("guide_ui")) << "a key that is not a jump key started the run";
}

TEST_F(FocusGameTest, TheResultPopupIsWalkedByKeys) {
    LoadGame();
    Frames(30);
    Key(engine::Key::Space);  // the run starts with the first jump; then the flyer falls

    // Waits for the flyer to crash, leaving as soon as the popup is up and giving up after 900
    // frames.
    for (int i = 0; i < 900 && !Open("Popup_GameResult"); ++i) Frames(1);
    ASSERT_TRUE(Open("Popup_GameResult"));
    // Lets the popup finish appearing before its stops are counted.
    Frames(120);
    test_support::FocusWalk walk = test_support::WalkByKeys([this](int n) { Frames(n); });
    EXPECT_GE(walk.stops, 2);
    for (const std::string& f : walk.faults) ADD_FAILURE() << "result: " << f;
}

}  // namespace
