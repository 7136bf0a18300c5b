#pragma once
// The character collection's list: one entry per character-table row in a horizontal list
// that snaps to the entry in the middle; the centred (focused) character's name, price and
// buttons show below it. Owned characters can be chosen, buyable ones bought with coins,
// caged ones must first be freed during a run.
//
// Buttons by the focused character's state:
//   | state                  | go_select | go_selected, icon_select | go_buy | go_rescue |
//   |------------------------|-----------|--------------------------|--------|-----------|
//   | owned, in use          |    -      |          shown           |   -    |     -     |
//   | owned, not in use      |  shown    |            -             |   -    |     -     |
//   | buyable (not owned)    |    -      |            -             | shown  |     -     |
//   | caged                  |    -      |            -             |   -    |   shown   |
#include <cstdint>
#include <optional>
#include <vector>

#include "data/character_table.h"
#include "engine/component.h"

namespace engine {
class GameObject;
}
namespace ui {
class ScrollView;
class Table;
class CenterOnChild;
class Label;
}  // namespace ui
class PoolManager;
class CharacterItem;

class CharacterList : public engine::Component {
public:
    ui::ScrollView* scroll_view = nullptr;
    ui::Table* table = nullptr;
    ui::CenterOnChild* center = nullptr;
    PoolManager* pool = nullptr;
    std::vector<CharacterItem*> items;
    ui::Label* lb_index = nullptr;
    ui::Label* lb_name = nullptr;
    ui::Label* lb_price = nullptr;
    engine::GameObject* go_select = nullptr;
    engine::GameObject* go_selected = nullptr;
    engine::GameObject* go_buy = nullptr;
    engine::GameObject* go_rescue = nullptr;
    engine::GameObject* icon_select = nullptr;
    int32_t index_max = 0;
    int32_t focus_kind = 0;
    bool is_init = false;
    std::optional<CharacterTable> select_table;

    // Builds the list on first use, refocuses on the character in use afterwards.
    void Open();
    void SetFocus(int32_t kind);
    void SetCharacter(int32_t kind);
    void UpdateLabel();
    void ClickSelect();
    void ClickBuy();

    // The record's view of a character.
    static bool IsOwned(int32_t kind);
    static bool IsUnlocked(const CharacterTable& row);
    static const CharacterTable* FindRow(int32_t kind);
    CharacterItem* FindItem(int32_t kind) const;

    bool WantsUpdate() const override { return false; }

private:
    void Init();
    void OnReposition();
    void OnCenter(engine::GameObject* centered);
};
