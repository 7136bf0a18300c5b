/*
 * Finds the label on the owner's own object and writes to it, touching the text only when needed
 * but the pivot and alignment on each call.
 */
#include "framework/number_label.h"

#include "engine/object.h"
#include "ui/label.h"

namespace number_label {

ui::Label* FindLabel(const engine::Component& owner) {
    return owner.gameObject()->GetComponent<ui::Label>();
}

void Show(ui::Label& label, std::string_view text, bool& drawn, int align) {
    if (!drawn || text != label.text()) label.SetText(std::string(text));
    drawn = true;
    static constexpr ui::Pivot pivots[] = {ui::Pivot::Left, ui::Pivot::Center, ui::Pivot::Right};
    static constexpr ui::Label::Alignment aligns[] = {
        ui::Label::Alignment::Left, ui::Label::Alignment::Center, ui::Label::Alignment::Right};
    // align indexes both tables unchecked, so it must be 0, 1 or 2.
    label.pivot = pivots[align];
    label.alignment = aligns[align];
}

}  // namespace number_label
