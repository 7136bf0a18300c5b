#pragma once
// The name change (it opens over other popups): the typed name, without the spaces around
// it, is checked here (3 to 20 characters, never built from the player's id nor in the
// "Player_" form the ranking shows for nameless players), then set on the backend; the
// record keeps the name the backend confirms. The field takes typing as the popup opens.
#include <string>

#include "framework/popup_base.h"

namespace engine {
class GameObject;
}
namespace ui {
class Input;
}

class PopupChangeName : public PopupBase {
public:
    static constexpr size_t kMinName = 3, kMaxName = 20;
    // Typing stops a little past the rule, so a name that is too long shows the length
    // message instead of being cut without a word.
    static constexpr int kInputLimit = 24;

    engine::GameObject* btn_close = nullptr;
    engine::GameObject* btn_change = nullptr;
    ui::Input* input_name = nullptr;

    void Start() override;
    void OpenPopup() override;

    void Change();
    void OnSuccess();
    void OnFail();
    // The service's refusal, or the service out of reach (then it is not the name's fault).
    void OnServerFail();

    enum class Check { Refused, Same, Length, Send };
    // What a typed name (already trimmed) leads to, for the player's id and current name.
    static Check CheckName(const std::string& text, const std::string& id,
                           const std::string& current);

private:
    void CloseWithSound();
};
