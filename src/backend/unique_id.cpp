#include "backend/unique_id.h"

#include <fmt/format.h>

#include <random>

#include "engine/prefs.h"

namespace {
constexpr const char* kUniqueIdKey = "UniqueID";
}

std::string UniqueID::GetDeviceID() {
    if (!engine::Prefs::HasKey(kUniqueIdKey)) {
        engine::Prefs::SetString(kUniqueIdKey, GetAndroidID());
        engine::Prefs::Save();  // the account hangs on it: keep it even if the game stops now
    }
    return engine::Prefs::GetString(kUniqueIdKey);
}

std::string UniqueID::GetAndroidID() {
    std::random_device entropy;
    std::string id;
    for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", static_cast<uint32_t>(entropy()));
    return id;
}
