#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/log.h"

namespace platform {

namespace {

constexpr int kChannels = 16;       // effects that may sound at once
constexpr size_t kMaxPitched = 64;  // resampled copies kept; the oldest key goes first beyond this

int MixVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

}  // namespace

SdlAudio::~SdlAudio() {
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
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        return false;
    }
    open_ = true;
    Mix_AllocateChannels(kChannels);
    Mix_QuerySpec(&frequency_, &format_, &channels_);
    return true;
}

bool SdlAudio::LoadSound(const std::string& name, const std::string& path) {
    if (!open_) return false;
    if (sounds_.contains(name)) return true;
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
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
    const int rate = static_cast<int>(std::lround(pitch * 100.0f));
    if (rate == 100 || rate <= 0) return source;
    if ((format_ != AUDIO_S16SYS) || channels_ <= 0) return source;
    const auto key = std::make_pair(name, rate);
    if (auto it = pitched_.find(key); it != pitched_.end()) return it->second;
    if (pitched_.size() >= kMaxPitched) {
        Mix_HaltChannel(-1);  // a freed chunk must not be playing
        for (auto& [k, chunk] : pitched_) Mix_FreeChunk(chunk);
        pitched_.clear();
    }

    const auto* in = reinterpret_cast<const int16_t*>(source->abuf);
    const size_t in_frames = source->alen / (sizeof(int16_t) * static_cast<size_t>(channels_));
    if (in_frames < 2) return source;
    const double step = rate / 100.0;
    const size_t out_frames =
        std::max<size_t>(1, static_cast<size_t>(static_cast<double>(in_frames - 1) / step));
    const size_t bytes = out_frames * static_cast<size_t>(channels_) * sizeof(int16_t);
    auto* out = static_cast<int16_t*>(SDL_malloc(bytes));
    if (!out) return source;
    for (size_t f = 0; f < out_frames; ++f) {
        const double pos = static_cast<double>(f) * step;
        const size_t i = std::min(static_cast<size_t>(pos), in_frames - 2);
        const double t = pos - static_cast<double>(i);
        for (int c = 0; c < channels_; ++c) {
            const double a = in[i * channels_ + c], b = in[(i + 1) * channels_ + c];
            out[f * channels_ + c] = static_cast<int16_t>(std::lround(a + (b - a) * t));
        }
    }
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(out), static_cast<Uint32>(bytes));
    if (!chunk) {
        SDL_free(out);
        return source;
    }
    chunk->allocated = 1;  // Mix_FreeChunk frees the samples with the chunk
    pitched_[key] = chunk;
    return chunk;
}

void SdlAudio::PlaySound(const std::string& name, float volume, float pitch) {
    if (!open_) return;
    auto it = sounds_.find(name);
    if (it == sounds_.end()) return;
    Mix_Chunk* chunk = Pitched(name, it->second, pitch);
    const int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel >= 0) Mix_Volume(channel, MixVolume(volume));
}

void SdlAudio::PlayMusic(const std::string& name, float volume, bool loop) {
    if (!open_) return;
    auto it = music_.find(name);
    if (it == music_.end()) return;
    Mix_VolumeMusic(MixVolume(volume));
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
    return open_ && Mix_PlayingMusic() != 0;
}

std::string SdlAudio::CurrentMusic() const {
    return MusicPlaying() ? current_ : std::string();
}

}  // namespace platform
