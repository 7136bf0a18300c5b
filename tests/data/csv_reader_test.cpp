/*
 * Checks CSVReader from the smallest step up: the cells of a line, the lines of a text, the
 * cleaning of one cell, then whole texts through Parse and ParseForDictionary. RegexSplit is the
 * reference for the cell splitter; the other tests compare with values written out by hand.
 * Splitting leaves cells raw and cleaning comes later, which is why header names and dictionary
 * keys can still carry quotes while row values lose their outer ones.
 */
#include "data/csv_reader.h"

#include <gtest/gtest.h>

// GCC 12 reports a false maybe-uninitialized inside <regex> at -O2.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <string>
#include <vector>

namespace {

// The cell rule written as the regular expression it stands for; the hand-written splitter
// must agree with it on every line.
std::vector<std::string> RegexSplit(const std::string& line) {
    // A comma separates when an even number of quotes follows it: the lookahead takes quotes in
    // pairs, then refuses one more. In a,"b,c the first comma has one quote after it and stays,
    // the second has none and splits, giving a,"b and c.
    static const std::regex separator(R"(,(?=(?:[^"]*"[^"]*")*(?![^"]*")))");
    std::vector<std::string> parts;
    auto begin = line.cbegin();
    std::smatch m;
    while (std::regex_search(begin, line.cend(), m, separator)) {
        parts.emplace_back(begin, m[0].first);
        begin = m[0].second;
    }
    // What follows the last separator is a cell even when empty, so an empty line gives one cell
    // and a,,c, gives four.
    parts.emplace_back(begin, line.cend());
    return parts;
}

std::vector<std::string> HandSplit(const std::string& line) {
    std::vector<std::string> parts;
    for (auto cell : CSVReader::SplitCells(line)) parts.emplace_back(cell);
    return parts;
}

TEST(CSVReaderSplit, CellsMatchTheQuoteRegexOnTrickyLines) {
    // A backslash does not escape anything here: a\,b,"c\"d",e holds three quotes, so only its
    // last comma splits.
    const std::vector<std::string> lines = {
        "",
        ",",
        "a,b,c",
        "a,,c,",
        R"(3,"Hello, world",x)",
        R"("a,b","c,d")",
        R"(a,"b,c)",       // unbalanced quote: no comma before it splits
        R"(a,b"c,d"e,f)",  // quotes in the middle of a cell
        R"("""x,y""",z)",  // doubled quotes
        R"(",",",",",")",
        R"(a\,b,"c\"d",e)",
        "\"\"\"\"",
        " 5 , 6 ",
    };
    for (const auto& line : lines) {
        EXPECT_EQ(HandSplit(line), RegexSplit(line)) << "line: " << line;
    }
}

TEST(CSVReaderSplit, LineBreaksPairLeftmostFirst) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Breaks are taken from the left, two differing characters as one: CR CR LF reads as CR, then
    // CR LF, with an empty line between. What follows the last break is a line too, even when
    // empty.
    const std::vector<Case> cases = {
        {"a\r\nb", {"a", "b"}},         {"a\n\rb", {"a", "b"}},       {"a\nb\rc", {"a", "b", "c"}},
        {"a\r\n\r\nb", {"a", "", "b"}}, {"a\n\r\nb", {"a", "", "b"}},  // LF CR, then LF
        {"a\r\r\nb", {"a", "", "b"}},   {"a\n", {"a", ""}},           {"", {""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (auto l : CSVReader::SplitLines(c.text)) got.emplace_back(l);
        EXPECT_EQ(got, c.lines) << "text with " << c.text.size() << " chars";
    }
}

TEST(CSVReaderCell, TrimsQuotesAndDropsBackslashesOnly) {
    EXPECT_EQ(CSVReader::CleanCell(R"(""5"")"), "5");
    EXPECT_EQ(CSVReader::CleanCell(R"(a\b)"), "ab");
    EXPECT_EQ(CSVReader::CleanCell(" 5 "), " 5 ");
    EXPECT_EQ(CSVReader::CleanCell(R"(" quoted ")"), " quoted ");
    EXPECT_EQ(CSVReader::CleanCell(R"(a"b)"), R"(a"b)");
    EXPECT_EQ(CSVReader::CleanCell(R"("""")"), "");
}

TEST(CSVReaderParse, QuotedCommaStaysInItsCell) {
    const auto rows = CSVReader::Parse("A,B,C\n3,\"Hello, world\",x\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("A"), "3");
    EXPECT_EQ(rows[0].at("B"), "Hello, world");
    EXPECT_EQ(rows[0].at("C"), "x");
}

TEST(CSVReaderParse, SkipsBlankLinesAndRowsWithEmptyFirstCell) {
    const auto rows = CSVReader::Parse("A,B\r\n1,x\r\n\r\n,orphan\r\n2,y\r\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("B"), "x");
    EXPECT_EQ(rows[1].at("B"), "y");
}

TEST(CSVReaderParse, PairsCellsWithHeaderUpToTheShorter) {
    const auto rows = CSVReader::Parse("A,B,C,D\n1,2,3,4,5\n1,2\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].size(), 4u);  // the fifth cell has no column
    EXPECT_EQ(rows[0].at("D"), "4");
    EXPECT_EQ(rows[1].size(), 2u);  // C and D are absent, not empty
    EXPECT_FALSE(rows[1].contains("C"));
}

TEST(CSVReaderParse, HeaderNamesAreTakenAsSplit) {
    const auto rows = CSVReader::Parse("\"A\", B\n1,2");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("\"A\""), "1");
    EXPECT_EQ(rows[0].at(" B"), "2");
}

TEST(CSVReaderParse, ByteOrderMarkIsNoPartOfTheFirstColumn) {
    const auto rows = CSVReader::Parse("\xEF\xBB\xBFIndex,Name\n1,Cat\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].count("Index"), 1u);
    const auto keyed = CSVReader::ParseForDictionary("\xEF\xBB\xBFIndex,Name\n1,Cat\n");
    ASSERT_EQ(keyed.size(), 1u);
    EXPECT_EQ(keyed[0].row.count("Index"), 1u);
}

TEST(CSVReaderParse, OneLineOrLessGivesNoRows) {
    EXPECT_TRUE(CSVReader::Parse("").empty());
    EXPECT_TRUE(CSVReader::Parse("A,B,C").empty());
}

TEST(CSVReaderDictionary, LaterDuplicateWinsAtTheFirstPlace) {
    const auto rows = CSVReader::ParseForDictionary("K,V\n1,a\n2,b\n1,c\n3,d\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].key, "1");
    EXPECT_EQ(rows[0].row.at("V"), "c");
    EXPECT_EQ(rows[0].line, 4);
    EXPECT_EQ(rows[1].key, "2");
    EXPECT_EQ(rows[2].key, "3");
}

TEST(CSVReaderDictionary, KeyIsTheUntrimmedFirstCell) {
    const auto rows = CSVReader::ParseForDictionary("K,V\n\"1\",a\n1,b\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, "\"1\"");
    EXPECT_EQ(rows[0].row.at("K"), "1");
}

}  // namespace
