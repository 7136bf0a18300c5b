/*
 * Parses CSV text into one table shared by the whole process and answers text lookups from it.
 * Load runs ParseRecords, takes the languages from the header record and merges the other records
 * into the entries; Get, Raw and Exists then search those entries, loading the default folder
 * first if nothing has been loaded. SetLanguage only changes which language Get tries first, so it
 * may come before or after loading.
 */
#include "data/localization.h"

#include <set>
#include <unordered_map>
#include <utility>

#include "engine/log.h"
#include "engine/resources.h"
#include "ui/localize_hook.h"

namespace {

struct Entry {
    std::unordered_map<std::string, std::string> text;  // language -> text
    std::string source;                                 // file that first gave the key
};

struct Table {
    std::unordered_map<std::string, Entry> entries;
    std::vector<std::string> languages;
    std::string language = Localization::kFallbackLanguage;
    bool loaded = false;
    std::set<std::string> reported;  // "key" and "key\tlanguage" misses already logged
};

Table& T() {
    static Table table;
    return table;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// "\n" (backslash, n) in a cell is a line break, so translators can keep rows on one line.
std::string Unescape(std::string_view cell) {
    std::string out;
    out.reserve(cell.size());
    for (size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += cell[i];
        }
    }
    return out;
}

struct Record {
    std::vector<std::string> cells;
    int line = 0;  // where the record starts, 1-based
};

// Splits CSV text into records; quoted cells keep commas and line breaks, "" is a quote.
std::vector<Record> ParseRecords(std::string_view text, const std::string& source) {
    // Left in place, the UTF-8 byte order mark would join the first cell and keep a quote there
    // from opening it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<Record> records;
    Record rec;
    std::string cell;
    // any tells a record with content from a blank line: a comma, an opening quote or another
    // character sets it, while spaces and tabs do not.
    bool quoted = false, cell_was_quoted = false, any = false;
    int line = 1;
    rec.line = 1;
    auto end_cell = [&] {
        rec.cells.push_back(cell_was_quoted ? cell : std::string(Trim(cell)));
        cell.clear();
        cell_was_quoted = false;
    };
    // end_cell runs first even for a blank line, so a stored record has at least one cell and Load
    // may read cells[0] unchecked.
    auto end_record = [&] {
        end_cell();
        if (any) records.push_back(std::move(rec));
        rec = Record{};
        any = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                continue;  // a line break inside quotes reads the same on every system
            } else {
                if (c == '\n') ++line;
                cell += c;
            }
            continue;
        }
        // A quote opens a quoted cell only when nothing but blanks came before it; in 5"6 it is an
        // ordinary character.
        if (c == '"' && Trim(cell).empty()) {
            cell.clear();
            quoted = cell_was_quoted = any = true;
        } else if (c == ',') {
            end_cell();
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            end_record();
            rec.line = ++line;
        } else {
            cell += c;
            if (c != ' ' && c != '\t') any = true;
        }
    }
    if (quoted)
        engine::LogWarning(
            "{}: line {}: a quoted cell is never closed; it runs to the end of the file", source,
            rec.line);
    end_record();
    return records;
}

}  // namespace

int Localization::Load(std::string_view text, const std::string& source) {
    Table& t = T();
    // Set before anything can return early, so even an empty text stops EnsureLoaded from loading
    // the default folder later.
    t.loaded = true;
    // Widgets read their texts through the toolkit's hook once a table exists.
    ui::LocalizeHook::lookup = [](std::string_view key) {
        return Localization::Get(std::string(key));
    };
    std::vector<Record> records = ParseRecords(text, source);
    if (records.empty()) {
        engine::LogWarning("{}: the localisation table is empty", source);
        return 0;
    }
    // Header: key column, then one column per language.
    std::vector<std::string> columns;
    for (size_t i = 1; i < records[0].cells.size(); ++i) {
        columns.push_back(records[0].cells[i]);
        const std::string& lang = columns.back();
        // An unnamed column keeps its place in columns, so later cells still line up with their
        // languages, but it is not listed as a language and its cells are skipped below.
        if (lang.empty()) continue;
        bool known = false;
        for (const auto& l : t.languages) known = known || l == lang;
        if (!known) t.languages.push_back(lang);
    }
    if (columns.empty()) {
        engine::LogWarning("{}: the header has no language column; nothing loaded", source);
        return 0;
    }
    int keys = 0;
    for (size_t r = 1; r < records.size(); ++r) {
        const Record& rec = records[r];
        const std::string& key = rec.cells[0];
        if (key.empty() || key.rfind("//", 0) == 0) continue;
        if (rec.cells.size() - 1 > columns.size())
            engine::LogWarning(
                "{}: line {}: key \"{}\" has {} cells for {} languages; the extra cells are "
                "ignored",
                source, rec.line, key, rec.cells.size() - 1, columns.size());
        // The entry is made even when all its cells are empty: Exists then says true while Get
        // ends up returning the key itself.
        Entry& entry = t.entries[key];
        if (entry.source.empty()) entry.source = source;
        // Stops at the shorter of header and row: with two languages, a row of a key and one text
        // fills only the first and leaves the second as an earlier file set it.
        for (size_t c = 0; c < columns.size() && c + 1 < rec.cells.size(); ++c) {
            if (columns[c].empty() || rec.cells[c + 1].empty()) continue;
            entry.text[columns[c]] = Unescape(rec.cells[c + 1]);
        }
        // Counts rows, so a key given twice adds 2.
        ++keys;
    }
    return keys;
}

int Localization::LoadFolder(const std::string& folder) {
    // Set here as well because a folder without files never reaches Load, and each lookup would
    // then search it and warn again.
    T().loaded = true;
    int keys = 0;
    auto texts = engine::Resources::LoadAllTexts(folder);
    if (texts.empty())
        engine::LogWarning("No localisation tables found under \"{}\"; texts show their keys",
                           folder);
    for (const auto& [name, text] : texts) keys += Load(text, folder + "/" + name);
    return keys;
}

void Localization::EnsureLoaded() {
    if (!T().loaded) LoadFolder();
}

// Also puts the language back to English and loaded to false, so the next Get, Raw or Exists loads
// the default folder again unless Load runs first.
void Localization::Clear() {
    T() = Table{};
    ui::LocalizeHook::lookup = nullptr;
}

void Localization::SetLanguage(const std::string& name) {
    Table& t = T();
    t.language = name;
    bool known = false;
    for (const auto& l : t.languages) known = known || l == name;
    // Without languages there is nothing to check against, so a name set before loading passes
    // silently.
    if (!known && !t.languages.empty())
        engine::LogWarning("The localisation has no \"{}\" column; texts fall back to {}", name,
                           kFallbackLanguage);
}

const std::string& Localization::Language() {
    return T().language;
}

const std::vector<std::string>& Localization::Languages() {
    return T().languages;
}

bool Localization::Exists(const std::string& key) {
    EnsureLoaded();
    return T().entries.count(key) > 0;
}

std::string Localization::Raw(const std::string& key, const std::string& language) {
    EnsureLoaded();
    const Table& t = T();
    auto it = t.entries.find(key);
    if (it == t.entries.end()) return {};
    auto cell = it->second.text.find(language);
    return cell == it->second.text.end() ? std::string() : cell->second;
}

std::string Localization::Get(const std::string& key) {
    EnsureLoaded();
    Table& t = T();
    auto it = t.entries.find(key);
    if (it == t.entries.end()) {
        if (t.reported.insert(key).second)
            engine::LogWarning(
                "Localisation key \"{}\" is missing from every table; showing the key", key);
        return key;
    }
    const auto& text = it->second.text;
    if (auto cell = text.find(t.language); cell != text.end()) return cell->second;
    // The tab joins key and language into one mark, so the same key is logged again after a switch
    // to another language that lacks it too.
    if (t.reported.insert(key + '\t' + t.language).second)
        engine::LogWarning("{}: key \"{}\" has no {} text; showing {}", it->second.source, key,
                           t.language, kFallbackLanguage);
    if (auto cell = text.find(kFallbackLanguage); cell != text.end()) return cell->second;
    return key;
}

std::string Localization::Format(std::string_view text, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            size_t close = text.find('}', i + 1);
            // Leaves room for one to three digits: {} fails the second test, and {1000}, whose
            // closing brace is 5 further on, fails the third.
            if (close != std::string_view::npos && close > i + 1 && close - i <= 4) {
                size_t n = 0;
                bool digits = true;
                for (size_t k = i + 1; k < close; ++k) {
                    if (text[k] < '0' || text[k] > '9')
                        digits = false;
                    else
                        n = n * 10 + static_cast<size_t>(text[k] - '0');
                }
                // An index past the arguments stays as text: with two arguments, {1} is replaced
                // and {2} is copied. Arguments go straight to out and are not searched for braces
                // themselves.
                if (digits && n < args.size()) {
                    out += args[n];
                    i = close;
                    continue;
                }
            }
        }
        // Only the brace itself is copied here, so the scan resumes right after it: {{0} gives a
        // brace followed by argument 0.
        out += text[i];
    }
    return out;
}
