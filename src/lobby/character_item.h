#pragma once
// One entry of the character collection: the character's body and the cage over it.
#include "engine/component.h"

namespace engine {
class GameObject;
}
class CharBody;

class CharacterItem : public engine::Component {
public:
    CharBody* char_body = nullptr;
    engine::GameObject* prison = nullptr;

    // The cage shows while the character is still locked away.
    void SetPrison(bool is_unlock);
    bool WantsUpdate() const override { return false; }
};
