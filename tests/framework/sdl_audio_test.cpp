// The SDL2_mixer device on SDL's dummy audio driver: opens, loads, plays, keeps one
// resampled copy per pitch, and refuses damaged music instead of crashing on it.
#include "platform/sdl/sdl_audio.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Sound(const std::string& name) {
    return std::string(DORVIK_TEST_ASSETS) + "/sound/" + name + ".ogg";
}

// A mono 16-bit WAV file of a short tone whose format block says what the case asks.
struct WavHeader {
    // The defaults describe a valid file, so a damaged case has to override just one field to
    // isolate one fault.
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    // Bytes per frame, channels * bits / 8: 1 * 16 / 8 = 2. Nothing recomputes it when another
    // field changes.
    uint16_t block_align = 2;
    uint32_t fmt_size = 16;
    bool fmt = true;
};

// Builds the whole file in memory. The sample data is the same whatever the header says, so a
// refusal can only come from the format block. With the defaults the result has 12 + 8 + 16 + 8 +
// 4000 = 4044 bytes.
std::vector<char> MakeWav(const WavHeader& h) {
    std::vector<char> out;
    // Writes the lowest byte first, as WAV requires: put(22050, 4) gives 22 56 00 00 in hex.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // Copies exactly four characters, which is why "fmt " needs its trailing space.
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const uint32_t samples = 2000;
    tag("RIFF");
    put(0, 4);  // patched below
    tag("WAVE");
    if (h.fmt) {
        tag("fmt ");
        put(h.fmt_size, 4);
        put(1, 2);  // PCM
        put(h.channels, 2);
        put(h.rate, 4);
        put(h.rate * h.block_align, 4);
        put(h.block_align, 2);
        put(h.bits, 2);
        // Keeps the block as long as its declared size: longer ones are padded with zeros, shorter
        // ones cut. A size of 8 keeps the format tag, channels and rate, and drops the byte rate,
        // block align and bits.
        for (uint32_t i = 16; i < h.fmt_size; ++i) out.push_back(0);
        if (h.fmt_size < 16) out.resize(out.size() - (16 - h.fmt_size));
    }
    tag("data");
    put(samples * 2, 4);
    // A sawtooth that restarts every 50 samples, 441 times a second at 22050 Hz. Its peak, 49 *
    // 400 = 19600, fits a signed 16-bit sample.
    for (uint32_t i = 0; i < samples; ++i) put(static_cast<uint16_t>((i % 50) * 400), 2);
    // The RIFF size leaves out the 8 bytes of the tag and the size field itself: 4044 - 8 = 4036
    // for the default file. It can only be filled in once everything else has been appended.
    const uint32_t riff = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    return out;
}

class TempDir {
public:
    // The process id keeps test programs running side by side apart. Within one process the path
    // is always the same, so keep one object alive at a time: the first to be destroyed removes
    // the directory for both.
    TempDir()
        : path_(std::filesystem::temp_directory_path() /
                ("dorvik_audio_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string Write(const std::string& name, const std::vector<char>& bytes) const {
        const auto file = path_ / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the caller gets the path to load.
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::ssize(bytes));
        return file.string();
    }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened gives an empty vector rather than an error, so callers have to
// check the size.
std::vector<char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SdlAudio, PlaysOnTheDummyDriverAndCachesPitchedCopies) {
    // The last argument 0 keeps a driver that is already set in the environment; the dummy one is
    // only the default.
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
    // Three pitched plays but two copies: both plays at 1.5 share one, and 0.8 adds the second.
    // The earlier play at pitch 1 added none.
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

// A device that was never initialised must accept the same calls: loading reports failure, and
// playing does nothing.
TEST(SdlAudio, WithoutInitItStaysSilent) {
    platform::SdlAudio audio;
    EXPECT_FALSE(audio.LoadSound("Jump", Sound("Jump")));
    audio.PlaySound("Jump", 1, 1);
    EXPECT_FALSE(audio.MusicPlaying());
}

TEST(SdlAudio, DamagedMusicIsRefusedNotPlayed) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    platform::SdlAudio audio;
    if (!audio.Init()) GTEST_SKIP() << "no SDL audio driver here";
    TempDir dir;

    // The control case: the same generator with an undamaged header must load, otherwise the
    // refusals below would prove nothing about the damage.
    ASSERT_TRUE(audio.LoadMusic("Sound", dir.Write("sound.wav", MakeWav({}))));
    struct Case {
        const char* name;
        WavHeader header;
    };
    const Case damaged[] = {
        {"no channels", {.channels = 0}},
        {"no rate", {.rate = 0}},
        {"no bits", {.bits = 0}},
        {"4 bits", {.bits = 4}},
        {"empty frames", {.block_align = 0}},
        {"short format block", {.fmt_size = 8}},
        {"no format block", {.fmt = false}},
    };
    for (const Case& c : damaged) {
        const std::string file = dir.Write(std::string(c.name) + ".wav", MakeWav(c.header));
        // The format check must name a problem by itself, and LoadMusic must refuse the same file.
        // The case name is added to each message because the checks run in a loop.
        EXPECT_NE(platform::WavFormatProblem(file), "") << c.name;
        EXPECT_FALSE(audio.LoadMusic(c.name, file)) << c.name;
        audio.PlayMusic(c.name, 1, true);  // unknown now: nothing
        EXPECT_FALSE(audio.MusicPlaying()) << c.name;
    }

    // Damaged Ogg files: the decoder checks its own input; loading or playing never crashes.
    const std::vector<char> ogg = ReadFile(Sound("Lobby"));
    // Guards the iterator ranges below, which reach 4096 bytes into the file, and also catches a
    // missing asset, which would read as empty.
    ASSERT_GT(ogg.size(), 4096u);
    std::vector<char> garbled = ogg;
    // Leaves the first 200 bytes alone, so the damage starts further into the file, then
    // overwrites every seventh byte. At i = 200 the value is 6200, stored as its low byte, 56.
    for (size_t i = 200; i < garbled.size(); i += 7) garbled[i] = static_cast<char>(i * 31);
    const std::vector<std::vector<char>> broken_oggs = {
        std::vector<char>(ogg.begin(), ogg.begin() + 100),
        std::vector<char>(ogg.begin(), ogg.begin() + 4096),
        garbled,
        {'O', 'g', 'g', 'S'}};
    for (size_t i = 0; i < broken_oggs.size(); ++i) {
        const std::string name = "broken" + std::to_string(i);
        const std::string file = dir.Write(name + ".ogg", broken_oggs[i]);
        // The WAV check has nothing to say about a file of another format, so an empty answer does
        // not mean that the file is sound.
        EXPECT_EQ(platform::WavFormatProblem(file), "");
        // The result is deliberately not asserted: whether a cut or garbled file still opens is up
        // to the decoder. What counts is that neither path crashes.
        if (audio.LoadMusic(name, file)) audio.PlayMusic(name, 1, true);
        audio.LoadSound(name, file);
    }
    audio.StopMusic();
}

TEST(SdlAudio, PitchCacheNeverStopsAPlayingSound) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    platform::SdlAudio audio;
    if (!audio.Init()) GTEST_SKIP() << "no SDL audio driver here";
    ASSERT_TRUE(audio.LoadSound("Long", Sound("Lobby")));  // 20 seconds
    ASSERT_TRUE(audio.LoadSound("Jump", Sound("Jump")));
    audio.PlaySound("Long", 1, 1.5f);  // the oldest pitched copy, still playing below
    // 64 more rates (none of them 1, which needs no copy): one copy must make room.
    for (int i = 0; i < 64; ++i) audio.PlaySound("Jump", 0, 1.1f + 0.01f * static_cast<float>(i));
    // 65 copies were asked for: one of "Long" at 1.5 and 64 of "Jump" from 1.10 to 1.73. The count
    // stops at 64, so one was dropped.
    EXPECT_EQ(audio.PitchedCopies(), 64u);
    // Channel -1 makes SDL_mixer count all playing channels. The long sound must still be among
    // them, although its copy is the oldest and so the obvious one to drop.
    EXPECT_GE(Mix_Playing(-1), 2) << "making room in the cache stopped the playing sounds";
}

}  // namespace
