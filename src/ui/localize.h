#pragma once
// Localize: keeps the ui::Label on its object showing the text of `key` in the current
// language. It writes the label when enabled and when its key changes, and re-localises on
// every language change while enabled (LocalizeHook::LanguageChanged); a label hidden during
// a change is rewritten when it is enabled again.
#include <string>

#include "engine/component.h"
#include "ui/localize_hook.h"

namespace ui {

class Localize : public engine::Component, public Localizable {
public:
    std::string key;

    // Sets the key and rewrites the label at once.
    void SetKey(const std::string& newKey);
    // Rewrites the label from the table (nothing without a label or a key).
    void Refresh();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnLocalize() override { Refresh(); }
    bool WantsUpdate() const override { return false; }
};

}  // namespace ui
