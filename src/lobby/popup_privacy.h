#pragma once
// The privacy consent, asked before the ranking shows: accepting it allows score uploads,
// saves, and opens the ranking; the terms open in the browser.
#include "framework/popup_base.h"

namespace engine {
class GameObject;
}

class PopupPrivacy : public PopupBase {
public:
    engine::GameObject* btn_close = nullptr;
    engine::GameObject* btn_ok = nullptr;
    engine::GameObject* btn_detail = nullptr;

    void Start() override;
    void Accept();
    void ShowTerms();
};
