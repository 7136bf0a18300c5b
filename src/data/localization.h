#pragma once
// The localisation table: every text the player sees, by key, in each language.
//
// Table files are CSV: a header row whose first cell names the key column and whose other
// cells are language names ("English", "Korean", "Spanish"), then one row per key. Cells may
// be quoted ("" is a quote inside quotes; quoted cells may span lines); the two characters
// \n stand for a line break. Rows whose key is empty or starts with "//" are skipped.
// Several files merge into one table; a later non-empty cell replaces an earlier one.
//
// Lookups never fail: a missing translation falls back to English, a missing key shows the
// key itself. Each miss is reported once (file, key and language), so a typo is easy to spot
// without flooding the log every frame. Loading a table also points the widget toolkit's
// LocalizeHook at these lookups, so bound labels (ui::Localize) read from it.
#include <string>
#include <string_view>
#include <vector>

class Localization {
public:
    static constexpr const char* kFallbackLanguage = "English";
    static constexpr const char* kFolder = "CSV/Localization";

    // Merges one table text; `source` names it in messages. Returns the number of keys read.
    static int Load(std::string_view text, const std::string& source);
    // Merges every text resource directly in `folder`, in name order. Returns the keys read.
    static int LoadFolder(const std::string& folder = kFolder);
    // Loads the default folder when nothing has been loaded yet (lookups before start-up).
    static void EnsureLoaded();
    // Forgets every key and language, and the reported misses (tests).
    static void Clear();

    // The language lookups use. A name no table has is kept, and lookups fall back to English.
    static void SetLanguage(const std::string& name);
    static const std::string& Language();
    // Language columns seen so far, in order of first appearance.
    static const std::vector<std::string>& Languages();

    static bool Exists(const std::string& key);
    // The text of `key` in the current language (see the fallbacks above).
    static std::string Get(const std::string& key);
    // The text of `key` in `language`, or "" when that cell is empty or the key is missing.
    static std::string Raw(const std::string& key, const std::string& language);

    // Replaces {0}, {1}, ... with args; other braces stay as written, so a translator's stray
    // brace never breaks a message.
    static std::string Format(std::string_view text, const std::vector<std::string>& args);
};
