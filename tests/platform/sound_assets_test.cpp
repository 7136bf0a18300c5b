// The shipped sounds, checked without listening: every synthesised WAV has its Ogg Vorbis
// file, and the decoded Ogg is as long as the WAV and about as loud at its peak.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Decoded {
    size_t frames = 0;
    int peak = 0;
};

// Both files go through the same loader and conversion (44.1 kHz mono 16-bit).
Decoded Decode(const fs::path& file) {
    Decoded out;
    Mix_Chunk* chunk = Mix_LoadWAV(file.string().c_str());
    if (!chunk) return out;
    const auto* samples = reinterpret_cast<const int16_t*>(chunk->abuf);
    out.frames = chunk->alen / sizeof(int16_t);
    for (size_t i = 0; i < out.frames; ++i) out.peak = std::max(out.peak, std::abs(samples[i]));
    Mix_FreeChunk(chunk);
    return out;
}

TEST(SoundAssets, EachOggMatchesItsSynthesisedWav) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) GTEST_SKIP() << "no SDL audio driver here";
    ASSERT_EQ(Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 1, 1024, nullptr, 0), 0) << Mix_GetError();

    const fs::path assets = DORVIK_TEST_ASSETS;
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(assets / "work" / "sound")) {
        if (entry.path().extension() != ".wav") continue;
        const std::string name = entry.path().stem().string();
        const fs::path ogg = assets / "sound" / (name + ".ogg");
        ASSERT_TRUE(fs::exists(ogg)) << name << ": no Ogg file shipped";
        const Decoded wav = Decode(entry.path()), enc = Decode(ogg);
        ASSERT_GT(wav.frames, 0u) << name;
        ASSERT_GT(enc.frames, 0u) << name << ": the Ogg file does not decode";
        // Vorbis keeps the exact length; a sample or two of resampling slack at most.
        EXPECT_NEAR(static_cast<double>(enc.frames), static_cast<double>(wav.frames), 2) << name;
        EXPECT_NEAR(enc.peak, wav.peak, wav.peak * 0.1) << name;
        EXPECT_LT(enc.peak, 32767) << name << ": clipped";
        EXPECT_LT(fs::file_size(ogg), fs::file_size(entry.path())) << name;
        ++checked;
    }
    EXPECT_GE(checked, 16);  // the 14 effects and the two music loops
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
