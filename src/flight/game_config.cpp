/*
 * Resets the shared run state and compares its score with the stored best; an equal score is no
 * best.
 */
#include "flight/game_config.h"

#include "data/user_data.h"

void GameConfig::Init() {
    is_play = false;
    is_pause = false;
    coin = 0;
    score = 0;
    rescue = 0;
}

bool GameConfig::IsBestScore() {
    return score > UserData::Instance()->best_score;
}

bool GameConfig::IsRecordScore() {
    return score >= 3 && IsBestScore();
}
