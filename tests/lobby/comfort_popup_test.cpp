// The comfort popup, reached from the settings by taps: each tile flips its switch, shows it,
// and the choice is on disk for the next start.
#include "data/comfort.h"
#include "engine/prefs.h"
#include "lobby/popup_comfort.h"
#include "lobby/popup_option.h"
#include "lobby_fixture.h"
#include "ui/focus.h"
#include "ui/tweening.h"

namespace {
using P = LobbyManager::POPUP_LIST;
using CSV = ZelmDefines::CSV;

class ComfortPopupTest : public LobbyTest {
protected:
    void TearDown() override {
        ui::Focus::SetReduceMotion(false);
        LobbyTest::TearDown();
    }
};
}  // namespace

TEST_F(ComfortPopupTest, TilesFlipTheSwitchesWhichOutliveARestart) {
    StartLobby();
    EventManager::Broadcast(LobbyManager::EVENT::POPUP_OPEN, P::Popup_Option);
    Frames(2);
    auto* option = lobby->GetPopup(P::Popup_Option)->gameObject()->GetComponent<PopupOption>();
    Tap(option->btn_comfort);
    Frames(2);
    PopupBase* popup = lobby->GetPopup(P::Popup_Comfort);
    ASSERT_TRUE(popup && popup->isActive());
    EXPECT_TRUE(option->isActive());  // it opens over the settings
    auto* c = popup->gameObject()->GetComponent<PopupComfort>();

    const std::string on = ZelmDefines::GetLocalization(CSV::Lobby_Option_ON);
    const std::string off = ZelmDefines::GetLocalization(CSV::Lobby_Option_OFF);
    // Everything off and full speed until asked; the best run's ghost flies.
    EXPECT_EQ(c->lb_motion->text(), off);
    EXPECT_EQ(c->lb_contrast->text(), off);
    EXPECT_EQ(c->lb_ghost->text(), on);
    EXPECT_EQ(c->lb_speed->text(), "100%");
    EXPECT_FALSE(
        engine::Prefs::HasKey("GameSpeed"));  // nothing stored for a player who never chose

    Tap(c->btn_motion);
    EXPECT_EQ(c->lb_motion->text(), on);
    EXPECT_TRUE(ui::Tweening::reduceMotion);  // handed on at once, not at the next start
    Tap(c->btn_contrast);
    EXPECT_EQ(c->lb_contrast->text(), on);
    Tap(c->btn_ghost);
    EXPECT_EQ(c->lb_ghost->text(), off);
    Tap(c->btn_speed);
    EXPECT_EQ(c->lb_speed->text(), "90%");
    Tap(c->btn_speed);
    EXPECT_EQ(c->lb_speed->text(), "80%");
    EXPECT_EQ(c->lb_speed_note->text(), ZelmDefines::GetLocalization("Lobby_Comfort_OffBoard"));

    // A restart: the store is forgotten in memory and read back from its file.
    const auto file = engine::Prefs::File();
    engine::Prefs::Close();
    engine::Prefs::Open(file);
    EXPECT_TRUE(comfort::ReduceMotion());
    EXPECT_TRUE(comfort::HighContrast());
    EXPECT_FALSE(comfort::Ghost());
    EXPECT_EQ(comfort::GameSpeed(), 80);

    Tap(c->btn_speed);
    EXPECT_EQ(c->lb_speed->text(), "100%");
    Tap(c->btn_motion);
    EXPECT_FALSE(ui::Tweening::reduceMotion);
    Tap(c->btn_close);
    Frames(2);
    EXPECT_FALSE(popup->isActive());
    EXPECT_TRUE(option->isActive());
}

TEST_F(ComfortPopupTest, AStoredSpeedThatIsNoChoiceReadsAsFullSpeed) {
    for (const char* json : {"55", "\"fast\"", "90.5", "-80"}) {
        SCOPED_TRACE(json);
        engine::Prefs::DeleteKey("GameSpeed");
        if (std::string(json) == "\"fast\"")
            engine::Prefs::SetString("GameSpeed", "fast");
        else
            engine::Prefs::SetFloat("GameSpeed", std::stod(json));
        EXPECT_EQ(comfort::GameSpeed(), 100);
        EXPECT_TRUE(comfort::OnWorldBoard());
    }
}
