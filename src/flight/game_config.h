#pragma once
// GameConfig: the record of the run in progress, shared by every flight component.
// One per process; the game scene resets it on its first frame, so a retry starts clean.
#include <cstdint>
#include <string>

class GameConfig {
public:
    static inline bool is_play = false;   // from the scene's first frame (demo too) to game over
    static inline bool is_pause = false;  // the pause popup is open
    static inline int32_t coin = 0;       // coins collected this run
    static inline int32_t score = 0;      // score of this run
    static inline int32_t rescue = 0;     // caged characters freed this run
    // "YYYY-MM-DD" while the run is that UTC day's course (same for every player), else empty.
    // Set by the lobby before the run starts; kept across retries of the same course.
    static inline std::string daily_day;

    // Draw depths of the backdrop sprites: far planets behind stars behind near planets.
    static constexpr int32_t depth_star = -110;
    static constexpr int32_t depth_planet_near = -100;
    static constexpr int32_t depth_planet_far = -120;

    static void Init();
    // The run beats the stored best score.
    static bool IsBestScore();
    // A new best worth celebrating: at least 3 and above the stored best.
    static bool IsRecordScore();
};
