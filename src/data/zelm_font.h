#pragma once
// Zelm_Font: sits on a label and hears every language change, the place to swap the font
// for a language whose script the current one lacks. Today one font covers all three.
#include "engine/component.h"

namespace ui {
class Label;
}

class Zelm_Font : public engine::Component {
public:
    ui::Label* label = nullptr;

    void Awake() override;
    void Start() override;

private:
    void OnLocalize();
};
