#pragma once
// One row of the character table. Kind is the character's kind (its sprite prefix char_<Kind>)
// and the number kept in the player record's character lists.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CharacterTable {
public:
    enum class UNLOCK_KIND {
        None = 0,    // can be bought at once
        Rescue = 1,  // must be freed from a cage during a run first
    };

    int32_t Index = 0;
    int32_t Kind = 0;
    int32_t Sort = 0;
    std::string Unlock;
    std::string Name;
    std::string PriceKind;
    int32_t Price = 0;

    // The kind that Unlock names; None when it names none (loading refuses such rows).
    UNLOCK_KIND GetUnLock() const;

    // Exact, case-sensitive name match.
    static std::optional<UNLOCK_KIND> ParseUnlock(std::string_view name);
    static const char* UnlockName(UNLOCK_KIND kind);
};
