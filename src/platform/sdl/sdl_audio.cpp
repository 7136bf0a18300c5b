/*
 * Plays effects and music through SDL_mixer, which Init must open first; until then loading fails
 * and playing does nothing. LoadSound and LoadMusic fill maps by name, and this object owns what
 * they hold until its destructor. PlaySound looks the chunk up, passes it through Pitched, which
 * may make or reuse a resampled copy, and starts it on a free channel. PlayMusic starts a loaded
 * stream and notes its name, while the mixer itself is asked whether it still plays.
 */
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "engine/log.h"

namespace platform {

namespace {

constexpr int kChannels = 16;       // effects that may sound at once
constexpr size_t kMaxPitched = 64;  // resampled copies kept; the oldest idle one goes first
static_assert(kMaxPitched > kChannels, "an idle copy must always be there to evict");

// Little-endian bytes whatever the machine: 10 01 00 00 in hex gives 272. The top byte is widened
// first because shifting it by 24 as an int could overflow.
uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Out-of-range volumes are clamped, then scaled to the mixer's 0 to 128: 0.5 gives 64.
int MixVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

}  // namespace

std::string WavFormatProblem(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};  // the loader reports what it cannot open
    unsigned char riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), sizeof riff)) return {};
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return {};
    // Walk the chunks up to the format block.
    for (int chunks = 0; chunks < 64; ++chunks) {
        unsigned char head[8];
        if (!in.read(reinterpret_cast<char*>(head), sizeof head)) break;
        const uint32_t size = Le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) != 0) {
            // RIFF chunks are padded to an even length: a size of 5 means skipping 6 bytes.
            in.seekg(static_cast<std::streamoff>(size) + (size & 1), std::ios::cur);
            continue;
        }
        // These 16 bytes are the part all WAVE formats share; any extension after them is not
        // read.
        unsigned char block[16];
        if (size < sizeof block || !in.read(reinterpret_cast<char*>(block), sizeof block))
            return "its format block is cut short";
        const unsigned channels = Le16(block + 2), block_align = Le16(block + 12),
                       bits = Le16(block + 14);
        const uint32_t rate = Le32(block + 4);
        if (channels == 0 || channels > 8) return fmt::format("it claims {} channels", channels);
        if (rate == 0 || rate > 384000) return fmt::format("it claims {} samples a second", rate);
        if (bits < 8 || bits > 64 || bits % 8 != 0)
            return fmt::format("it claims {} bits a sample", bits);
        if (block_align == 0) return "it claims frames of 0 bytes";
        return {};
    }
    return "it has no format block";
}

SdlAudio::~SdlAudio() {
    // Playback stops before the chunks and streams are freed, since the mixer reads from them
    // while they play. The mixer closes after that, and the subsystem last.
    if (open_) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    for (auto& [key, chunk] : pitched_) Mix_FreeChunk(chunk);
    for (auto& [name, chunk] : sounds_) Mix_FreeChunk(chunk);
    for (auto& [name, music] : music_) Mix_FreeMusic(music);
    if (open_) Mix_CloseAudio();
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::Init(int frequency, int chunk_size) {
    if (open_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::LogWarning("no audio device ({}); the game runs silent", SDL_GetError());
        return false;
    }
    subsystem_ = true;
    if (Mix_OpenAudio(frequency, AUDIO_S16SYS, 2, chunk_size) != 0) {
        engine::LogWarning("cannot open the audio mixer ({}); the game runs silent",
                           Mix_GetError());
        // Undoes the start above, so a later Init begins afresh and the destructor does not quit
        // twice.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        return false;
    }
    open_ = true;
    Mix_AllocateChannels(kChannels);
    // The device may have opened with other settings than asked for. Pitched relies on these real
    // values to read the samples.
    Mix_QuerySpec(&frequency_, &format_, &channels_);
    return true;
}

bool SdlAudio::LoadSound(const std::string& name, const std::string& path) {
    if (!open_) return false;
    // The first file loaded under a name stays. Replacing it would leave its resampled copies,
    // which are keyed by name, out of step.
    if (sounds_.contains(name)) return true;
    // The file stays ours to close: the mixer forgets to on some of its error paths.
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    Mix_Chunk* chunk = file ? Mix_LoadWAV_RW(file, 0) : nullptr;
    if (file) SDL_RWclose(file);
    if (!chunk) {
        engine::LogWarning("sound '{}' could not be read from {}: {}", name, path, Mix_GetError());
        return false;
    }
    sounds_[name] = chunk;
    return true;
}

bool SdlAudio::LoadMusic(const std::string& name, const std::string& path) {
    if (!open_) return false;
    if (music_.contains(name)) return true;
    // Checked before the mixer sees the file, because opening it is already too late to refuse a
    // bad format block.
    if (const std::string problem = WavFormatProblem(path); !problem.empty()) {
        engine::LogWarning("music '{}' at {} is damaged ({}); it stays silent", name, path,
                           problem);
        return false;
    }
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (!music) {
        engine::LogWarning("music '{}' could not be read from {}: {}", name, path, Mix_GetError());
        return false;
    }
    music_[name] = music;
    return true;
}

// Linear resampling of 16-bit frames; other mixer formats play at the recorded pitch.
Mix_Chunk* SdlAudio::Pitched(const std::string& name, Mix_Chunk* source, float pitch) {
    // Pitch is rounded to hundredths, so 1.234 and 1.23 share the copy with rate 123. A rate of
    // 100 needs no copy, and a pitch that rounds to 0 or less plays the source.
    const int rate = static_cast<int>(std::lround(pitch * 100.0f));
    if (rate == 100 || rate <= 0) return source;
    if ((format_ != AUDIO_S16SYS) || channels_ <= 0) return source;
    const auto key = std::make_pair(name, rate);
    if (auto it = pitched_.find(key); it != pitched_.end()) return it->second;
    // Room is made before the new copy is added, so the count stays within the limit.
    if (pitched_.size() >= kMaxPitched) EvictOldestPitched();

    const auto* in = reinterpret_cast<const int16_t*>(source->abuf);
    const size_t in_frames = source->alen / (sizeof(int16_t) * static_cast<size_t>(channels_));
    // Interpolation needs two neighbouring frames.
    if (in_frames < 2) return source;
    const double step = rate / 100.0;
    // Higher pitch means fewer frames: 1001 frames at rate 200 become 500, and at rate 50 they
    // become 2000.
    const size_t out_frames =
        std::max<size_t>(1, static_cast<size_t>(static_cast<double>(in_frames - 1) / step));
    const size_t bytes = out_frames * static_cast<size_t>(channels_) * sizeof(int16_t);
    // Taken from SDL's allocator, because the mixer will free it with the chunk.
    auto* out = static_cast<int16_t*>(SDL_malloc(bytes));
    if (!out) return source;
    for (size_t f = 0; f < out_frames; ++f) {
        const double pos = static_cast<double>(f) * step;
        // The cap keeps frame i + 1 inside the source even if rounding pushes the position up to
        // the end.
        const size_t i = std::min(static_cast<size_t>(pos), in_frames - 2);
        const double t = pos - static_cast<double>(i);
        for (int c = 0; c < channels_; ++c) {
            const double a = in[i * channels_ + c], b = in[(i + 1) * channels_ + c];
            // At rate 150, output frame 1 lies at position 1.5, halfway between source frames 1
            // and 2. The result lies between two samples, so it fits 16 bits.
            out[f * channels_ + c] = static_cast<int16_t>(std::lround(a + (b - a) * t));
        }
    }
    // The chunk points at this buffer instead of copying it, so the buffer must not be freed while
    // the chunk lives.
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(out), static_cast<Uint32>(bytes));
    if (!chunk) {
        SDL_free(out);
        return source;
    }
    chunk->allocated = 1;  // Mix_FreeChunk frees the samples with the chunk
    pitched_[key] = chunk;
    pitched_order_.push_back(key);
    return chunk;
}

bool SdlAudio::ChunkPlaying(const Mix_Chunk* chunk) const {
    // Both tests are needed: a channel remembers its last chunk after it has finished. A paused
    // channel counts as playing, so its copy is kept.
    for (int c = 0; c < kChannels; ++c)
        if (Mix_Playing(c) && Mix_GetChunk(c) == chunk) return true;
    return false;
}

// Frees the oldest copy that no channel is playing; with more copies than channels there
// always is one, so no sound is ever cut off to make room.
void SdlAudio::EvictOldestPitched() {
    for (auto it = pitched_order_.begin(); it != pitched_order_.end(); ++it) {
        auto found = pitched_.find(*it);
        if (found == pitched_.end()) continue;
        if (ChunkPlaying(found->second)) continue;
        Mix_FreeChunk(found->second);
        pitched_.erase(found);
        // The erase invalidates the iterator, so the function must leave the loop here.
        pitched_order_.erase(it);
        return;
    }
}

void SdlAudio::PlaySound(const std::string& name, float volume, float pitch) {
    if (!open_) return;
    auto it = sounds_.find(name);
    if (it == sounds_.end()) return;
    Mix_Chunk* chunk = Pitched(name, it->second, pitch);
    // With all 16 channels busy this gives -1 and the new sound is dropped; running ones are not
    // cut off.
    const int channel = Mix_PlayChannel(-1, chunk, 0);
    // A channel keeps the volume of its previous sound, so it is set for each one.
    if (channel >= 0) Mix_Volume(channel, MixVolume(volume));
}

void SdlAudio::PlayMusic(const std::string& name, float volume, bool loop) {
    if (!open_) return;
    auto it = music_.find(name);
    if (it == music_.end()) return;
    Mix_VolumeMusic(MixVolume(volume));
    // Here -1 repeats without end and 1 plays the track once. The name is stored only after a
    // successful start.
    if (Mix_PlayMusic(it->second, loop ? -1 : 1) != 0) {
        engine::LogWarning("music '{}' could not start: {}", name, Mix_GetError());
        return;
    }
    current_ = name;
}

void SdlAudio::SetMusicVolume(float volume) {
    if (open_) Mix_VolumeMusic(MixVolume(volume));
}

void SdlAudio::FadeOutMusic(float seconds) {
    if (!open_) return;
    // The fade runs on in the mixer after this returns: 2.5 seconds is passed as 2500 ms. If no
    // fade can start, the music is halted at once.
    if (seconds <= 0 || !Mix_FadeOutMusic(static_cast<int>(seconds * 1000.0f))) Mix_HaltMusic();
}

void SdlAudio::StopMusic() {
    if (open_) Mix_HaltMusic();
}

void SdlAudio::PauseAll() {
    if (!open_) return;
    Mix_PauseMusic();
    Mix_Pause(-1);
}

void SdlAudio::ResumeAll() {
    if (!open_) return;
    Mix_ResumeMusic();
    Mix_Resume(-1);
}

bool SdlAudio::MusicPlaying() const {
    // A paused or fading track still counts as playing.
    return open_ && Mix_PlayingMusic() != 0;
}

std::string SdlAudio::CurrentMusic() const {
    // The stored name is not cleared on a stop, so the mixer is asked first; a track that ran out
    // gives an empty name.
    return MusicPlaying() ? current_ : std::string();
}

}  // namespace platform
