#pragma once
// The sound device: named sounds and music loaded from files. The SDL backend plays
// them; the null device plays nothing but keeps the same state, so headless runs trace alike.
#include <string>

namespace engine {

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual bool LoadSound(const std::string& name, const std::string& path) = 0;
    virtual bool LoadMusic(const std::string& name, const std::string& path) = 0;
    virtual void PlaySound(const std::string& name, float volume, float pitch) = 0;
    virtual void PlayMusic(const std::string& name, float volume, bool loop) = 0;
    virtual void SetMusicVolume(float volume) = 0;
    virtual void FadeOutMusic(float seconds) = 0;
    virtual void StopMusic() = 0;
    virtual void PauseAll() = 0;
    virtual void ResumeAll() = 0;
    virtual bool MusicPlaying() const = 0;
    virtual std::string CurrentMusic() const = 0;
};

}  // namespace engine
