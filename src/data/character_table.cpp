/*
 * Maps a row's unlock text to its kind and back, with the spellings held only in UnlockName.
 */
#include "data/character_table.h"

CharacterTable::UNLOCK_KIND CharacterTable::GetUnLock() const {
    return ParseUnlock(Unlock).value_or(UNLOCK_KIND::None);
}

std::optional<CharacterTable::UNLOCK_KIND> CharacterTable::ParseUnlock(std::string_view name) {
    // A kind added to the enum must join this list, or its name will not parse.
    for (UNLOCK_KIND kind : {UNLOCK_KIND::None, UNLOCK_KIND::Rescue}) {
        if (name == UnlockName(kind)) return kind;
    }
    return std::nullopt;
}

const char* CharacterTable::UnlockName(UNLOCK_KIND kind) {
    switch (kind) {
        case UNLOCK_KIND::None:
            return "None";
        case UNLOCK_KIND::Rescue:
            return "Rescue";
    }
    return "None";
}
