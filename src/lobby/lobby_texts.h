#pragma once
// The words of the lobby's own screens (button captions, headings, hints), by key. The
// shared localisation table is the home of every text; these rows only fill keys it does
// not have yet, so a translator's row in the table always wins.
#include <string>

namespace ui {
class Label;
}

class LobbyTexts {
public:
    // Merges the rows whose keys the table lacks (once per process is enough; repeats are cheap).
    static void Install();
    // The CSV text of every lobby row (key, English, Korean, Spanish).
    static const char* Rows();
    // Binds a label to a key so it follows the language.
    static void Bind(ui::Label* label, const std::string& key);
};
