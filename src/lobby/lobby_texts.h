#pragma once
// The words of the lobby's own screens (button captions, headings, hints) live in the shared
// localisation table under Lobby_* keys; labels bind to them so they follow the language.
#include <string>

namespace ui {
class Label;
}

class LobbyTexts {
public:
    // Makes sure the table is loaded before the lobby's labels are built.
    static void Install();
    // Binds a label to a key so it follows the language.
    static void Bind(ui::Label* label, const std::string& key);
};
