/*
 * Shows the cage over a locked character and hides it otherwise.
 */
#include "lobby/character_item.h"

#include "engine/object.h"

void CharacterItem::SetPrison(bool is_unlock) {
    if (prison) prison->SetActive(!is_unlock);
}
