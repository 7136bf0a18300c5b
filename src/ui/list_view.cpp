/*
 * Shows a long list through a small pool of row objects. Init sizes the pool from the clip and
 * itemSize, creates the rows and gives the scroll view bounds for the full length. From then on
 * Recycle does the work: it derives the first visible index from world positions, then places and
 * fills the pool slots for that window. LateUpdate runs it for changed indices only, while Init
 * and Refresh force a fill of the whole window.
 */
#include "ui/list_view.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/resources.h"
#include "ui/panel.h"
#include "ui/scroll_view.h"

namespace ui {

// The cached view is looked up again once it is destroyed; while none is found, the search repeats
// on each call.
ScrollView* ListView::FindScrollView() {
    if (!scroll_view_ || scroll_view_->Destroyed())
        scroll_view_ = gameObject()->GetComponentInParent<ScrollView>();
    return scroll_view_;
}

// A list without a scroll view counts as vertical, and so does one in an Unrestricted view.
bool ListView::Vertical() {
    ScrollView* sv = FindScrollView();
    return !sv || sv->movement != ScrollView::Movement::Horizontal;
}

// The slot is a place in the pool, not a list index; RowIndex tells which entry it holds.
engine::GameObject* ListView::RowObject(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(rows_.size()) || !rows_[slot].watch.Alive())
        return nullptr;
    return rows_[slot].object;
}

int ListView::RowIndex(int slot) const {
    return slot < 0 || slot >= static_cast<int>(rows_.size()) ? -1 : rows_[slot].index;
}

void ListView::Init() {
    for (Row& r : rows_)
        if (r.watch.Alive()) engine::GameObject::Destroy(r.object);
    rows_.clear();
    fills_ = 0;
    count_ = rowCount ? std::max(0, rowCount()) : 0;
    ScrollView* sv = FindScrollView();
    Panel* panel = sv ? sv->panel() : nullptr;
    bool vertical = Vertical();
    float extent = panel ? (vertical ? panel->clip_size.y : panel->clip_size.x) : 1280.0f;
    float pitch = std::max(1.0f, itemSize);
    // A clip 1280 long with a pitch of 100 gives 13 + 2 = 15 rows, or fewer when the list is
    // shorter.
    int needed = std::min(count_, static_cast<int>(std::ceil(extent / pitch)) + 2);
    for (int i = 0; i < needed; ++i) {
        engine::GameObject* row = makeRow ? makeRow(gameObject()) : nullptr;
        if (!row && !rowTemplate.empty())
            row = engine::Resources::Instantiate(rowTemplate, gameObject());
        if (!row) {
            engine::LogError("List view '{}' has no row template; nothing to show",
                             gameObject()->name());
            break;
        }
        if (row->parent() != gameObject()) row->SetParent(gameObject());
        rows_.push_back({row, row->Watch(), -1});
    }
    // The scroll view scrolls over every row, not just the ones that exist.
    if (sv && panel) {
        // localPosition is in the parent's units, so it matches contentBounds while the list is a
        // direct child of the scroll view. Y points up: 20 rows of 100 from y = 0 span -2000 to 0.
        engine::Vec3 at = gameObject()->localPosition();
        float len = count_ * pitch;
        if (vertical)
            sv->contentBounds = engine::Rect{at.x - panel->clip_size.x / 2 + panel->clip_offset.x,
                                             at.y - len, panel->clip_size.x, len};
        else
            sv->contentBounds =
                engine::Rect{at.x, at.y - panel->clip_size.y / 2 + panel->clip_offset.y, len,
                             panel->clip_size.y};
    }
    Recycle(true);
}

void ListView::Refresh() {
    Recycle(true);
}

void ListView::LateUpdate() {
    Recycle(false);
}

void ListView::Recycle(bool force) {
    if (rows_.empty()) return;
    ScrollView* sv = FindScrollView();
    Panel* panel = sv ? sv->panel() : nullptr;
    bool vertical = Vertical();
    float pitch = std::max(1.0f, itemSize);
    // How far the content has scrolled past the clip's start edge, in rows.
    int first = 0;
    if (panel) {
        engine::Rect clip = panel->ClipRect();
        engine::Vec3 origin = gameObject()->position();
        // Positive once the list's start has passed the clip's top or left edge.
        float scrolled = vertical ? origin.y - (clip.y + clip.h) : clip.x - origin.x;
        // Rows are laid out in local units; the list may sit under a scaled parent.
        const engine::Vec3 s = gameObject()->lossyScale();
        const float scale = std::abs(vertical ? s.y : s.x);
        // At pitch 100 and scale 0.5, 250 world units scrolled make row 5. Content pulled past its
        // start gives a negative row, held at 0.
        first = std::max(
            0, static_cast<int>(std::floor(scrolled / (pitch * (scale > 1e-6f ? scale : 1)))));
    }
    const int n = static_cast<int>(rows_.size());
    first = std::min(first, std::max(0, count_ - n));
    for (int index = first; index < first + n; ++index) {
        // The modulo keeps an entry in its slot while it stays in the window. With 5 rows, 7..11
        // use slots 2, 3, 4, 0, 1; moving on to 8..12 refills only slot 2.
        Row& row = rows_[index % n];
        if (!row.watch.Alive()) continue;
        if (!force && row.index == index) continue;
        row.index = index;
        bool shown = index < count_;
        if (row.object->activeSelf() != shown) row.object->SetActive(shown);
        if (!shown) {
            row.index = -1;
            continue;
        }
        // Rows are placed by their centre: index 3 at pitch 100 lands at -350 or +350. The cross
        // axis keeps its value.
        engine::Vec3 p = row.object->localPosition();
        if (vertical)
            p = {p.x, -(index + 0.5f) * pitch, p.z};
        else
            p = {(index + 0.5f) * pitch, p.y, p.z};
        row.object->SetLocalPosition(p);
        ++fills_;
        if (onUpdateItem) onUpdateItem(index, row.object);
    }
}

}  // namespace ui
