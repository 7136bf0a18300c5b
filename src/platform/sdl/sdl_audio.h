#pragma once
// The sound device on SDL2_mixer: effects as chunks on mixer channels, music as a stream.
// Pitch is made by resampling a chunk once per (sound, rate) and keeping the copy, so a
// rate used again costs nothing (beyond 64 copies the oldest one no channel plays goes);
// music keeps its recorded pitch (streams are not resampled).
//
//   auto audio = std::make_unique<platform::SdlAudio>();
//   if (audio->Init()) platform.SetAudio(std::move(audio));   // else stay on NullAudio
#include <deque>
#include <map>
#include <string>
#include <utility>

#include "engine/audio.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace platform {

// The music player trusts a WAV file's format block (a file that claims 0 channels makes it
// divide by zero), so music files are checked first. Empty when the file is not a RIFF WAVE
// file (other decoders check their own input) or its format block is sound; else the reason.
std::string WavFormatProblem(const std::string& path);

class SdlAudio : public engine::AudioDevice {
public:
    SdlAudio() = default;
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Opens the audio subsystem and the mixer; false (with a logged reason) when no audio
    // device is available, and the object then plays nothing.
    bool Init(int frequency = 44100, int chunk_size = 1024);
    bool Ready() const { return open_; }

    bool LoadSound(const std::string& name, const std::string& path) override;
    bool LoadMusic(const std::string& name, const std::string& path) override;
    void PlaySound(const std::string& name, float volume, float pitch) override;
    void PlayMusic(const std::string& name, float volume, bool loop) override;
    void SetMusicVolume(float volume) override;
    void FadeOutMusic(float seconds) override;
    void StopMusic() override;
    void PauseAll() override;
    void ResumeAll() override;
    bool MusicPlaying() const override;
    std::string CurrentMusic() const override;

    // Resampled copies kept so far (tests, memory figures).
    size_t PitchedCopies() const { return pitched_.size(); }

private:
    Mix_Chunk* Pitched(const std::string& name, Mix_Chunk* source, float pitch);
    bool ChunkPlaying(const Mix_Chunk* chunk) const;
    void EvictOldestPitched();

    bool open_ = false;
    bool subsystem_ = false;
    int frequency_ = 0, channels_ = 0;
    unsigned short format_ = 0;
    std::map<std::string, Mix_Chunk*> sounds_;
    std::map<std::pair<std::string, int>, Mix_Chunk*> pitched_;  // (name, rate in 1/100)
    std::deque<std::pair<std::string, int>> pitched_order_;      // keys of pitched_, oldest first
    std::map<std::string, Mix_Music*> music_;
    std::string current_;
};

}  // namespace platform
