/*
 * Passes the key through LocalizeHook::Get into the Label beside it. OnEnable puts the component
 * in the hook's list of raw pointers; OnDisable and OnDestroy both take it out, and a second
 * removal does nothing.
 */
#include "ui/localize.h"

#include "engine/object.h"
#include "ui/label.h"

namespace ui {

void Localize::SetKey(const std::string& newKey) {
    key = newKey;
    Refresh();
}

void Localize::Refresh() {
    if (key.empty() || !gameObject()) return;
    if (Label* label = gameObject()->GetComponent<Label>()) label->SetText(LocalizeHook::Get(key));
}

void Localize::OnEnable() {
    LocalizeHook::Register(this);
    Refresh();
}

void Localize::OnDisable() {
    LocalizeHook::Unregister(this);
}

void Localize::OnDestroy() {
    LocalizeHook::Unregister(this);
}

}  // namespace ui
