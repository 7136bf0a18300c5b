/*
 * Plays sounds and music by name through the platform's audio device, loading each file when it is
 * first asked for. Every play goes through an Ensure step that remembers both loaded and failed
 * names, so the disk is tried once per outcome. Volumes, pitch shifts and the pause flag live in
 * the single manager, which is tied to one device and replaced along with it.
 */
#include "framework/audio_manager.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/application.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/trace.h"

namespace {

std::unique_ptr<AudioManager>& Slot() {
    static std::unique_ptr<AudioManager> manager;
    return manager;
}
// The device the manager in Slot was built for; the two are set and cleared together.
engine::AudioDevice*& SlotDevice() {
    static engine::AudioDevice* device = nullptr;
    return device;
}

// Rates far from 1 sound broken and cost large resampled copies.
constexpr float kMinRate = 0.25f, kMaxRate = 4.0f;

std::filesystem::path SoundFile(const std::string& name) {
    return engine::Resources::Root() / "sound" / (name + ".ogg");
}

}  // namespace

AudioManager* AudioManager::Instance() {
    engine::Platform* platform = engine::Application::GetPlatform();
    engine::AudioDevice* device = platform ? platform->Audio() : nullptr;
    if (!device) return nullptr;
    // A manager keeps its device pointer for life, so a different device needs a new manager, with
    // nothing marked as loaded yet.
    if (!Slot() || SlotDevice() != device) {
        Slot().reset(new AudioManager(device));
        SlotDevice() = device;
    }
    return Slot().get();
}

void AudioManager::ResetForTests() {
    Slot().reset();
    SlotDevice() = nullptr;
}

bool AudioManager::EnsureSound(const std::string& name) {
    if (name.empty()) return false;
    if (sounds_.contains(name)) return true;
    // A failed name is not tried again, which keeps the warning to a single line however often the
    // sound is asked for.
    if (missing_.contains(name)) return false;
    const auto file = SoundFile(name);
    // With an error code, a failing file check returns false instead of throwing, and ends in the
    // same warning as a missing file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) || !device_->LoadSound(name, file.string())) {
        engine::LogWarning("sound '{}' not found or unreadable at {}; it stays silent", name,
                           file.string());
        missing_.insert(name);
        return false;
    }
    sounds_.insert(name);
    return true;
}

bool AudioManager::EnsureMusic(const std::string& name) {
    if (name.empty()) return false;
    if (music_.contains(name)) return true;
    if (missing_.contains(name)) return false;
    const auto file = SoundFile(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) || !device_->LoadMusic(name, file.string())) {
        engine::LogWarning("music '{}' not found or unreadable at {}; it stays silent", name,
                           file.string());
        missing_.insert(name);
        return false;
    }
    music_.insert(name);
    return true;
}

void AudioManager::PlaySound(const std::string& name) {
    // A kept shift of 0.2 plays at rate 1.2; a shift of -0.9 gives 0.1, which is then raised to
    // the lower limit of 0.25.
    PlaySoundAtPitch(name, 1.0f + PitchShift(name));
}

void AudioManager::PlaySoundAtPitch(const std::string& name, float pitch) {
    if (!EnsureSound(name)) return;
    const float rate = std::clamp(pitch, kMinRate, kMaxRate);
    device_->PlaySound(name, CategoryVolume(kSoundCategory), rate);
    if (engine::Trace::Enabled()) engine::Trace::Emit("sfx", {{"name", name}});
}

void AudioManager::SetPitchShift(const std::string& name, float shift) {
    pitch_shift_[name] = shift;
}

float AudioManager::PitchShift(const std::string& name) const {
    auto it = pitch_shift_.find(name);
    return it == pitch_shift_.end() ? 0.0f : it->second;
}

void AudioManager::PlayMusic(const std::string& name, float volume) {
    if (!EnsureMusic(name)) return;
    // Kept apart from the category volume, so that a later change of category can work out the
    // product again.
    music_volume_ = std::clamp(volume, 0.0f, 1.0f);
    // Lifts a pause first; otherwise the flag would stay set while new music starts, and the next
    // PauseMusic would return early.
    if (paused_) {
        device_->ResumeAll();
        paused_ = false;
    }
    device_->PlayMusic(name, music_volume_ * CategoryVolume(kMusicCategory), true);
    if (engine::Trace::Enabled()) engine::Trace::Emit("music", {{"name", name}});
}

void AudioManager::StopMusic(float fadeout_seconds) {
    if (fadeout_seconds > 0)
        device_->FadeOutMusic(fadeout_seconds);
    else
        device_->StopMusic();
}

void AudioManager::PauseMusic() {
    if (paused_) return;
    device_->PauseAll();
    paused_ = true;
}

void AudioManager::ResumeMusic() {
    if (!paused_) return;
    device_->ResumeAll();
    paused_ = false;
}

bool AudioManager::IsPlaying(const std::string& name) const {
    return !name.empty() && device_->MusicPlaying() && device_->CurrentMusic() == name;
}

std::string AudioManager::CurrentMusic() const {
    return device_->MusicPlaying() ? device_->CurrentMusic() : "";
}

void AudioManager::SetCategoryVolume(const std::string& category, float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    volumes_[category] = volume;
    // Running music has to be told: started at 0.5, it goes to 0.2 when the category is set to
    // 0.4. Effects need no such call, as each play reads its category volume.
    if (category == kMusicCategory) device_->SetMusicVolume(music_volume_ * volume);
}

float AudioManager::CategoryVolume(const std::string& category) const {
    auto it = volumes_.find(category);
    return it == volumes_.end() ? 1.0f : it->second;
}
