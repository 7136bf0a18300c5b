#pragma once
// The lobby's seam to cross-promotion, wired to the lobby's Zelm_CPI; tests may put their
// own. An empty hook behaves like an absent service (nothing to promote), so the lobby never
// waits. The leaderboards have a seam of their own (backend/leaderboards.h); the game
// service, the adverts and the store page are called directly (services/).
#include <functional>
#include <string>

#include "lobby/zelm_cpi.h"

class LobbyServices {
private:
    static bool CpiIsActive() { return Zelm_CPI::Instance() && Zelm_CPI::Instance()->IsActive(); }

public:
    // Signed in and at least one promoted app to show.
    static inline std::function<bool()> IsCpiActive = CpiIsActive;
    // The same, as a call that answers "absent" without a hook.
    static bool CpiActive() { return IsCpiActive && IsCpiActive(); }

    // Tests: back to the services of a fresh start.
    static void Reset() { IsCpiActive = CpiIsActive; }
};
