#pragma once
// Small shared helpers: frame time with the game-speed factor, the local clock, number and
// colour texts, and list shuffling.
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/math.h"
#include "engine/random.h"

namespace ui {
class Label;
}

class Defines {
public:
    using TimeSpan = std::chrono::milliseconds;
    // A date and time without zone, to the millisecond.
    using DateTime = std::chrono::local_time<std::chrono::milliseconds>;
    using UtcDateTime = std::chrono::sys_time<std::chrono::milliseconds>;

    // The game-speed factor; each scene controller sets it to 1 when its scene starts.
    static inline float gameTime = 1.0f;
    static inline const char* const TimeFormat[3] = {"{0:D2}:{1:D2}", "{0:D2}:{1:D2}:{2:D2}",
                                                     "{0:D2}day {1:D2}:{2:D2}"};

    // The frame's game time × gameTime; also sets the tweens' global time scale to gameTime.
    static float timeScale();
    // The frame's unscaled time × gameTime; also sets the tweens' time scale.
    static float timeUnScale();
    static void timeScale(float factor) { gameTime = factor; }
    static void timeUnScale(float factor) { gameTime = factor; }

    static TimeSpan GetRemainTime(double addtime);  // 0 for negative times
    static double GetRealTimeNow();                 // real seconds since start
    // The local clock: seconds from 1970-01-01 09:00:00 (no zone) to the local time now.
    static double GetTimeNow();
    // The same for a given moment: Unix seconds and the zone's offset from UTC in seconds.
    static double LocalClock(double unix_seconds, int64_t utc_offset_seconds);
    static DateTime GetTimeNow(double addtime);  // addtime seconds after the local epoch
    static UtcDateTime GetTimeNowUTC(double addtime);
    static TimeSpan GetTimeToSpan(double time);  // from year 1 to the local epoch + time

    // The world position x and y screen pixels from pos on the main camera (same depth).
    static engine::Vec3 GetOffset(engine::Vec3 pos, float x, float y);

    static void ColorLabel(ui::Label* label, const std::string& hex);
    static std::string HexToString(const std::string& text, const std::string& hex);
    static std::string ColorToHex(engine::Color color);
    static std::string ColorToString(const std::string& text, engine::Color color);
    static std::string ColorToString(const std::string& text);  // aqua
    static std::string DebugColor(const std::string& text, const std::string& color);

    // The whole number with thousands grouped ("1,234,567"), exact for every 64-bit value.
    static std::string ReplacePrice(int64_t price);
    static std::string ReplacePrice(int32_t price) {
        return ReplacePrice(static_cast<int64_t>(price));
    }
    static std::string ReplacePrice(double price);  // rounded to a whole number first
    static void AppendGrouped(fmt::memory_buffer& out, long long value);

    static bool IsMobile();

    // A new list in random order; `list` is emptied.
    template <typename T>
    static std::vector<T> ShuffleList(std::vector<T>& list) {
        return ShuffleList(list, engine::Random::Stream("shuffle"));
    }
    template <typename T>
    static std::vector<T> ShuffleList(std::vector<T>& list, engine::RandomStream& random) {
        std::vector<T> result;
        result.reserve(list.size());
        while (!list.empty()) {
            const int i = random.Range(0, static_cast<int>(list.size()));
            result.push_back(std::move(list[i]));
            list.erase(list.begin() + i);
        }
        return result;
    }
};
