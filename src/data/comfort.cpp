#include "data/comfort.h"

#include <algorithm>
#include <iterator>

#include "engine/prefs.h"
#include "ui/focus.h"
#include "ui/tweening.h"

namespace comfort {
namespace {
constexpr const char* kReduceMotion = "ReduceMotion";
constexpr const char* kHighContrast = "HighContrast";
constexpr const char* kGameSpeed = "GameSpeed";
constexpr const char* kGhost = "Ghost";

bool ValidSpeed(int64_t percent) {
    return std::find(std::begin(kSpeeds), std::end(kSpeeds), percent) != std::end(kSpeeds);
}
// A switch is stored only once changed, so a player who never opens the popup keeps a store
// exactly as before.
void Store(const char* key, int64_t value) {
    engine::Prefs::SetInt(key, value);
    engine::Prefs::Save();  // the choice outlives a crash
}
}  // namespace

bool ReduceMotion() {
    return engine::Prefs::GetInt(kReduceMotion, 0) == 1;
}
void SetReduceMotion(bool on) {
    Store(kReduceMotion, on ? 1 : 0);
    Apply();
}
bool HighContrast() {
    return engine::Prefs::GetInt(kHighContrast, 0) == 1;
}
void SetHighContrast(bool on) {
    Store(kHighContrast, on ? 1 : 0);
}

bool Ghost() {
    return engine::Prefs::GetInt(kGhost, 1) != 0;
}
void SetGhost(bool on) {
    Store(kGhost, on ? 1 : 0);
}

int GameSpeed() {
    // A fraction (90.5) or a word is no choice the popup made: full speed.
    if (!engine::Prefs::HasInt(kGameSpeed)) return 100;
    const int64_t v = engine::Prefs::GetInt(kGameSpeed, 100);
    return ValidSpeed(v) ? static_cast<int>(v) : 100;
}
void SetGameSpeed(int percent) {
    Store(kGameSpeed, ValidSpeed(percent) ? percent : 100);
}
int NextGameSpeed(int percent) {
    const auto* at = std::find(std::begin(kSpeeds), std::end(kSpeeds), percent);
    if (at == std::end(kSpeeds) || ++at == std::end(kSpeeds)) return kSpeeds[0];
    return *at;
}
float TimeScale() {
    return static_cast<float>(GameSpeed()) / 100.0f;
}
bool OnWorldBoard() {
    return GameSpeed() == 100;
}

void Apply() {
    const bool calm = ReduceMotion();
    ui::Focus::SetReduceMotion(calm);
    ui::Tweening::reduceMotion = calm;
}

}  // namespace comfort
