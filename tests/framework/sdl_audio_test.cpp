// The SDL2_mixer device on SDL's dummy audio driver: opens, loads, plays and keeps one
// resampled copy per pitch.
#include "platform/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Sound(const std::string& name) {
    return std::string(DORVIK_TEST_ASSETS) + "/sound/" + name + ".wav";
}

TEST(SdlAudio, PlaysOnTheDummyDriverAndCachesPitchedCopies) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    platform::SdlAudio audio;
    if (!audio.Init()) GTEST_SKIP() << "no SDL audio driver here";

    EXPECT_TRUE(audio.LoadSound("Jump", Sound("Jump")));
    EXPECT_FALSE(audio.LoadSound("Nope", Sound("Nope")));  // logged, not fatal
    audio.PlaySound("Jump", 1, 1);
    EXPECT_EQ(audio.PitchedCopies(), 0u);
    audio.PlaySound("Jump", 0.5f, 1.5f);
    audio.PlaySound("Jump", 0.5f, 1.5f);
    audio.PlaySound("Jump", 0.5f, 0.8f);
    EXPECT_EQ(audio.PitchedCopies(), 2u);
    audio.PlaySound("Nope", 1, 1);  // unknown: nothing

    ASSERT_TRUE(audio.LoadMusic("Lobby", Sound("Lobby")));
    audio.PlayMusic("Lobby", 1, true);
    EXPECT_TRUE(audio.MusicPlaying());
    EXPECT_EQ(audio.CurrentMusic(), "Lobby");
    audio.PauseAll();
    audio.ResumeAll();
    audio.StopMusic();
    EXPECT_FALSE(audio.MusicPlaying());
    EXPECT_EQ(audio.CurrentMusic(), "");
}

TEST(SdlAudio, WithoutInitItStaysSilent) {
    platform::SdlAudio audio;
    EXPECT_FALSE(audio.LoadSound("Jump", Sound("Jump")));
    audio.PlaySound("Jump", 1, 1);
    EXPECT_FALSE(audio.MusicPlaying());
}

}  // namespace
