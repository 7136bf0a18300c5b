// "Popup_Language": over the settings, a small plate with the three languages, each written
// in its own words, and the offer to help translate.
#include "engine/object.h"
#include "lobby/popup_language.h"
#include "scenes/lobby/lobby_screens.h"
#include "ui/button.h"
#include "ui/sprite.h"

namespace scenes::lobby {
namespace {
// Builds the language popup: a column of buttons, one per entry of a small table, and a separate
// button for translation help below. The table ties each button's object name and visible text to
// the PopupLanguage field that receives the finished button, so the component must be added before
// the table is made. The popup is hidden once everything is wired.
constexpr int kW = 560, kH = 700, kChoiceW = 380, kChoiceH = 100;
constexpr float kTitleY = 280, kFirstY = 150, kPitch = 120, kDonateY = -250;
}  // namespace

void BuildLanguagePopup(engine::GameObject* popup_root) {
    PopupFrame f = AddPopupFrame(popup_root, "Popup_Language",
                                 {.panelDepth = kOverlapDepth,
                                  .box = "panel_blue",
                                  .w = kW,
                                  .h = kH,
                                  .titleKey = "Base_Language",
                                  .titlePos = {0, kTitleY, 0},
                                  .closeButton = true});
    auto* p = f.popup->AddComponent<PopupLanguage>();
    p->root = f.root;
    p->btn_close = f.close->gameObject();
    // Each language names itself, so a player lost in another language still finds theirs.
    struct Choice {
        const char* name;
        const char* text;
        // Address of the field on PopupLanguage to fill. The loop writes through it, so a new
        // language needs a table row and a field but no further code in the loop.
        engine::GameObject** slot;
    };
    const Choice choices[] = {{"btn_English", "English", &p->btn_English},
                              {"btn_Korean", "한국어", &p->btn_Korean},
                              {"btn_Spanish", "Español", &p->btn_Spanish}};
    // Buttons go down at 150, 30 and -90, each 100 high with 20 between them. A fourth would be
    // centred at -210 and span -160 to -260, running into the help button, whose top is at -250 +
    // 48 = -202.
    float y = kFirstY;
    for (const Choice& c : choices) {
        ui::Button* b =
            AddButton(f.root, c.name, {.skin = "button", .w = kChoiceW, .h = kChoiceH, .depth = 4},
                      {0, y, 0});
        // Given as plain text through AddLabel, not as a key through AddText, so the name doesn't
        // change with the current language.
        AddLabel(b->gameObject(), "lb_caption", c.text, {.size = 44, .depth = 7}, {0, 4, 0},
                 kChoiceW - 60);
        // Every mark starts hidden, so no language looks chosen yet. No pointer to it is stored
        // here; the name "mark" under the button is what identifies it, so keep it the same for
        // all choices.
        AddSprite(b->gameObject(), "mark", "icon_check", 7, {-kChoiceW / 2.0f + 50, 4, 0})
            ->gameObject()
            ->SetActive(false);
        *c.slot = b->gameObject();
        y -= kPitch;
    }
    p->btn_donate2 =
        AddCaptionButton(f.root, "btn_donate2", "button_green", "Lobby_Translate_Donate",
                         {0, kDonateY, 0}, 440, 96, "icon_language")
            ->gameObject();
    f.popup->SetActive(false);
}

}  // namespace scenes::lobby
