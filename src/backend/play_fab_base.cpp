#include "backend/play_fab_base.h"

#include <fmt/format.h>

namespace {
// The only environment this build talks to.
constexpr PlayFabBase::SERVER kServer = PlayFabBase::SERVER::REAL;
}  // namespace

PlayFabBase::~PlayFabBase() {
    if (instance == this) instance = nullptr;
}

std::string PlayFabBase::GetKey(const std::string& key) {
    return fmt::format("{0}_{1}", ServerName(kServer), key);
}

void PlayFabBase::RequestGetUserData(PlayFabUserData) {}
void PlayFabBase::RequestUpdateUserData(PlayFabUserData) {}
void PlayFabBase::RequestClearUserData(PlayFabUserData) {}
void PlayFabBase::RequestUpdatePlayerStatistics(PlayFabPlayerStatistics) {}

const char* ServerName(PlayFabBase::SERVER server) {
    switch (server) {
        case PlayFabBase::SERVER::ALPHA:
            return "ALPHA";
        case PlayFabBase::SERVER::BETA:
            return "BETA";
        case PlayFabBase::SERVER::REAL:
            return "REAL";
    }
    return "REAL";
}
