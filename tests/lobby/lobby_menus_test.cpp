// The main menu's review question and buttons, and the character collection: its states,
// purchase and choice rules, and the free-coins video.
#include <fmt/format.h>

#include "flight/char_body.h"
#include "lobby/character_item.h"
#include "lobby/lobby_config.h"
#include "lobby_fixture.h"

using M = LobbyManager::MENU_LIST;

namespace {
// Shared by the search below and by the collection test, which expects a cage on exactly the rows
// for which this is true.
bool IsRescueRow(const CharacterTable& row) {
    return row.GetUnLock() == CharacterTable::UNLOCK_KIND::Rescue;
}
// Walks the table in its stored order, so the character tables must already be loaded: on an empty
// table it gives -1, the same answer as for a table without a rescue row. Callers stop on that
// with ASSERT_GE before using the number as a kind.
int FirstRescueKind() {
    for (const CharacterTable& row : CSVData::CharacterList)
        if (IsRescueRow(row)) return row.Kind;
    return -1;
}
bool Shown(engine::GameObject* go) {
    return go->activeSelf();
}
}  // namespace

// One stored best score and whether the review question is expected for it. The same flag is
// compared with the popup and with the record's is_review.
struct ReviewCase {
    int best;
    bool asked;
};
class LobbyReviewTest : public LobbyTest, public ::testing::WithParamInterface<ReviewCase> {};

TEST_P(LobbyReviewTest, ReviewIsAskedOnceFromABestScoreOfTwenty) {
    const ReviewCase c = GetParam();
    // Static so that the lambda below can read it without a capture. The assignment is a separate
    // statement because a static's initializer runs only once: with both cases in one process, the
    // second would otherwise still store 19.
    static int best;
    best = c.best;
    StoreRecord([](UserData& r) { r.best_score = best; });
    StartLobby();  // the menu has been up for 16 frames
    // At 60 frames a second, 16 + 8 = 24 frames are 0.4 s, still short of the half second; the ten
    // further frames below make 34, about 0.57 s, and the question must be up by then.
    Frames(8);
    EXPECT_FALSE(NoticePopup::IsActive());  // not before half a second
    Frames(10);
    EXPECT_EQ(NoticePopup::IsActive(), c.asked);
    // The flag is checked while the question is still open, so it has to be set by asking, not by
    // the answer.
    EXPECT_EQ(UserData::Instance()->is_review, c.asked);
    if (!c.asked) return;
    // Answer No, then open the main menu again: not asked a second time.
    Frames(2);
    Back();
    Frames(2);
    // Going through another menu makes the main menu really open again. The 60 frames that follow
    // are twice the half-second delay, so a second question would have had time to appear.
    EventManager::Broadcast(LobbyManager::EVENT::MENU_OPEN, M::Menu_Character);
    EventManager::Broadcast(LobbyManager::EVENT::MENU_OPEN, M::Menu_Main);
    Frames(60);
    EXPECT_FALSE(NoticePopup::IsActive());
}

// The two values sit on either side of the limit: 19 must stay quiet, 20 must ask. The name
// generator turns them into best19 and best20 in the test report.
INSTANTIATE_TEST_SUITE_P(BestScores, LobbyReviewTest,
                         ::testing::Values(ReviewCase{19, false}, ReviewCase{20, true}),
                         [](const auto& info) { return "best" + std::to_string(info.param.best); });

TEST_F(LobbyTest, MainMenuButtonsAskTheControllerAndReopeningKeepsTheCountdown) {
    StartLobby();
    // Three seconds have to run off the countdown first: only then can the upper bound below tell
    // a countdown that went on from one set back to its start.
    Frames(3 * 60);
    Tap(main_menu->btn_character);
    EXPECT_EQ(lobby->currentMenu, M::Menu_Character);
    Tap(collection->btn_main);
    EXPECT_EQ(lobby->currentMenu, M::Menu_Main);
    EXPECT_GT(main_menu->time_start, 0);
    EXPECT_LT(main_menu->time_start, 2.1f);  // not restarted by reopening
    // Offline the ranking is refused with the error sound and a message.
    engine::Application::SetOffline(true);
    Tap(main_menu->btn_ranking);
    EXPECT_EQ(Sfx("Error"), 1);
    EXPECT_EQ(NoticeText(), ZelmDefines::GetLocalization(ZelmDefines::CSV::Base_Internet_Check));
    EXPECT_EQ(lobby->currentMenu, M::Menu_Main);
}

TEST_F(LobbyTest, FreshCollectionShowsOwnedSilhouettesCagesAndTheInUseMarks) {
    StartLobby();
    OpenCollection();
    const size_t rows = CSVData::CharacterList.size();
    ASSERT_EQ(list->items.size(), rows);
    EXPECT_EQ(list->lb_index->text(), "1/" + std::to_string(rows));
    for (CharacterItem* item : list->items) {
        // The list may be ordered differently from the table, so the row is looked up by the
        // item's kind and not by position. The object's name then carries the row's Sort in two
        // digits, such as character_03 for a Sort of 3.
        const int kind = static_cast<int>(item->char_body->kind);
        const CharacterTable* row = CharacterList::FindRow(kind);
        EXPECT_EQ(item->gameObject()->name(), fmt::format("character_{:02}", row->Sort));
        EXPECT_EQ(item->prison->activeSelf(), IsRescueRow(*row)) << kind;
        const engine::Color c = item->char_body->spr_idle->color;
        // The red channel is enough to tell the two looks apart: 1 for a picture in its own
        // colours, 0 for a black silhouette. A fresh record owns kind 0 alone.
        EXPECT_EQ(c.r, kind == 0 ? 1.0f : 0.0f) << kind;  // only the owned one in colour
    }
    // Kind 0 is focused and in use.
    EXPECT_EQ(list->focus_kind, 0);
    EXPECT_TRUE(Shown(list->go_selected));
    EXPECT_TRUE(Shown(list->icon_select));
    EXPECT_FALSE(Shown(list->go_select));
    EXPECT_FALSE(Shown(list->go_buy));
    EXPECT_FALSE(Shown(list->go_rescue));
    EXPECT_EQ(list->FindItem(0)->char_body->Motion(), CharBody::MOTION::FLY);

    // A caged character: the rescue hint, no buy button, and it does not fly.
    const int caged = FirstRescueKind();
    ASSERT_GE(caged, 0);
    Focus(caged);
    EXPECT_TRUE(Shown(list->go_rescue));
    EXPECT_FALSE(Shown(list->go_buy));
    EXPECT_FALSE(Shown(list->go_select));
    EXPECT_FALSE(Shown(list->go_selected));
    EXPECT_EQ(list->FindItem(caged)->char_body->Motion(), CharBody::MOTION::IDLE);
    EXPECT_GE(Sfx("Button"), 1);

    // A buyable character shows its price on the buy button.
    Focus(1);
    EXPECT_TRUE(Shown(list->go_buy));
    EXPECT_EQ(list->lb_price->text(), std::to_string(CharacterList::FindRow(1)->Price));
}

TEST_F(LobbyTest, BuyingNeedsTheCoinsPutsTheCharacterInUseAndSaves) {
    static int64_t price;
    price = 0;
    StartLobby();
    price = CharacterList::FindRow(1)->Price;
    // One coin short is the closest refusal there is. The tap must then play the error sound and
    // leave the coins, the save version and the buy button as they were.
    UserData::Instance()->coin = price - 1;
    OpenCollection();
    Focus(1);
    // Read after the focus change and right before the tap, so that a difference can come only
    // from the refused purchase.
    const int32_t version = UserData::Instance()->save_version;
    Tap(list->go_buy);
    EXPECT_EQ(Sfx("Error"), 1);
    EXPECT_EQ(UserData::Instance()->coin, price - 1);
    EXPECT_EQ(UserData::Instance()->save_version, version);
    EXPECT_TRUE(Shown(list->go_buy));

    UserData::Instance()->coin = price;  // exactly the price
    Tap(list->go_buy);
    const UserData& r = *UserData::Instance();
    EXPECT_EQ(r.coin, 0);
    EXPECT_EQ(r.character_select, 1);
    // The bought kind joins the one owned from the start; it does not replace it, although it is
    // now the one in use.
    EXPECT_EQ(r.character_list, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Events("save").back()["point"], "Buy");
    EXPECT_EQ(Sfx("NewCharacter"), 1);
    EXPECT_EQ(Find("Menu_Character/coin")->GetComponent<CoinUI>()->lb_coin->text(), "0");
    // Kind 1 stands second in the list, and the purchase must not move the focus away from it.
    EXPECT_EQ(list->lb_index->text(), "2/" + std::to_string(CSVData::CharacterList.size()));
    EXPECT_TRUE(Shown(list->go_selected));
    EXPECT_FALSE(Shown(list->go_buy));
    EXPECT_EQ(list->FindItem(1)->char_body->spr_idle->color.r, 1.0f);
    // The whole list of achievement events is searched, because the position of this one among
    // others is not part of the rule.
    bool unlocked = false;
    for (auto& e : Events("achievement")) unlocked |= e["kind"] == "achievement_new_character";
    EXPECT_TRUE(unlocked);
}

TEST_F(LobbyTest, ChoosingAnOwnedCharacterStoresItOnTheDeviceOnly) {
    // Kind 2 is owned but not in use. That is the one state in which the choose button is offered
    // rather than the buy button or the in-use mark.
    StoreRecord([](UserData& r) { r.character_list = {0, 2}; });
    StartLobby();
    OpenCollection();
    Focus(2);
    EXPECT_TRUE(Shown(list->go_select));
    EXPECT_FALSE(Shown(list->go_selected));
    Tap(list->go_select);
    EXPECT_EQ(UserData::Instance()->character_select, 2);
    // The point recorded with a save tells the kinds of save apart: a choice is stored under
    // "empty", a purchase under "Buy".
    EXPECT_EQ(Events("save").back()["point"], "empty");
    EXPECT_EQ(Sfx("SelectCharacter"), 1);
    EXPECT_FALSE(Shown(list->go_select));  // the one in use cannot be chosen again
    EXPECT_TRUE(Shown(list->go_selected));

    // Back on the main menu the chosen character flies; reopening refocuses on it.
    Tap(collection->btn_main);
    EXPECT_EQ(main_menu->char_body->kind, CharBody::KIND::char_2);
    // Moves the focus off kind 2 while the collection is closed. Without this step the last check
    // would pass even if reopening did nothing, since the focus would still be where it was left.
    Focus(0);
    OpenCollection();
    EXPECT_EQ(list->focus_kind, 2);
}

TEST_F(LobbyTest, RescuedCharacterLosesItsCageAndCanBeBought) {
    static int caged;
    caged = -1;
    // The caged kind goes into the stored record, and that is written before the lobby starts, so
    // the tables are loaded here first.
    CSVData::LoadDataAll();
    caged = FirstRescueKind();
    ASSERT_GE(caged, 0);
    StoreRecord([](UserData& r) {
        // Rescued is not owned: the kind is in unlock_list but not in character_list. The cage and
        // the rescue hint therefore go, and the buy button takes their place.
        r.unlock_list = {caged};
        r.coin = 100000;
    });
    StartLobby();
    OpenCollection();
    Focus(caged);
    EXPECT_FALSE(list->FindItem(caged)->prison->activeSelf());
    EXPECT_TRUE(Shown(list->go_buy));
    EXPECT_FALSE(Shown(list->go_rescue));
    EXPECT_EQ(list->FindItem(caged)->char_body->Motion(), CharBody::MOTION::FLY);
}
