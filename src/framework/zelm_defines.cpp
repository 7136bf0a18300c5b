// Sound, music, the shared switches, coordinates and rank texts of ZelmDefines.
#include "framework/zelm_defines.h"

#include <fmt/format.h>

#include "engine/prefs.h"
#include "framework/audio_manager.h"
#include "framework/banner_anchor.h"
#include "ui/anchor.h"
#include "ui/camera.h"

namespace {

// The text, not the enum's number, is what AudioManager receives, so changing a string here
// changes which sound is asked for.
const char* SfxName(ZelmDefines::SFX_NAME name) {
    using S = ZelmDefines::SFX_NAME;
    switch (name) {
        case S::Button:
            return "Button";
        case S::PopupOpen:
            return "PopupOpen";
        case S::PopupClose:
            return "PopupClose";
        case S::Error:
            return "Error";
        case S::Reward:
            return "Reward";
        case S::Coin:
            return "Coin";
        case S::Coin2:
            return "Coin2";
        case S::Jump:
            return "Jump";
        case S::Wall:
            return "Wall";
        case S::Ground:
            return "Ground";
        case S::BestScore:
            return "BestScore";
        case S::NewCharacter:
            return "NewCharacter";
        case S::SelectCharacter:
            return "SelectCharacter";
        case S::Rescue:
            return "Rescue";
    }
    // Reached only by a value outside the enumerators; PlaySFX passes the empty name on without a
    // check.
    return "";
}

// The switches read as on until the player turns them off; the first read stores that. A
// value that is no whole number (0.5, a text) counts as never set.
int ReadSwitch(const char* key) {
    if (!engine::Prefs::HasInt(key)) engine::Prefs::SetInt(key, 1);
    return static_cast<int>(engine::Prefs::GetInt(key, 1));
}

}  // namespace

const char* ZelmDefines::StatisticName(LEADER_BOARD board) {
    switch (board) {
        case LEADER_BOARD::TopScore:
            return "TopScore";
        case LEADER_BOARD::Coin:
            return "Coin";
    }
    // A value outside the enum falls back to the score board.
    return "TopScore";
}

// Without an AudioManager the call is silently dropped, as in the other sound and music helpers
// here.
void ZelmDefines::PlaySFX(const std::string& name) {
    if (auto* audio = AudioManager::Instance()) audio->PlaySound(name);
}
void ZelmDefines::PlaySFX(SFX_NAME name) {
    PlaySFX(std::string(SfxName(name)));
}

// Sets the pitch on the named sound before starting it, and does not set it back afterwards.
// PlaySFX_Pitch instead hands the pitch over together with the play call.
void ZelmDefines::PlaySFX(const std::string& name, float pitch) {
    auto* audio = AudioManager::Instance();
    if (!audio) return;
    audio->SetPitchShift(name, pitch);
    audio->PlaySound(name);
}
void ZelmDefines::PlaySFX(SFX_NAME name, float pitch) {
    PlaySFX(std::string(SfxName(name)), pitch);
}

void ZelmDefines::PlaySFX_Pitch(const std::string& name, float pitch) {
    if (auto* audio = AudioManager::Instance()) audio->PlaySoundAtPitch(name, pitch);
}
void ZelmDefines::PlaySFX_Pitch(SFX_NAME name, float pitch) {
    PlaySFX_Pitch(std::string(SfxName(name)), pitch);
}

void ZelmDefines::PlayMusic(const std::string& name) {
    // The explicit 0 overwrites a pitch shift that an earlier PlayMusic set for the same name.
    PlayMusic(name, 0);
}

// Records the music in music_data only when there is an AudioManager to play it; otherwise the
// previous record stays.
void ZelmDefines::PlayMusic(const std::string& name, float pitch) {
    auto* audio = AudioManager::Instance();
    if (!audio) return;
    music_data.sound_name = name;
    music_data.pitch = pitch;
    audio->SetPitchShift(name, pitch);
    audio->PlayMusic(name, 1.0f);
}

bool ZelmDefines::IsPlayMusic(const std::string& name) {
    auto* audio = AudioManager::Instance();
    return audio && audio->IsPlaying(name);
}

void ZelmDefines::StopMusic() {
    StopMusic(0);
}

void ZelmDefines::StopMusic(float fadeout) {
    auto* audio = AudioManager::Instance();
    if (!audio) return;
    // Cleared before the fade-out begins, so music_data already names no music while the old piece
    // fades.
    music_data.sound_name.clear();
    music_data.pitch = 0;
    audio->StopMusic(fadeout);
}

// Leaves music_data alone, so the paused piece is still on record, unlike after StopMusic.
void ZelmDefines::PauseMusic() {
    if (auto* audio = AudioManager::Instance()) audio->PauseMusic();
}
void ZelmDefines::UnpauseMusic() {
    if (auto* audio = AudioManager::Instance()) audio->ResumeMusic();
}

// The result is an int because SetVolumeMusic uses it as a factor. Reading can also write: an
// unset switch is stored as 1.
int ZelmDefines::isBGM() {
    return ReadSwitch("BGM");
}
// The music follows at the next SetVolumeMusic, when the popup that changed it closes.
void ZelmDefines::SetIsBGM(int value) {
    engine::Prefs::SetInt("BGM", value);
}
int ZelmDefines::isSFX() {
    return ReadSwitch("SFX");
}
void ZelmDefines::SetIsSFX(int value) {
    // Must be stored first, because SetVolumeSFX reads the switch back through isSFX. With 0 or 1
    // the product equals the value: 1 * 1 = 1 and 0 * 0 = 0.
    engine::Prefs::SetInt("SFX", value);
    SetVolumeSFX(static_cast<float>(value));
}

// The switch scales the wanted volume: with it at 1, 0.5 stays 0.5; with it at 0, the music
// category gets 0.
void ZelmDefines::SetVolumeMusic(float vol) {
    if (auto* audio = AudioManager::Instance())
        audio->SetCategoryVolume(AudioManager::kMusicCategory, static_cast<float>(isBGM()) * vol);
}
void ZelmDefines::SetVolumeSFX(float vol) {
    if (auto* audio = AudioManager::Instance())
        audio->SetCategoryVolume(AudioManager::kSoundCategory, static_cast<float>(isSFX()) * vol);
}

void ZelmDefines::SetTouch(bool active) {
    // Returning before the assignment keeps IsTouch in step with the camera's switch: without a
    // main camera neither changes.
    if (!ui::Camera::Main()) return;
    IsTouch = active;
    ui::Camera::SetTouch(active);
}

void ZelmDefines::touchThreshold(float value) {
    if (!ui::Camera::Main()) return;
    ui::Camera::SetTouchThreshold(value);
}

// Converts by the root's scale alone, with no offset: at root_scale 0.5, 100 becomes 50.
float ZelmDefines::GetWorldPoint(float p) {
    return p * root_scale;
}
engine::Vec3 ZelmDefines::GetWorldPoint(engine::Vec3 v) {
    return v * root_scale;
}
// Undoes GetWorldPoint: at root_scale 0.5, 50 becomes 100 again.
engine::Vec3 ZelmDefines::GetWorldToLocalPoint(engine::Vec3 v) {
    if (root_scale == 0)
        return v;  // a root not laid out yet: keep the value rather than divide by 0
    return {v.x / root_scale, v.y / root_scale, v.z / root_scale};
}

void ZelmDefines::SetAnchorBanner(ui::Anchor* anchor) {
    if (!anchor) return;
    // The offset is set before the anchor is enabled, so it does not start with an old one. A
    // banner_height of 100 gives (0, -100).
    SetAnchorPixelOffset(anchor, {0, -static_cast<float>(banner_height)});
    anchor->SetEnabled(true);
}

// A rank of 0 or less has no place to show and reads "-"; 4 reads 4th and 11 reads 11th.
std::string ZelmDefines::GetMyRankToString(int rank) {
    if (rank <= 0) return "-";
    // Only 1, 2 and 3 take their own endings: 21 reads 21th, as it always has.
    switch (rank) {
        case 1:
            return fmt::format("{}st", rank);
        case 2:
            return fmt::format("{}nd", rank);
        case 3:
            return fmt::format("{}rd", rank);
        default:
            return fmt::format("{}th", rank);
    }
}
