#pragma once
// Comma-separated tables with a header row. Lines end in CR LF, LF CR, LF or CR; a comma
// splits cells only outside double quotes (an even number of quotes follows it on the line).
// Cell values lose their surrounding quotes and every backslash; spaces stay. Lines whose
// first cell is empty are skipped. Cells pair with header names by position.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CSVReader {
public:
    using Row = std::unordered_map<std::string, std::string>;  // column name -> cell text

    // A row of the keyed form: its first cell as split, and the line it came from (1-based).
    struct KeyedRow {
        std::string key;
        Row row;
        int line = 0;
    };

    // The text resource `file` as rows in file order; empty (and reported) when it is missing.
    static std::vector<Row> Read(const std::string& file);
    // The same keyed by first cell: a later duplicate replaces the values but keeps the first
    // one's place, so the order is that of first appearance.
    static std::vector<KeyedRow> ReadForDictionary(const std::string& file);

    // The same on a text already in memory.
    static std::vector<Row> Parse(std::string_view text);
    static std::vector<KeyedRow> ParseForDictionary(std::string_view text);

    // The building blocks, exposed because the quoting rule is easy to get subtly wrong.
    static std::vector<std::string_view> SplitLines(std::string_view text);
    static std::vector<std::string_view> SplitCells(std::string_view line);
    static std::string CleanCell(std::string_view cell);
};
