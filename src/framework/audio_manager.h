#pragma once
// The game's audio manager: sounds and music by name, loaded on first use from
// <assets>/sound/<name>.ogg, two volume categories ("BGM" for music, "SFX" for effects),
// a pitch shift kept per sound, music fade-out, pause and resume.
//
// It sits on the running platform's AudioDevice, so headless runs (the null device) make
// the same calls and write the same trace: `sfx` (name) for every effect played and
// `music` (name) for every music start.
//
//   if (auto* audio = AudioManager::Instance()) audio->PlaySound("Jump");
#include <map>
#include <set>
#include <string>

namespace engine {
class AudioDevice;
}

class AudioManager {
public:
    static constexpr const char* kMusicCategory = "BGM";
    static constexpr const char* kSoundCategory = "SFX";

    // The manager of the running platform's audio device; nullptr when there is none.
    // A new device (a new platform in tests) starts with fresh state.
    static AudioManager* Instance();
    // Forgets all state (volumes, pitch shifts, loaded names); tests.
    static void ResetForTests();

    // Plays an effect at the "SFX" volume and the sound's kept pitch shift.
    void PlaySound(const std::string& name);
    // Plays one instance at the given pitch (playback rate; 1 = as recorded), leaving the
    // kept shift alone.
    void PlaySoundAtPitch(const std::string& name, float pitch);
    // The pitch shift kept for a sound: added to the normal rate of 1 for later plays.
    void SetPitchShift(const std::string& name, float shift);
    float PitchShift(const std::string& name) const;

    // Starts music from its beginning, looping, at volume × the "BGM" category volume.
    // Music keeps its recorded pitch (the mixer cannot resample streams).
    void PlayMusic(const std::string& name, float volume = 1.0f);
    void StopMusic(float fadeout_seconds = 0);
    void PauseMusic();
    void ResumeMusic();
    bool Paused() const { return paused_; }
    // Whether the named music is playing (paused music counts as playing).
    bool IsPlaying(const std::string& name) const;
    std::string CurrentMusic() const;

    // Category volumes, 0..1 ("BGM", "SFX"); unknown categories start at 1.
    void SetCategoryVolume(const std::string& category, float volume);
    float CategoryVolume(const std::string& category) const;

private:
    explicit AudioManager(engine::AudioDevice* device) : device_(device) {}
    bool EnsureSound(const std::string& name);
    bool EnsureMusic(const std::string& name);

    engine::AudioDevice* device_;
    std::set<std::string, std::less<>> sounds_, music_, missing_;
    std::map<std::string, float, std::less<>> pitch_shift_;
    std::map<std::string, float, std::less<>> volumes_;
    float music_volume_ = 1.0f;  // the volume the current music was started with
    bool paused_ = false;
};
