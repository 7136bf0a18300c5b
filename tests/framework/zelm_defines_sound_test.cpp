// Sound, music, switches and rank texts of ZelmDefines, on the headless platform.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/object.h"
#include "framework/animation_event_listener.h"
#include "framework/sound_play.h"
#include "framework/zelm_defines.h"
#include "framework_fixture.h"
#include "ui/anchor.h"
#include "ui/camera.h"

namespace {

using Z = ZelmDefines;

class ZelmDefinesSound : public FrameworkTest {};

// Ranks start at 1; zero and negative numbers mean no rank and read as a dash.
TEST(ZelmDefinesRank, OrdinalTexts) {
    const std::pair<int, const char*> cases[] = {
        {0, "-"},     {-5, "-"},    {1, "1st"},    {2, "2nd"},   {3, "3rd"},
        {4, "4th"},   {11, "11th"}, {12, "12th"},  {13, "13th"}, {21, "21th"},
        {22, "22th"}, {23, "23th"}, {101, "101th"}};
    for (auto [rank, text] : cases) EXPECT_EQ(Z::GetMyRankToString(rank), text) << rank;
}

TEST_F(ZelmDefinesSound, FirstReadOfTheSwitchesStoresThemOn) {
    ASSERT_FALSE(engine::Prefs::HasKey("BGM"));
    ASSERT_FALSE(engine::Prefs::HasKey("SFX"));
    EXPECT_EQ(Z::isBGM(), 1);
    EXPECT_EQ(Z::isSFX(), 1);
    // The default of -1 tells a stored 1 from a missing key: reading the switch must also write
    // it.
    EXPECT_EQ(engine::Prefs::GetInt("BGM", -1), 1);
    EXPECT_EQ(engine::Prefs::GetInt("SFX", -1), 1);

    Z::SetIsBGM(0);
    EXPECT_EQ(Z::isBGM(), 0);
    engine::Prefs::DeleteAll();  // the record's reset: the switches read as on again
    EXPECT_EQ(Z::isBGM(), 1);
}

TEST_F(ZelmDefinesSound, EffectSwitchActsAtOnceMusicSwitchAtTheNextVolumeChange) {
    auto* audio = AudioManager::Instance();
    ASSERT_NE(audio, nullptr);
    // Both volumes start from their switches, as the later checks depend on a known state.
    Z::SetVolumeMusic(static_cast<float>(Z::isBGM()));
    Z::SetVolumeSFX(static_cast<float>(Z::isSFX()));

    Z::SetIsSFX(0);
    // No volume call is needed here: switching effects off mutes their category immediately.
    EXPECT_EQ(audio->CategoryVolume("SFX"), 0.0f);

    Z::SetVolumeMusic(0.7f);  // a popup opens
    EXPECT_FLOAT_EQ(audio->CategoryVolume("BGM"), 0.7f);
    Z::SetIsBGM(0);
    EXPECT_FLOAT_EQ(audio->CategoryVolume("BGM"), 0.7f);  // still playing while the popup is up
    Z::SetVolumeMusic(1);                                 // the last popup closes
    // A volume of 1 was asked for, but the switch is off by now, so the category gets 0. The music
    // switch takes effect only through SetVolumeMusic.
    EXPECT_EQ(audio->CategoryVolume("BGM"), 0.0f);
}

TEST_F(ZelmDefinesSound, PlaysAndTracesByName) {
    Z::PlaySFX(Z::SFX_NAME::Jump);
    Z::PlaySFX("Coin2");
    Z::PlaySFX("NoSuchSound");  // missing file: silent, no trace, no crash
    Z::PlayMusic("Lobby");

    auto sfx = Events("sfx");
    // Three plays but two events: the missing file leaves no trace, so the trace lists only sounds
    // that were found.
    ASSERT_EQ(sfx.size(), 2u);
    EXPECT_EQ(sfx[0]["name"], "Jump");
    EXPECT_EQ(sfx[1]["name"], "Coin2");
    auto music = Events("music");
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0]["name"], "Lobby");

    EXPECT_TRUE(Z::IsPlayMusic("Lobby"));
    EXPECT_FALSE(Z::IsPlayMusic("GamePlay"));
    EXPECT_EQ(Z::music_data.sound_name, "Lobby");
    Z::StopMusic(0.5f);
    // The music counts as stopped right after the call, even with 0.5 passed, and the remembered
    // name is cleared as well.
    EXPECT_FALSE(Z::IsPlayMusic("Lobby"));
    EXPECT_EQ(Z::music_data.sound_name, "");
}

TEST_F(ZelmDefinesSound, PitchShiftStaysForLaterPlaysInstancePitchDoesNot) {
    auto* audio = AudioManager::Instance();
    Z::PlaySFX("Coin", 0.2f);
    // The shift is stored per sound in the audio manager and stays after the play.
    EXPECT_FLOAT_EQ(audio->PitchShift("Coin"), 0.2f);
    Z::PlaySFX_Pitch("Coin", 1.5f);
    // PlaySFX_Pitch applies 1.5 to its own play only; the stored 0.2 must survive it.
    EXPECT_FLOAT_EQ(audio->PitchShift("Coin"), 0.2f);
    EXPECT_EQ(Events("sfx").size(), 2u);
}

TEST_F(ZelmDefinesSound, WithoutAudioEverythingIsQuiet) {
    // Taking the platform away takes the audio manager with it, so every call below has to cope
    // with a null instance.
    engine::Application::SetPlatform(nullptr);
    EXPECT_EQ(AudioManager::Instance(), nullptr);
    Z::PlayMusic("Lobby");
    Z::PlaySFX(Z::SFX_NAME::Button);
    Z::PauseMusic();
    Z::StopMusic();
    EXPECT_FALSE(Z::IsPlayMusic("Lobby"));
    EXPECT_EQ(Z::music_data.sound_name, "");  // not even the bookkeeping changes
    EXPECT_TRUE(Events("sfx").empty());
}

TEST_F(ZelmDefinesSound, SetTouchNeedsAnInputCamera) {
    Z::SetTouch(false);
    EXPECT_TRUE(Z::IsTouch);  // no camera: nothing changes
    // The thresholds are static and shared by all cameras, so the old value is kept and put back
    // at the end, or later tests would start with 40.
    const float before = ui::Camera::clickThreshold;
    Z::touchThreshold(100);
    EXPECT_EQ(ui::Camera::clickThreshold, before);

    auto* cam = engine::GameObject::Create("UICamera")->AddComponent<ui::Camera>();
    // This makes it the camera that takes input; only now do SetTouch and touchThreshold have
    // something to act on.
    cam->eventReceiver = true;
    Z::SetTouch(false);
    EXPECT_FALSE(Z::IsTouch);
    EXPECT_FALSE(ui::Camera::TouchOn());
    Z::SetTouch(true);
    EXPECT_TRUE(ui::Camera::TouchOn());
    Z::touchThreshold(40);
    EXPECT_EQ(ui::Camera::clickThreshold, 40);
    // One call sets both thresholds, for clicks and for drags.
    EXPECT_EQ(ui::Camera::dragThreshold, 40);
    ui::Camera::SetTouchThreshold(before);
}

TEST_F(ZelmDefinesSound, CoordinatesFollowTheRootScale) {
    Z::root_scale = 0.5f;
    // To world multiplies by the scale, 50 * 0.5 = 25; back to local divides by it, 1 / 0.5 = 2.
    EXPECT_FLOAT_EQ(Z::GetWorldPoint(50), 25);
    EXPECT_EQ(Z::GetWorldPoint(engine::Vec3{2, 4, 6}), (engine::Vec3{1, 2, 3}));
    EXPECT_EQ(Z::GetWorldToLocalPoint(engine::Vec3{1, 2, 3}), (engine::Vec3{2, 4, 6}));
}

TEST_F(ZelmDefinesSound, SoundComponentsPlayOnlyWhenAllowed) {
    auto* go = engine::GameObject::Create("Fx");
    // Inactive while the component is added and named, because activation is what triggers the
    // sound. From here each SetActive(true) is one attempt to play.
    go->SetActive(false);
    auto* sp = go->AddComponent<SoundPlay>();
    sp->audioName = "Reward";
    SoundPlay::isPlay = false;
    go->SetActive(true);  // the switch is off
    go->SetActive(false);
    SoundPlay::isPlay = true;
    go->SetLocalPosition({SoundPlay::kParkedX, 0, 0});
    go->SetActive(true);  // parked off screen
    go->SetActive(false);
    // Back at the origin with the switch on, so neither condition holds the sound back any more.
    go->SetLocalPosition({0, 0, 0});
    go->SetActive(true);  // plays
    sp->Play("");         // ignored
    sp->Play("Button");
    // Off again before the listener is used: its SetSound must play regardless, as that switch
    // belongs to SoundPlay.
    SoundPlay::isPlay = false;

    auto* listener = go->AddComponent<AnimationEventListener>();
    std::string heard;
    listener->SetString("none yet");  // no callback: nothing
    listener->CallString = [&](const std::string& s) { heard = s; };
    listener->SetString("open");
    listener->SetSound("Error");
    EXPECT_EQ(heard, "open");

    auto sfx = Events("sfx");
    // The attempts with the switch off, while parked and with an empty name leave no event; the
    // other three appear in call order.
    ASSERT_EQ(sfx.size(), 3u);
    EXPECT_EQ(sfx[0]["name"], "Reward");
    EXPECT_EQ(sfx[1]["name"], "Button");
    EXPECT_EQ(sfx[2]["name"], "Error");
}

TEST_F(ZelmDefinesSound, BannerAnchorOffset) {
    auto* anchor = engine::GameObject::Create("Anchor")->AddComponent<ui::Anchor>();
    // Disabled first, so that the check below proves SetAnchorBanner turns it on.
    anchor->SetEnabled(false);
    Z::banner_height = 90;
    Z::SetAnchorBanner(anchor);
    EXPECT_TRUE(anchor->Enabled());
    const float upp = 1.0f / ui::Camera::PixelsPerUnit();
    // The banner height is in pixels and the anchor offset in UI units, rounded to a whole number.
    // At 2 pixels per unit, 90 pixels would give -45.
    EXPECT_EQ(anchor->bottom, static_cast<int>(std::lround(-90 * upp)));
}

}  // namespace
