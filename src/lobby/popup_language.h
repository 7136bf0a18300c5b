#pragma once
// The language popup (it opens over the settings): English, Korean or Spanish, and a mail
// offering to help translate. The language in use carries a check.
#include "framework/popup_base.h"

namespace engine {
class GameObject;
}

class PopupLanguage : public PopupBase {
public:
    engine::GameObject* btn_close = nullptr;
    engine::GameObject* btn_English = nullptr;
    engine::GameObject* btn_Korean = nullptr;
    engine::GameObject* btn_Spanish = nullptr;
    engine::GameObject* btn_donate2 = nullptr;

    void Start() override;
    // Marks the language in use (each button's "mark" child).
    void OpenPopup() override;
    void Choose(engine::GameObject* clicked);
    void TranslationMail();
};
