/*
 * Reads CSV text resources into rows keyed by column name. Text is cut into lines, then cells, as
 * views into the loaded string; values are copied only when CleanCell makes them, so that string
 * must live until parsing ends. Read keeps every row in order, while ReadForDictionary merges rows
 * that share a first cell. A line break always ends a row, even between quotes.
 */
#include "data/csv_reader.h"

#include <algorithm>
#include <optional>

#include "engine/log.h"
#include "engine/resources.h"

namespace {

std::optional<std::string> LoadTable(const std::string& file) {
    auto text = engine::Resources::LoadText(file);
    if (!text) engine::LogError("table '{}': resource not found; it has no rows", file);
    return text;
}

// Calls row(line_number, cells, values) for every data line that counts as a row.
template <typename F>
void ForEachRow(std::string_view text, F&& row) {
    // Editors save a byte-order mark; left in, it would become part of the first column's name.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const auto lines = CSVReader::SplitLines(text);
    if (lines.size() <= 1) return;
    // Header names are used as written, without CleanCell, so quotes around a column name would be
    // part of the key.
    const auto header = CSVReader::SplitCells(lines[0]);
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto cells = CSVReader::SplitCells(lines[i]);
        // Skips blank lines and rows without a first cell. The raw text is tested, so a first cell
        // of two quotes still counts.
        if (cells.empty() || cells[0].empty()) continue;
        CSVReader::Row values;
        // A short row simply lacks its last columns, and cells beyond the header are dropped.
        const size_t n = std::min(header.size(), cells.size());
        values.reserve(n);
        for (size_t c = 0; c < n; ++c) {
            values[std::string(header[c])] = CSVReader::CleanCell(cells[c]);
        }
        row(static_cast<int>(i + 1), cells, std::move(values));
    }
}

}  // namespace

std::vector<std::string_view> CSVReader::SplitLines(std::string_view text) {
    // Leftmost-first like the alternation CR LF | LF CR | LF | CR: a pair is one break.
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        const char other = c == '\r' ? '\n' : '\r';
        // Only two different characters form a pair: CR LF is one break, LF LF is two with an
        // empty line between.
        i += (i + 1 < text.size() && text[i + 1] == other) ? 2 : 1;
        start = i;
    }
    // Text ending in a break yields a final empty line, which ForEachRow skips.
    lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string_view> CSVReader::SplitCells(std::string_view line) {
    // A comma separates only when the rest of the line holds an even number of quotes.
    size_t quotes_after = static_cast<size_t>(std::count(line.begin(), line.end(), '"'));
    std::vector<std::string_view> cells;
    size_t start = 0;
    // In 1,"a,b",2 the first comma has two quotes after it and splits, the inner one has one and
    // stays, and the last has none and splits.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            --quotes_after;
        } else if (line[i] == ',' && quotes_after % 2 == 0) {
            cells.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    cells.push_back(line.substr(start));
    return cells;
}

std::string CSVReader::CleanCell(std::string_view cell) {
    // Strips every quote at both ends but keeps inner ones; with backslashes removed below, "a\"b"
    // becomes a"b.
    const size_t first = cell.find_first_not_of('"');
    if (first == std::string_view::npos) return {};
    const size_t last = cell.find_last_not_of('"');
    std::string value;
    value.reserve(last - first + 1);
    for (char c : cell.substr(first, last - first + 1)) {
        if (c != '\\') value.push_back(c);
    }
    return value;
}

std::vector<CSVReader::Row> CSVReader::Parse(std::string_view text) {
    std::vector<Row> rows;
    ForEachRow(text, [&rows](int, const auto&, Row values) { rows.push_back(std::move(values)); });
    return rows;
}

std::vector<CSVReader::KeyedRow> CSVReader::ParseForDictionary(std::string_view text) {
    std::vector<KeyedRow> rows;
    std::unordered_map<std::string, size_t> position;
    ForEachRow(text, [&](int line, const auto& cells, Row values) {
        std::string key(cells[0]);
        // rows.size() is the index the new row will get. The key is passed as a copy, so it can
        // still be moved into the row below.
        const auto [it, fresh] = position.try_emplace(key, rows.size());
        if (fresh) {
            rows.push_back({std::move(key), std::move(values), line});
        } else {
            // A repeated key keeps its first position but takes the later values and line: keys 1,
            // 2, 1 give two rows, with row 1 filled from the third.
            rows[it->second].row = std::move(values);
            rows[it->second].line = line;
        }
    });
    return rows;
}

namespace {
template <typename Rows>
Rows NoteEmpty(Rows rows, const std::string& file) {
    // Only reached when the resource was found, so a missing table logs its error alone.
    if (rows.empty()) engine::LogWarning("table '{}': no data rows (empty or header only)", file);
    return rows;
}
}  // namespace

std::vector<CSVReader::Row> CSVReader::Read(const std::string& file) {
    const auto text = LoadTable(file);
    return text ? NoteEmpty(Parse(*text), file) : std::vector<Row>{};
}

std::vector<CSVReader::KeyedRow> CSVReader::ReadForDictionary(const std::string& file) {
    const auto text = LoadTable(file);
    return text ? NoteEmpty(ParseForDictionary(*text), file) : std::vector<KeyedRow>{};
}
