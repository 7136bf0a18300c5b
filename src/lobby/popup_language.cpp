/*
 * Lets the player pick one of three languages or start a translation mail. Opening the popup sets
 * the marks from currentLanguage, while a tap only writes selectLanguage and closes, so the marks
 * are next worked out at the following opening.
 */
#include "lobby/popup_language.h"

#include <fmt/format.h>

#include "data/global_option.h"
#include "lobby/lobby_buttons.h"
#include "services/zelm_common.h"

void PopupLanguage::Start() {
    BindClick(this, btn_close, [this] {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
        ClosePopup();
    });
    // The three buttons share one handler; b is captured by value, so each closure keeps its own
    // button.
    for (engine::GameObject* b : {btn_English, btn_Korean, btn_Spanish})
        BindClick(this, b, [this, b] { Choose(b); });
    BindClick(this, btn_donate2, [this] { TranslationMail(); });
}

void PopupLanguage::OpenPopup() {
    PopupBase::OpenPopup();
    using L = GlobalOption::Language;
    const GlobalOption* option = GlobalOption::Instance();
    // With no option object, English is marked.
    const L current = option ? option->currentLanguage : L::English;
    const std::pair<engine::GameObject*, L> buttons[] = {
        {btn_English, L::English}, {btn_Korean, L::Korean}, {btn_Spanish, L::Spanish}};
    // Each mark found is switched on or off, which also clears the one left from a former opening.
    // A missing button or "mark" child is skipped.
    for (const auto& [button, language] : buttons)
        if (engine::GameObject* mark = button ? button->FindChild("mark") : nullptr)
            mark->SetActive(language == current);
}

// Tells the language by comparing pointers: Korean and Spanish are tested, and whatever else comes
// in counts as English.
void PopupLanguage::Choose(engine::GameObject* clicked) {
    using L = GlobalOption::Language;
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
    // The language component applies it on its next frame and tells every label.
    if (GlobalOption* option = GlobalOption::Instance())
        option->selectLanguage = clicked == btn_Korean    ? L::Korean
                                 : clicked == btn_Spanish ? L::Spanish
                                                          : L::English;
    ClosePopup();
}

void PopupLanguage::TranslationMail() {
    using CSV = ZelmDefines::CSV;
    auto text = [](CSV key) { return ZelmDefines::GetLocalization(key); };
    // A game name "X" and a donate text "Y" give the title "[X]Y".
    const std::string title =
        fmt::format("[{}]{}", text(CSV::Title_GameName), text(CSV::Lobby_Translate_Donate));
    const std::string body =
        fmt::format("{}\n({} : ) \n ({} : ) \n ({})", text(CSV::Lobby_Translate_Mail1),
                    text(CSV::Lobby_Translate_Mail2), text(CSV::Lobby_Translate_Mail3),
                    text(CSV::Lobby_Translate_Mail4));
    if (Zelm_Common* common = Zelm_Common::Instance()) common->SendMail(title, body);
}
