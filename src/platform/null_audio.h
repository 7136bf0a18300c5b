/*
 * Stands in for a sound device by tracking only names. Loading succeeds without opening the path,
 * and the music state is one string, where empty means nothing plays.
 */
#pragma once
// Audio that plays nothing but keeps what would be playing, for headless runs and tests.
#include <set>
#include <string>

#include "engine/audio.h"

namespace platform {

class NullAudio : public engine::AudioDevice {
public:
    bool LoadSound(const std::string& name, const std::string&) override {
        sounds_.insert(name);
        return true;
    }
    bool LoadMusic(const std::string& name, const std::string&) override {
        music_.insert(name);
        return true;
    }
    void PlaySound(const std::string&, float, float) override {}
    // The name need not have been loaded. The loop flag is ignored, so a track counts as playing
    // until it is stopped, faded or replaced.
    void PlayMusic(const std::string& name, float, bool) override { current_ = name; }
    void SetMusicVolume(float) override {}
    // A fade ends at once, whatever its length.
    void FadeOutMusic(float) override { current_.clear(); }
    void StopMusic() override { current_.clear(); }
    void PauseAll() override {}
    void ResumeAll() override {}
    bool MusicPlaying() const override { return !current_.empty(); }
    std::string CurrentMusic() const override { return current_; }

private:
    std::set<std::string> sounds_, music_;
    std::string current_;
};

}  // namespace platform
