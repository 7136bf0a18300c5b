/*
 * Shows the comfort settings on tiles and changes them on a tap. The popup keeps no copy of the
 * values: OnButton writes through the comfort functions, and UpdateLabels reads every state back
 * from them. The labels are also refreshed at start, at each opening and when the language
 * changes.
 */
#include "lobby/popup_comfort.h"

#include <fmt/format.h>

#include "data/comfort.h"
#include "data/global_option.h"
#include "lobby/lobby_buttons.h"
#include "ui/label.h"

namespace {
using CSV = ZelmDefines::CSV;

std::string OnOff(bool on) {
    return ZelmDefines::GetLocalization(on ? CSV::Lobby_Option_ON : CSV::Lobby_Option_OFF);
}
// A label that is not set is skipped.
void SetText(ui::Label* label, const std::string& text) {
    if (label) label->SetText(text);
}
}  // namespace

void PopupComfort::Start() {
    BindClick(this, btn_close, [this] {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::PopupClose);
        ClosePopup();
    });
    for (engine::GameObject* b : {btn_motion, btn_contrast, btn_ghost, btn_speed})
        BindClick(this, b, [this, b] { OnButton(b); });
    EventManager::AddListener(GlobalOption::Event::Localize, this, &PopupComfort::UpdateLabels);
    UpdateLabels();
}

void PopupComfort::OpenPopup() {
    PopupBase::OpenPopup();
    UpdateLabels();
}

void PopupComfort::UpdateLabels() {
    SetText(lb_motion, OnOff(comfort::ReduceMotion()));
    SetText(lb_contrast, OnOff(comfort::HighContrast()));
    SetText(lb_ghost, OnOff(comfort::Ghost()));
    SetText(lb_speed, fmt::format("{}%", comfort::GameSpeed()));
    // Chosen again on each refresh, because a speed change can alter what OnWorldBoard answers.
    SetText(lb_speed_note,
            ZelmDefines::GetLocalization(comfort::OnWorldBoard() ? "Lobby_Comfort_SpeedNote"
                                                                 : "Lobby_Comfort_OffBoard"));
}

// The switches store the opposite of the state just read, while the speed moves on to whatever
// NextGameSpeed gives for the current one.
void PopupComfort::OnButton(engine::GameObject* clicked) {
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
    if (clicked == btn_motion)
        comfort::SetReduceMotion(!comfort::ReduceMotion());
    else if (clicked == btn_contrast)
        comfort::SetHighContrast(!comfort::HighContrast());
    else if (clicked == btn_ghost)
        comfort::SetGhost(!comfort::Ghost());
    else if (clicked == btn_speed)
        comfort::SetGameSpeed(comfort::NextGameSpeed(comfort::GameSpeed()));
    UpdateLabels();
}
