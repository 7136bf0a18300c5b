#pragma once
// A recycling list: a few row objects (enough to fill the clip, plus two) are reused as
// the list scrolls; each row is filled by index only when the index it shows changes.
// Sits on the content object, a child of a ScrollView; rows run down from its origin
// (vertical) or right (horizontal), one every itemSize units.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/lifetime.h"

namespace ui {

class ScrollView;

class ListView : public engine::Component {
public:
    // Makes one row under parent: a factory, or a template path for engine::Resources.
    std::function<engine::GameObject*(engine::GameObject* parent)> makeRow;
    std::string rowTemplate;
    float itemSize = 100;  // row pitch along the scroll direction, layout units
    std::function<int()> rowCount;
    std::function<void(int index, engine::GameObject* row)> onUpdateItem;

    // Builds the rows afresh and fills them (call again when the count changes).
    void Init();
    // Fills every visible row again (same count, new data).
    void Refresh();
    int count() const { return count_; }
    int rowObjects() const { return static_cast<int>(rows_.size()); }
    engine::GameObject* RowObject(int slot) const;
    int RowIndex(int slot) const;             // the index a row shows, -1 when hidden
    int fillCount() const { return fills_; }  // rows filled since Init (tests)

    void LateUpdate() override;

private:
    ScrollView* FindScrollView();
    void Recycle(bool force);
    bool Vertical();
    struct Row {
        engine::GameObject* object = nullptr;
        engine::LifetimeWatch watch;
        int index = -1;
    };
    std::vector<Row> rows_;
    ScrollView* scroll_view_ = nullptr;
    int count_ = 0;
    int fills_ = 0;
};

}  // namespace ui
