/*
 * Gives the lobby two helpers: opening an address, through Zelm_Common when it exists and the
 * engine otherwise, and trimming typed text.
 */
#include "lobby/lobby_buttons.h"

#include <string_view>

#include "engine/application.h"
#include "services/zelm_common.h"

void OpenAddress(const std::string& address) {
    if (Zelm_Common* common = Zelm_Common::Instance())
        common->OpenAddress(address);
    else
        engine::Application::OpenURL(address);
}

// Each helper returns the byte length of one space at its end, or 0 to stop the loop, so a U+3000
// goes as three bytes and is never cut in half. Spaces between words stay; text of spaces alone
// becomes empty.
std::string TrimTyped(const std::string& text) {
    // The wide spaces an input method types (U+00A0, U+3000) count as spaces too.
    auto space_at_start = [](std::string_view s) -> size_t {
        if (!s.empty() && (s[0] == ' ' || s[0] == '\t')) return 1;
        if (s.starts_with("\xC2\xA0")) return 2;
        if (s.starts_with("\xE3\x80\x80")) return 3;
        return 0;
    };
    auto space_at_end = [](std::string_view s) -> size_t {
        if (!s.empty() && (s.back() == ' ' || s.back() == '\t')) return 1;
        if (s.ends_with("\xC2\xA0")) return 2;
        if (s.ends_with("\xE3\x80\x80")) return 3;
        return 0;
    };
    std::string_view s = text;
    while (size_t n = space_at_start(s)) s.remove_prefix(n);
    while (size_t n = space_at_end(s)) s.remove_suffix(n);
    return std::string(s);
}
