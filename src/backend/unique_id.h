#pragma once
// The device identifier the backend login falls back to: made once, kept under "UniqueID"
// in the preference store, and the same for the life of the installation (only a reset of
// the whole store makes a new one).
#include <string>

class UniqueID {
public:
    UniqueID() = delete;
    // The stored identifier; the first call stores GetAndroidID() under "UniqueID".
    static std::string GetDeviceID();
    // Android's secure-settings id there; on the desktop a random 128-bit id, 32 hex digits,
    // drawn from the system's entropy (not the game's seeded streams).
    static std::string GetAndroidID();
};
