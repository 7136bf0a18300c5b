/*
 * Forwards the lobby's text calls to the shared Localization table and ZelmDefines' label binding.
 */
#include "lobby/lobby_texts.h"

#include "data/localization.h"
#include "framework/zelm_defines.h"

void LobbyTexts::Install() {
    Localization::EnsureLoaded();
}

void LobbyTexts::Bind(ui::Label* label, const std::string& key) {
    ZelmDefines::LocalizeLabel(label, key);
}
