/*
 * Helpers for frame time, clock values, screen offsets and formatted texts. They keep no state of
 * their own beyond the shared gameTime factor, which the two frame-time getters also copy into the
 * tween system. The clock functions share one convention: time zero is 09:00 on the first day of
 * 1970, without a zone, so GetTimeNow's seconds can be passed to the DateTime overload to get the
 * local date back.
 */
#include "framework/defines.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>

#include "engine/application.h"
#include "engine/time.h"
#include "ui/camera.h"
#include "ui/label.h"
#include "ui/tweening.h"

namespace {

using namespace std::chrono;

constexpr int64_t kLocalEpochOffset = 9 * 3600;  // the local clock starts at 09:00:00

// Whole milliseconds, saturating: a span past about 146 million years (or an infinite one)
// stays the longest span rather than wrapping round to a negative one, and NaN is no time.
// The limit leaves room to add the epochs below without overflow.
milliseconds Millis(double seconds) {
    constexpr double kLimit = 4.0e18;
    const double ms = seconds * 1000.0;
    if (std::isnan(ms)) return milliseconds(0);
    return milliseconds(std::llround(std::clamp(ms, -kLimit, kLimit)));
}

// The offset in force at that very moment, daylight saving included, so it is looked up each time.
int64_t UtcOffsetNow(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_gmtoff;
}

// Clamping first keeps the result within a byte; 0.5 becomes 127.5 and rounds to 128.
uint8_t Byte(float c) {
    return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

// Reading the time has a side effect: tweens pick up a changed gameTime only when this or
// timeUnScale is called.
float Defines::timeScale() {
    ui::Tweening::timeScale = gameTime;
    return engine::Time::DeltaTime() * gameTime;
}

float Defines::timeUnScale() {
    ui::Tweening::timeScale = gameTime;
    return engine::Time::UnscaledDeltaTime() * gameTime;
}

// NaN also fails the comparison and gives zero.
Defines::TimeSpan Defines::GetRemainTime(double addtime) {
    return addtime > 0 ? Millis(addtime) : TimeSpan{0};
}

double Defines::GetRealTimeNow() {
    return engine::Time::RealtimeSinceStartup();
}

// At Unix time 0, a zone 9 hours ahead (32400) gives 0, while UTC itself gives -32400, nine hours
// before the local epoch.
double Defines::LocalClock(double unix_seconds, int64_t utc_offset_seconds) {
    return unix_seconds + static_cast<double>(utc_offset_seconds - kLocalEpochOffset);
}

double Defines::GetTimeNow() {
    const auto now = system_clock::now();
    const double unix_seconds = duration<double>(now.time_since_epoch()).count();
    return LocalClock(unix_seconds, UtcOffsetNow(system_clock::to_time_t(now)));
}

Defines::DateTime Defines::GetTimeNow(double addtime) {
    return DateTime{local_days{1970y / January / 1} + hours(9) + Millis(addtime)};
}

Defines::UtcDateTime Defines::GetTimeNowUTC(double addtime) {
    return UtcDateTime{sys_days{1970y / January / 1} + Millis(addtime)};
}

// For time 0 this is 719162 days and 9 hours.
Defines::TimeSpan Defines::GetTimeToSpan(double time) {
    const auto epoch = sys_days{1970y / January / 1} - sys_days{year{1} / January / 1};
    return duration_cast<milliseconds>(epoch) + hours(9) + Millis(time);
}

engine::Vec3 Defines::GetOffset(engine::Vec3 pos, float x, float y) {
    ui::Camera* camera = ui::Camera::Main();
    if (!camera) return pos;
    // Screen pixels run y down here; the offset's y is up, as on the player's screen.
    const engine::Vec2 screen = camera->WorldToScreen(pos);
    engine::Vec3 world = camera->ScreenToWorld({screen.x + x, screen.y - y});
    // The screen point carries only x and y, so the depth is taken from the starting position.
    world.z = pos.z;
    return world;
}

void Defines::ColorLabel(ui::Label* label, const std::string& hex) {
    // A text that already holds a closing colour tag is left as it is, so repeated calls do not
    // nest tags.
    if (!label || label->text().find("[-]") != std::string::npos) return;
    label->SetText(HexToString(label->text(), hex));
}

std::string Defines::HexToString(const std::string& text, const std::string& hex) {
    return fmt::format("[{}]{}[-]", hex, text);
}

std::string Defines::ColorToHex(engine::Color color) {
    return fmt::format("{:02X}{:02X}{:02X}", Byte(color.r), Byte(color.g), Byte(color.b));
}

std::string Defines::ColorToString(const std::string& text, engine::Color color) {
    return HexToString(text, ColorToHex(color));
}

std::string Defines::ColorToString(const std::string& text) {
    return ColorToString(text, {0, 1, 1, 1});
}

std::string Defines::DebugColor(const std::string& text, const std::string& color) {
    return fmt::format("<color={}>{}</color>", color.empty() ? "white" : color, text);
}

void Defines::AppendGrouped(fmt::memory_buffer& out, long long value) {
    // Digits of the magnitude, least significant first; unsigned so the lowest value works too.
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    char digits[32];
    int n = 0;
    // The body runs at least once, so 0 still yields a digit.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) out.push_back('-');
    for (int i = n - 1; i >= 0; --i) {
        out.push_back(digits[i]);
        // Here i is the number of digits still to come: for 1234567 commas follow the 1 (six left)
        // and the 4 (three left), giving 1,234,567.
        if (i > 0 && i % 3 == 0) out.push_back(',');
    }
}

std::string Defines::ReplacePrice(int64_t price) {
    fmt::memory_buffer out;
    AppendGrouped(out, price);
    return fmt::to_string(out);
}

std::string Defines::ReplacePrice(double price) {
    // NaN and the infinities have no whole number to show.
    if (!std::isfinite(price)) return "0";
    // Far beyond any balance; clamping keeps the conversion defined.
    const double limit = 9.0e18;
    // Halves round away from zero, so 1234.5 becomes "1,235".
    return ReplacePrice(static_cast<int64_t>(std::llround(std::clamp(price, -limit, limit))));
}

bool Defines::IsMobile() {
    return engine::Application::IsAndroid() || engine::Application::IsIOS();
}
