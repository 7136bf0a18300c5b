/*
 * Reads the countdown that AdvanceTimeCounters lowers and OnVideoResult restarts.
 */
#include "lobby/lobby_config.h"

#include "data/user_data.h"

bool LobbyConfig::IsAvailVideo() {
    return UserData::Instance()->video_time <= 0;
}
