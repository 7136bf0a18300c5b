/*
 * Arranges child objects in a grid sized by the widgets inside them. Reposition takes the ordered
 * list from GetChildList, measures each child with RelativeWidgetBounds, finds the column widths
 * and row heights, and only then moves anything, since a cell's place depends on the largest box
 * in its row and column. Start runs it once, and LateUpdate repeats it on request.
 */
#include "ui/table.h"

#include <algorithm>

#include "engine/object.h"
#include "ui/widget.h"

namespace ui {

namespace {
// Grows the box over the whole subtree. An inactive object hides everything below it, while a
// disabled widget is left out but its children still count. The first widget sets the corners, so
// the zeros they start with never stretch the box.
void Collect(const engine::GameObject* o, bool& any, float& x0, float& y0, float& x1, float& y1) {
    if (!o->activeSelf()) return;
    if (auto* w = o->GetComponent<Widget>(); w && w->Enabled()) {
        engine::Rect r = w->WorldRect();
        if (!any) {
            x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
            any = true;
        } else {
            x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.w), y1 = std::max(y1, r.y + r.h);
        }
    }
    for (auto& ch : o->children()) Collect(ch.get(), any, x0, y0, x1, y1);
}
}  // namespace

engine::Rect RelativeWidgetBounds(const engine::GameObject* o) {
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Collect(o, any, x0, y0, x1, y1);
    // Without a visible widget the box is empty, and the child takes a cell of no size unless
    // fixed cells are set.
    if (!any) return {};
    engine::Vec3 p = o->position();
    return {x0 - p.x, y0 - p.y, x1 - x0, y1 - y0};
}

std::vector<engine::GameObject*> Table::GetChildList() const {
    std::vector<engine::GameObject*> list;
    for (auto& ch : gameObject()->children()) {
        if (ch->Destroyed()) continue;
        if (hideInactive && !ch->activeSelf()) continue;
        list.push_back(ch.get());
    }
    // The stable sort keeps siblings with equal names in their existing order, so they do not swap
    // between layouts. Names compare as text: "item_10" comes before "item_2".
    if (sorting == Sorting::Alphabetic)
        std::stable_sort(
            list.begin(), list.end(),
            [](engine::GameObject* a, engine::GameObject* b) { return a->name() < b->name(); });
    else if (sorting == Sorting::Custom && onCustomSort)
        std::stable_sort(list.begin(), list.end(), onCustomSort);
    return list;
}

void Table::Start() {
    Reposition();
}

void Table::LateUpdate() {
    if (repositionNow) Reposition();
}

void Table::Reposition() {
    // Cleared first, so a request made from onReposition survives until the next LateUpdate.
    repositionNow = false;
    auto list = GetChildList();
    const size_t n = list.size();
    std::vector<engine::Rect> bounds(n);
    for (size_t i = 0; i < n; ++i) {
        bounds[i] = RelativeWidgetBounds(list[i]);
        // A fixed cell replaces the measured box with one centred on the child's position, so the
        // widgets' real extent no longer matters on that axis.
        if (cellWidth > 0) bounds[i] = {-cellWidth / 2, bounds[i].y, cellWidth, bounds[i].h};
        if (cellHeight > 0) bounds[i] = {bounds[i].x, -cellHeight / 2, bounds[i].w, cellHeight};
    }
    // At least one column, even with no children, because the count is a divisor below.
    const size_t cols = columns > 0 ? static_cast<size_t>(columns) : std::max<size_t>(n, 1);
    // Columns as wide as their widest cell, rows as tall as their tallest.
    std::vector<float> col_w(cols, 0), row_h((n + cols - 1) / cols + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        col_w[i % cols] = std::max(col_w[i % cols], bounds[i].w);
        row_h[i / cols] = std::max(row_h[i / cols], bounds[i].h);
    }
    float y = 0;
    for (size_t row = 0; row * cols < n; ++row) {
        float x = 0;
        for (size_t c = 0; c < cols && row * cols + c < n; ++c) {
            size_t i = row * cols + c;
            const engine::Rect& b = bounds[i];
            engine::GameObject* o = list[i];
            engine::Vec3 p = o->localPosition();
            // Centre each child in its cell.
            p.x = x + padding.x + (col_w[c] - b.w) / 2 - b.x;
            float cell_top =
                direction == Direction::Down ? -y - padding.y : y + padding.y + row_h[row];
            // Takes the box top, b.y + b.h, to its place in the cell. With a row 30 high and a box
            // from -5 to 5, the child lands 10 + 5 = 15 below the cell top, which is the middle.
            p.y = cell_top - (row_h[row] - b.h) / 2 - (b.y + b.h);
            o->SetLocalPosition(p);
            x += col_w[c] + padding.x * 2;
        }
        y += row_h[row] + padding.y * 2;
    }
    if (onReposition) onReposition();
}

}  // namespace ui
