// The settings, language, name and coupon popups against the service core.
#include "data/global_option.h"
#include "lobby/lobby_config.h"
#include "lobby/popup_change_name.h"
#include "lobby/popup_coupon.h"
#include "lobby/popup_language.h"
#include "lobby/popup_option.h"
#include "lobby/rank_item.h"
#include "lobby_online_fixture.h"
#include "server/core/admin.h"
#include "ui/input.h"

namespace {
using P = LobbyManager::POPUP_LIST;
using CSV = ZelmDefines::CSV;
}  // namespace

TEST_F(LobbyOnlineTest, SettingsSwitchesShowTheirStoredStateAndFlip) {
    // Has to be stored before the lobby starts, so that the popup meets it as a value left by an
    // earlier run.
    engine::Prefs::SetInt("BGM", 7);  // neither on nor off: shown off, one tap turns it on
    StartOnline();
    Open(P::Popup_Option);
    auto* o = PopupAs<PopupOption>(P::Popup_Option);
    const std::string on = ZelmDefines::GetLocalization(CSV::Lobby_Option_ON);
    const std::string off = ZelmDefines::GetLocalization(CSV::Lobby_Option_OFF);
    EXPECT_EQ(o->lb_music->text(), off);
    Tap(o->btn_music);
    EXPECT_EQ(ZelmDefines::isBGM(), 1);
    EXPECT_EQ(o->lb_music->text(), on);
    Tap(o->btn_sound);
    // Sound, vibration and quality have no stored value here and start switched on, so one tap
    // turns each of them off. Music went the other way because of the 7.
    EXPECT_EQ(ZelmDefines::isSFX(), 0);
    EXPECT_EQ(o->lb_sound->text(), off);
    Tap(o->btn_vibrate);
    EXPECT_FALSE(UserData::Instance()->is_vibration);
    Tap(o->btn_quality);
    EXPECT_FALSE(UserData::Instance()->is_high_quaility);
    EXPECT_EQ(o->lb_quality->text(), ZelmDefines::GetLocalization(CSV::Lobby_Quality_Low));
    EXPECT_EQ(o->lb_id->text(), "GAME ID : " + PlayFabBase::PlayFabId());
    EXPECT_EQ(o->lb_version->text(), "Ver 1");
}

TEST_F(LobbyOnlineTest, TenTapsOnTheHiddenButtonBringUpTheResetWhichStartsAFreshRecord) {
    StartOnline();
    Open(P::Popup_Option);
    auto* o = PopupAs<PopupOption>(P::Popup_Option);
    EXPECT_FALSE(o->btn_reset->activeSelf());
    // Nine taps must show nothing and the tenth must show the button, which pins the limit from
    // both sides.
    for (int i = 0; i < 9; ++i) Tap(o->btn_mod);
    EXPECT_FALSE(o->btn_reset->activeSelf());
    Tap(o->btn_mod);
    EXPECT_TRUE(o->btn_reset->activeSelf());
    // The count is kept outside the popup, so closing and reopening does not hide the button
    // again.
    lobby->CloseLastPopup();
    Open(P::Popup_Option);
    EXPECT_TRUE(o->btn_reset->activeSelf());

    // The coins are saved before the reset. A zero afterwards then means that the stored record
    // was dropped, not merely that the value in memory was lost.
    UserData::Instance()->coin = 500;
    UserData::Instance()->Save("empty", true);
    Tap(o->btn_reset);
    Frames(10);
    EXPECT_EQ(UserData::Instance()->coin, 0);
    EXPECT_EQ(Events("save").back()["point"], "Load");  // a fresh record
    EXPECT_EQ(LobbyConfig::mod_count, 10);              // the process keeps it
}

TEST_F(LobbyOnlineTest, GameIdCopyAndTheLanguageChoiceChangeEveryLabel) {
    StartOnline();
    Open(P::Popup_Option);
    auto* o = PopupAs<PopupOption>(P::Popup_Option);
    ASSERT_TRUE(o->btn_gameid->activeSelf());  // the desktop game service signs in itself
    EXPECT_FALSE(o->btn_login->activeSelf());
    Tap(o->btn_gameid);
    EXPECT_EQ(Events("clipboard").back()["text"], "Dorvik GameID : " + PlayFabBase::PlayFabId());
    // The copy is answered with a notice; it is closed so that the next tap meets the settings
    // again.
    CloseNotice();

    Tap(o->btn_language);
    EXPECT_TRUE(Popup(P::Popup_Language)->isActive());
    EXPECT_TRUE(o->isActive());  // it opens over the settings
    Tap(PopupAs<PopupLanguage>(P::Popup_Language)->btn_Korean);
    Frames(2);
    EXPECT_FALSE(Popup(P::Popup_Language)->isActive());
    EXPECT_EQ(GlobalOption::Instance()->currentLanguage, GlobalOption::Language::Korean);
    // The settings stayed open below the language popup, so their labels have to change in place,
    // without being opened again.
    EXPECT_EQ(o->lb_music->text(), "켜짐");
    EXPECT_EQ(engine::Prefs::GetString("Locale"), "Korean");
}

// CheckName works on its three arguments alone, so no lobby or service is needed. Lengths from 3
// to 20 are accepted and counted in characters, not bytes. Names that begin with "Player_" in any
// letter case are refused, while "Playe" falls short of that prefix and may be sent.
TEST(ChangeNameRules, LengthIdAndSameName) {
    using C = PopupChangeName::Check;
    const std::string id = "0A1B2C3D4E5F6071";
    struct Case {
        std::string text, id, current;
        C want;
    } cases[] = {
        {"ab", id, "", C::Length},
        {"abc", id, "", C::Send},
        {std::string(20, 'x'), id, "", C::Send},
        {std::string(21, 'x'), id, "", C::Length},
        {"한국어이름", id, "", C::Send},  // five characters, fifteen bytes
        {"Señor", id, "", C::Send},
        {"Player_" + id, id, "", C::Refused},  // built from the id
        {"Nova", "", "", C::Refused},          // no id yet: every name
        {"Nova", id, "Nova", C::Same},
        {"Player_0A1B2", id, "", C::Refused},  // the ranking's name for the nameless
        {"player_nova", id, "", C::Refused},
        {"", id, "", C::Length},  // blank (spaces are trimmed before the check)
        {"Playe", id, "", C::Send},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopupChangeName::CheckName(c.text, c.id, c.current), c.want) << c.text;
}

TEST_F(LobbyOnlineTest, NameChangeIsConfirmedByTheBackendSavedAndShownInTheRanking) {
    StoreRecord([](UserData& r) { r.is_privacy = true; });
    StartOnline();
    // The ranking is opened before the change, so the player's own row already exists and has to
    // take the new name without the menu being opened again.
    EventManager::Broadcast(LobbyManager::EVENT::MENU_OPEN, LobbyManager::MENU_LIST::Menu_Ranking);
    Frames(5);
    Open(P::Popup_ChangeName);
    auto* p = PopupAs<PopupChangeName>(P::Popup_ChangeName);
    // Two characters are one too few. The refusal leaves the popup open, and the next name is
    // typed into the same field.
    p->input_name->SetValue("ab");
    Tap(p->btn_change);
    EXPECT_EQ(NoticeText(), ZelmDefines::GetLocalization(CSV::Lobby_ChangeName_Detail));
    CloseNotice();

    p->input_name->SetValue("Comet Kim");
    Tap(p->btn_change);
    // Gives the backend's answer time to arrive: the record takes the name, is saved and the popup
    // closes only after it.
    Frames(10);
    EXPECT_EQ(UserData::Instance()->display_name, "Comet Kim");
    EXPECT_EQ(Events("save").back()["point"], "UpdateDisplayName");
    EXPECT_FALSE(p->isActive());
    auto* own = Find("Menu_Ranking/my_rank")->GetComponent<RankItem>();
    EXPECT_EQ(own->lb_name->text(), "Comet Kim");
}

TEST_F(LobbyOnlineTest, NamePopupTakesTypingAtOnceAndTrimsTheName) {
    StartOnline();
    Open(P::Popup_ChangeName);
    auto* p = PopupAs<PopupChangeName>(P::Popup_ChangeName);
    EXPECT_EQ(ui::Input::selection, p->input_name);  // no click on the field first

    // Three spaces are no name, and the "Player_" form is the ranking's, not the player's.
    const std::string placeholder = RankItem::NameText(PlayFabBase::PlayFabId(), "");
    struct Case {
        std::string typed;
        CSV notice;
    } refused[] = {{"   ", CSV::Lobby_ChangeName_Detail},
                   {placeholder, CSV::Lobby_ChangeName_Fail}};
    for (const Case& c : refused) {
        p->input_name->SetValue(c.typed);
        Tap(p->btn_change);
        Frames(10);
        EXPECT_EQ(NoticeText(), ZelmDefines::GetLocalization(c.notice)) << c.typed;
        // The backend's name is still empty, so a refused text was not merely reported but never
        // became the name.
        EXPECT_EQ(PlayFabBase::Instance()->display_name, "") << c.typed;
        CloseNotice();
    }
    p->input_name->SetValue("  Nova  ");
    Tap(p->btn_change);
    Frames(10);
    EXPECT_EQ(PlayFabBase::Instance()->display_name, "Nova");
    EXPECT_EQ(UserData::Instance()->display_name, "Nova");
}

TEST_F(LobbyOnlineTest, CouponCodesAreReadTrimmedAndInAnyCaseLocalOrBackend) {
    // The code is stored in mixed case and typed below in lower case with a leading space; its
    // item, coupon300, pays 300.
    service->admin().AddCoupon("Spring", "coupon300");
    StartOnline();
    // Added after the sign-in, next to the codes that the title data brought.
    ServerData::coupon["Moon50"] = 50;  // a local code not written in upper case
    auto* p = PopupAs<PopupCoupon>(P::Popup_Coupon);
    struct Case {
        const char* typed;
        int64_t coins_after;
    } cases[] = {{" space100 ", 100}, {"MOON50", 150}, {" spring", 450}};
    for (const Case& c : cases) {
        Open(P::Popup_Coupon);
        p->input_name->SetValue(c.typed);
        Tap(p->btn_ok);
        Frames(10);
        EXPECT_EQ(UserData::Instance()->coin, c.coins_after) << c.typed;
        CloseNotice();
    }
}

// The reward is the number behind "coupon", and 5000 is the largest that pays. Everything else
// gives no value at all rather than zero: no number, letters, a minus sign, or a number with
// something after it, as in coupon12x.
TEST(CouponItems, CouponNumbersPayUpToFiveThousand) {
    struct Case {
        std::string item;
        std::optional<int> pays;
    } cases[] = {{"coupon500", 500},           {"coupon5000", 5000},
                 {"coupon5001", std::nullopt}, {"coupon", std::nullopt},
                 {"couponabc", std::nullopt},  {"coupon-5", std::nullopt},
                 {"coupon12x", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(PopupCoupon::ItemReward(c.item), c.pays) << c.item;
}

TEST_F(LobbyOnlineTest, LocalCouponPaysOnceTypedInLowerCaseThenTheBackendRefusesIt) {
    StartOnline();
    Open(P::Popup_Coupon);
    auto* p = PopupAs<PopupCoupon>(P::Popup_Coupon);
    p->input_name->SetValue("space100");
    Tap(p->btn_ok);
    Frames(3);
    EXPECT_EQ(UserData::Instance()->coin, 100);
    // The code is remembered as the table spells it, not as it was typed, so another letter case
    // cannot make it look new.
    EXPECT_EQ(UserData::Instance()->use_coupon, std::vector<std::string>{"SPACE100"});
    EXPECT_FALSE(p->isActive());
    CloseNotice();

    Open(P::Popup_Coupon);
    // The same code is now in use_coupon, so it no longer pays locally and goes on to the backend.
    // That does not know it, hence the first of the two refusal texts.
    p->input_name->SetValue("space100");
    Tap(p->btn_ok);
    Frames(10);
    EXPECT_EQ(UserData::Instance()->coin, 100);
    EXPECT_EQ(NoticeText(), ZelmDefines::GetLocalization(CSV::Lobby_Coupon_NotFind1));
}

TEST_F(LobbyOnlineTest, BackendCouponsPayTheirItemAndShopItemsPayNothing) {
    service->admin().AddCoupon("BIG", "coupon5000");
    service->admin().AddCoupon("TOOBIG", "coupon5001");
    service->admin().AddCoupon("SHOP", "games.dorvik.coin_1");
    StartOnline();
    auto* p = PopupAs<PopupCoupon>(P::Popup_Coupon);
    struct Case {
        const char* code;
        int64_t coins_after;
    } cases[] = {{"BIG", 5000}, {"TOOBIG", 5000}, {"SHOP", 5000}};
    for (const Case& c : cases) {
        Open(P::Popup_Coupon);
        p->input_name->SetValue(c.code);
        Tap(p->btn_ok);
        Frames(10);
        EXPECT_EQ(UserData::Instance()->coin, c.coins_after) << c.code;
        EXPECT_FALSE(p->isActive()) << c.code;  // each closes the popup
        CloseNotice();
    }
    // Already redeemed on the backend: the other refusal.
    Open(P::Popup_Coupon);
    // BIG exists but this player has used it up, which gives a different text from the one for an
    // unknown code.
    p->input_name->SetValue("BIG");
    Tap(p->btn_ok);
    Frames(10);
    EXPECT_EQ(NoticeText(), ZelmDefines::GetLocalization(CSV::Lobby_Coupon_NotFind2));
}
