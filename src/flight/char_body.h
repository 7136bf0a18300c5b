#pragma once
// CharBody: the look of a character (idle, flying and dead sprites plus the flying frame
// animation), named after its kind. Shared by the game scene, the lobby and the cage.
#include <string>

#include "engine/component.h"
#include "engine/math.h"
#include "events/event_manager.h"

namespace ui {
class Sprite;
class SpriteAnimation;
}  // namespace ui

class CharBody : public engine::Component {
public:
    enum class KIND {
        char_0,
        char_1,
        char_2,
        char_3,
        char_4,
        char_5,
        char_6,
        char_7,
        char_8,
        char_9,
        char_10,
        char_11,
        char_12,
        char_13,
        char_14,
        char_15,
        char_16,
        char_17,
        char_18,
        char_19
    };
    static constexpr int kKindCount = 20;
    enum class MOTION { IDLE = 0, FLY = 1, DIE = 2 };

    ui::Sprite* spr_idle = nullptr;
    ui::Sprite* spr_fly = nullptr;
    ui::Sprite* spr_die = nullptr;
    ui::SpriteAnimation* spr_fly_animation = nullptr;
    KIND kind = KIND::char_0;

    void SetKind(KIND kind);
    void UpdateMotion(MOTION motion);
    MOTION Motion() const { return motion_; }
    void SetColor(engine::Color color);
    void SetScale(float scale);
    void SetFlySpeed(int fps);
    bool WantsUpdate() const override { return false; }

    // The kind's sprite-name prefix ("char_3"); out-of-range kinds fall back to char_0.
    static std::string KindName(KIND kind);
    // A stored kind number (player record, table) as a kind; unknown numbers give char_0.
    static KIND KindFromInt(int value);

private:
    MOTION motion_ = MOTION::IDLE;
};

DORVIK_ENUM_NAMES(CharBody::KIND, char_0, char_1, char_2, char_3, char_4, char_5, char_6, char_7,
                  char_8, char_9, char_10, char_11, char_12, char_13, char_14, char_15, char_16,
                  char_17, char_18, char_19)
DORVIK_ENUM_NAMES(CharBody::MOTION, IDLE, FLY, DIE)
