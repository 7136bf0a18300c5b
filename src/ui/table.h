#pragma once
// Lays its active children out in rows of `columns` cells (0: one row), each cell as big
// as the child's widgets, from this object's origin rightwards and downwards. Children
// can be ordered by name first (pooled entries named "item_03" show in number order).
// Lays out on its first frame and whenever repositionNow is set; onReposition follows.
#include <functional>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace ui {

class Table : public engine::Component {
public:
    enum class Sorting { None, Alphabetic, Custom };
    enum class Direction { Down, Up };
    int columns = 0;
    Direction direction = Direction::Down;
    Sorting sorting = Sorting::None;
    engine::Vec2 padding{0, 0};  // around every cell
    bool hideInactive = true;
    // Fixed cells (0: each cell fits its child).
    float cellWidth = 0, cellHeight = 0;
    bool repositionNow = false;
    std::function<void()> onReposition;
    std::function<bool(engine::GameObject*, engine::GameObject*)> onCustomSort;

    void Reposition();
    // The children in layout order.
    std::vector<engine::GameObject*> GetChildList() const;

    void Start() override;
    void LateUpdate() override;
};

// The box of an object's active widgets relative to its position (x, y: lower-left).
engine::Rect RelativeWidgetBounds(const engine::GameObject* object);

}  // namespace ui
