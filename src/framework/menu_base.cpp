/*
 * Shows or hides a menu through its object's active flag; a menu under an inactive parent counts
 * as closed.
 */
#include "framework/menu_base.h"

#include "engine/object.h"
#include "engine/trace.h"

void MenuBase::Open() {
    engine::Trace::Emit("menu_open", {{"name", gameObject()->name()}});
    gameObject()->SetActive(true);
}

void MenuBase::Close() {
    gameObject()->SetActive(false);
}

bool MenuBase::isActive() const {
    return gameObject()->activeInHierarchy();
}
