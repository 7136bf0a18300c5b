#include "framework/loading_ui.h"

#include "engine/object.h"
#include "engine/time.h"

void LoadingUI::Awake() {
    Hide();
    // Subscribed at creation rather than on the first frame: the loader's first scene load
    // is announced in that same first frame and must already block touches.
    EventManager::AddListener(EVENT::SHOW, this, &LoadingUI::Show);
    EventManager::AddListener(EVENT::ACTIVE, this, &LoadingUI::Active);
    EventManager::AddListener(EVENT::HIDE, this, &LoadingUI::Hide);
}

void LoadingUI::OnDestroy() {
    if (isActive) isActive = false;  // a destroyed indicator blocks nothing
}

void LoadingUI::Show() {
    SetUp(true);
}
void LoadingUI::Active() {
    SetUp(false);
}

void LoadingUI::SetUp(bool spinner) {
    loading_time = 0;
    isActive = true;
    if (show) show->SetActive(spinner);
    if (wall) wall->SetActive(true);
    if (panel) panel->SetActive(true);
}

void LoadingUI::Hide() {
    isActive = false;
    if (show) show->SetActive(false);
    if (wall) wall->SetActive(false);
    if (panel) panel->SetActive(false);
}

void LoadingUI::Update() {
    if (!isActive) return;
    loading_time += engine::Time::DeltaTime();
    if (show && show->activeSelf())
        show->SetLocalRotation(show->localRotation() -
                               spin_speed * engine::Time::UnscaledDeltaTime());
    if (loading_time > loading_time_out) {
        loading_time = 0;
        EventManager::Broadcast(EVENT::DELAY_HIDE);
        Hide();
    }
}
