/*
 * Finds the label on its own object in Awake, then subscribes an empty handler to language changes
 * in Start.
 */
#include "data/zelm_font.h"

#include "data/global_option.h"
#include "engine/object.h"
#include "events/event_manager.h"
#include "ui/label.h"

void Zelm_Font::Awake() {
    label = gameObject()->GetComponent<ui::Label>();
}

void Zelm_Font::Start() {
    EventManager::AddListener(GlobalOption::Event::Localize, this, &Zelm_Font::OnLocalize);
}

void Zelm_Font::OnLocalize() {}
