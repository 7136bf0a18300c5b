/*
 * Tests the preference store against real files: what a save writes, what reads give back, and
 * what happens to a file that cannot be used. The base fixture has already opened the store on
 * prefs.json in the test's own folder, so a test that plants its own prefs.json closes the store,
 * writes the file and opens it again. Two outcomes of Open must be told apart: SetAside keeps the
 * file under a prefs.json.corrupt- name and saving goes on, while LeftAlone leaves the path
 * untouched and Save returns false.
 */
#include "engine/prefs.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using Outcome = engine::Prefs::OpenOutcome;

// A file that cannot be opened reads as an empty string, so a check for expected text fails
// instead of throwing.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& p, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the caller opens it.
    std::ofstream(p, std::ios::binary) << text;
}

// Names in the folder that start with `prefix`.
std::vector<fs::path> Starting(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> found;
    // The order of a directory listing is unspecified, so callers may rely on the count, on a sole
    // entry or on a set of contents, not on positions.
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
    return found;
}

// Deep(3) gives "[[[]]]", which is well-formed JSON.
std::string Deep(int levels) {
    return std::string(static_cast<size_t>(levels), '[') +
           std::string(static_cast<size_t>(levels), ']');
}

using PrefsTest = EngineTest;

TEST_F(PrefsTest, RoundTripThroughTheFile) {
    engine::Prefs::SetString("REAL_SAVE", R"({"coin":5})");
    engine::Prefs::SetInt("BGM", 1);
    // 2^53 + 1, the first whole number a double cannot hold; passing through one on the way would
    // give back a number ending in 992.
    engine::Prefs::SetInt("Big", 9007199254740993LL);
    engine::Prefs::SetFloat("Volume", 0.25);
    ASSERT_TRUE(engine::Prefs::Save());
    EXPECT_TRUE(Starting(dir_, "prefs.json.tmp").empty()) << "no temporary file is left";

    // Closing drops the values in memory, so what is read after the next Open must come from the
    // file.
    engine::Prefs::Close();
    EXPECT_FALSE(engine::Prefs::HasKey("BGM"));
    EXPECT_TRUE(engine::Prefs::Open(dir_ / "prefs.json").ok());
    EXPECT_EQ(engine::Prefs::GetString("REAL_SAVE"), R"({"coin":5})");
    EXPECT_EQ(engine::Prefs::GetInt("BGM"), 1);
    EXPECT_EQ(engine::Prefs::GetInt("Big"), 9007199254740993LL);
    EXPECT_DOUBLE_EQ(engine::Prefs::GetFloat("Volume"), 0.25);
    // Operators read the file: integers are written without a fraction.
    EXPECT_NE(ReadAll(dir_ / "prefs.json").find("\"BGM\": 1,"), std::string::npos);
}

TEST_F(PrefsTest, MissingAndMistypedValuesGiveTheFallback) {
    engine::Prefs::SetString("Name", "zelda");
    EXPECT_EQ(engine::Prefs::GetInt("Name", 7), 7);
    EXPECT_EQ(engine::Prefs::GetString("Nothing", "x"), "x");
    engine::Prefs::DeleteKey("Name");
    EXPECT_FALSE(engine::Prefs::HasKey("Name"));
}

// Numbers another writer left in the file: only whole numbers within range are integers, and
// no number is ever converted outside the range it fits.
TEST_F(PrefsTest, IntegerReadsNeverConvertOutOfRange) {
    engine::Prefs::Close();
    WriteAll(dir_ / "prefs.json",
             R"({"one": 1, "one_f": 1.0, "half": 0.5, "cut": -2.9, "huge": 1e300, "tiny": -1e300,
                 "unsigned_max": 18446744073709551615, "edge": 9223372036854775808.0,
                 "text": "1", "flag": true})");
    ASSERT_TRUE(engine::Prefs::Open(dir_ / "prefs.json").ok());
    struct Case {
        const char* key;
        int64_t value;  // GetInt with the fallback -7
        bool whole;     // HasInt
    };
    // Fractions are cut toward zero, so -2.9 reads as -2, yet HasInt is false for them; 1.0 counts
    // as whole. "edge" is 2^63, one past the largest int64_t: that maximum rounds up to the same
    // double, so a plain "not greater than" comparison would let it through. The fallback -7
    // equals no converted value, so the two cannot be confused.
    const Case cases[] = {
        {"one", 1, true},    {"one_f", 1, true},  {"half", 0, false},          {"cut", -2, false},
        {"huge", -7, false}, {"tiny", -7, false}, {"unsigned_max", -7, false}, {"edge", -7, false},
        {"text", -7, false}, {"flag", -7, false}, {"missing", -7, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::Prefs::GetInt(c.key, -7), c.value) << c.key;
        EXPECT_EQ(engine::Prefs::HasInt(c.key), c.whole) << c.key;
    }
}

TEST_F(PrefsTest, CorruptFileIsKeptAsideAndReported) {
    engine::Prefs::Close();
    WriteAll(dir_ / "prefs.json", "{\"REAL_SAVE\": \"{coin\":");  // cut off mid-write
    const auto report = engine::Prefs::Open(dir_ / "prefs.json");
    EXPECT_EQ(report.outcome, Outcome::SetAside);
    EXPECT_NE(report.message.find("not a JSON object"), std::string::npos);
    EXPECT_FALSE(engine::Prefs::HasKey("REAL_SAVE"));
    const auto kept = Starting(dir_, "prefs.json.corrupt-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadAll(kept[0]), "{\"REAL_SAVE\": \"{coin\":");
    // Setting the file aside leaves the store usable: a new value is saved to the freed path and
    // opens cleanly.
    engine::Prefs::SetInt("BGM", 0);
    EXPECT_TRUE(engine::Prefs::Save());
    EXPECT_TRUE(engine::Prefs::Open(dir_ / "prefs.json").ok());
    EXPECT_EQ(engine::Prefs::GetInt("BGM", 1), 0);
}

TEST_F(PrefsTest, KeptCopiesNeverReplaceEachOther) {
    // Three damaged files within the same second, each with its own text.
    for (int i = 0; i < 3; ++i) {
        engine::Prefs::Close();
        WriteAll(dir_ / "prefs.json", "damaged " + std::to_string(i));
        ASSERT_EQ(engine::Prefs::Open(dir_ / "prefs.json").outcome, Outcome::SetAside);
    }
    // A copy that replaced another would take its text with it, leaving fewer than three entries
    // in the set.
    std::set<std::string> texts;
    for (const fs::path& p : Starting(dir_, "prefs.json.corrupt-")) texts.insert(ReadAll(p));
    EXPECT_EQ(texts, (std::set<std::string>{"damaged 0", "damaged 1", "damaged 2"}));
}

// Building or copying a document nested this deep overflows the stack; it is refused first.
TEST_F(PrefsTest, DeeplyNestedFileIsKeptAsideUnbuilt) {
    engine::Prefs::Close();
    // The text is well-formed, so its depth is the only ground for refusing it: 80000 arrays
    // inside one object.
    const std::string deep = "{\"x\": " + Deep(80000) + "}";
    WriteAll(dir_ / "prefs.json", deep);
    EXPECT_EQ(engine::Prefs::Open(dir_ / "prefs.json").outcome, Outcome::SetAside);
    EXPECT_FALSE(engine::Prefs::HasKey("x"));
    engine::Prefs::SetInt("BGM", 1);
    EXPECT_TRUE(engine::Prefs::Save());
    const auto kept = Starting(dir_, "prefs.json.corrupt-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadAll(kept[0]).size(), deep.size());

    // The object, its array, the inner object and the inner array make four levels, so a limit of
    // 4 passes and 3 does not.
    EXPECT_TRUE(engine::JsonNestingWithin("{\"a\": [1, {\"b\": []}]}", 4));
    EXPECT_FALSE(engine::JsonNestingWithin("{\"a\": [1, {\"b\": []}]}", 3));
    // The escaped quote does not end the string, so the brackets after it are still text and only
    // the object counts.
    EXPECT_TRUE(engine::JsonNestingWithin(R"({"a": "[[[[\"[[[["})", 1)) << "brackets in strings";
}

// A file that is not ours to read is not damaged: it stays as it is, nothing writes over
// it, and saving says so.
TEST_F(PrefsTest, FilesThatAreNoRegularFileAreLeftAlone) {
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
    };
    // Opening a fifo for reading can block until a writer comes, and /dev/zero never ends, so the
    // kind of file has to be found out before reading. An ASSERT inside these lambdas leaves only
    // the lambda, not the test.
    const Case cases[] = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Prefs::Close();
        // Removes a folder as well as a link left by the previous case; for a link, the link
        // itself goes and not its target.
        fs::remove_all(dir_ / "prefs.json");
        c.make(dir_ / "prefs.json");
        const auto report = engine::Prefs::Open(dir_ / "prefs.json");
        EXPECT_EQ(report.outcome, Outcome::LeftAlone);
        EXPECT_NE(report.message.find("not a regular file"), std::string::npos) << report.message;
        engine::Prefs::SetInt("BGM", 1);
        EXPECT_FALSE(engine::Prefs::Save());
        EXPECT_FALSE(fs::is_regular_file(dir_ / "prefs.json")) << "nothing was written over it";
        EXPECT_TRUE(Starting(dir_, "prefs.json.corrupt-").empty());
    }
}

TEST_F(PrefsTest, UnreadableFileIsLeftAloneNotTakenForDamage) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, where permission-denied cannot be simulated with chmod";
    engine::Prefs::Close();
    WriteAll(dir_ / "prefs.json", R"({"REAL_SAVE": "{}"})");
    fs::permissions(dir_ / "prefs.json", fs::perms::none);
    const auto report = engine::Prefs::Open(dir_ / "prefs.json");
    // Access is given back before the checks so that ReadAll can see the contents. Save must still
    // refuse below: that follows from how Open ended, not from the current permissions.
    fs::permissions(dir_ / "prefs.json", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(report.outcome, Outcome::LeftAlone);
    EXPECT_NE(report.message.find("could not be read"), std::string::npos) << report.message;
    EXPECT_FALSE(engine::Prefs::Save());
    EXPECT_EQ(ReadAll(dir_ / "prefs.json"), R"({"REAL_SAVE": "{}"})");
    EXPECT_TRUE(Starting(dir_, "prefs.json.corrupt-").empty());
}

TEST_F(PrefsTest, OversizedFileIsKeptAsideUnread) {
    engine::Prefs::Close();
    { std::ofstream(dir_ / "prefs.json") << "{"; }
    // One byte over the limit; only the length is changed, no data of that size is written.
    fs::resize_file(dir_ / "prefs.json", engine::Prefs::kMaxFileBytes + 1);  // sparse
    EXPECT_EQ(engine::Prefs::Open(dir_ / "prefs.json").outcome, Outcome::SetAside);
    EXPECT_EQ(Starting(dir_, "prefs.json.corrupt-").size(), 1u);
}

TEST_F(PrefsTest, PlantedTemporaryLinkIsNeverFollowed) {
    WriteAll(dir_ / "elsewhere.txt", "not yours");
    fs::create_symlink(dir_ / "elsewhere.txt", dir_ / "prefs.json.tmp");
    engine::Prefs::SetInt("BGM", 0);
    ASSERT_TRUE(engine::Prefs::Save());
    EXPECT_EQ(ReadAll(dir_ / "elsewhere.txt"), "not yours");
    // symlink_status does not follow links, so this would fail if the planted link itself had been
    // renamed to prefs.json.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "prefs.json")));
    EXPECT_NE(ReadAll(dir_ / "prefs.json").find("\"BGM\": 0"), std::string::npos);
}

TEST_F(PrefsTest, FailedWriteKeepsTheValuesAndTheNextSaveTriesAgain) {
    engine::Prefs::Close();
    WriteAll(dir_ / "blocker", "a file where the folder should be");
    // A regular file stands where the parent folder should be. Open takes this for a store with no
    // file yet and reports ok; only Save runs into the obstacle.
    ASSERT_TRUE(engine::Prefs::Open(dir_ / "blocker" / "prefs.json").ok());
    engine::Prefs::SetInt("BGM", 0);
    EXPECT_FALSE(engine::Prefs::Save());
    EXPECT_EQ(engine::Prefs::GetInt("BGM", 1), 0) << "kept in memory";

    // No value is set between the two saves, so the second one writes only if the failed one left
    // the change marked as unsaved. It also has to create the folder.
    fs::remove(dir_ / "blocker");
    EXPECT_TRUE(engine::Prefs::Save()) << "the change is still waiting to be written";
    EXPECT_NE(ReadAll(dir_ / "blocker" / "prefs.json").find("\"BGM\": 0"), std::string::npos);
}

// A save killed between creating its temporary file and the rename leaves the file behind;
// at the next start those of dead processes go, those of live ones (a save under way) stay.
TEST_F(PrefsTest, TemporariesOfKilledSavesAreRemovedAtOpen) {
    const pid_t child = fork();
    // _exit skips the exit handlers and stream buffers the child inherited from the test process.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, an ended child remains as a zombie and its process id still counts
    // as existing.
    waitpid(child, nullptr, 0);  // a process id nobody uses now
    // The parent of the test process serves as the live one.
    const std::string dead = std::to_string(child), alive = std::to_string(getppid());
    // A removable name ends in a dead process id and two numbers; the stem does not matter, so
    // another store's leftovers in the same folder go too.
    const std::vector<std::string> stale = {"prefs.json.tmp-" + dead + "-1-0",
                                            "achievements.json.tmp-" + dead + "-12-3"};
    // Each of these misses one condition: the process is alive, the last number is absent, "x" is
    // not a number, or there is no process id at all.
    const std::vector<std::string> kept = {"prefs.json.tmp-" + alive + "-1-0",
                                           "prefs.json.tmp-" + dead + "-1",
                                           "prefs.json.tmp-" + dead + "-x-0", "prefs.json.tmp"};
    for (const auto& name : stale) WriteAll(dir_ / name, "half a save");
    for (const auto& name : kept) WriteAll(dir_ / name, "not ours to remove");

    engine::Prefs::Close();
    EXPECT_TRUE(engine::Prefs::Open(dir_ / "prefs.json").ok());
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
}

// Bytes that are no UTF-8 (a Latin-1 name) must not abort the save: they are written as the
// replacement character, and everything else in the store is saved as it was.
TEST_F(PrefsTest, TextThatIsNotUtf8IsSavedWithReplacements) {
    // The literal is split because a hex escape takes in every hex digit that follows, and "e" is
    // one.
    engine::Prefs::SetString("Name",
                             "Ren\xE9"
                             "e");
    engine::Prefs::SetInt("BGM", 1);
    // The single byte E9 becomes the three bytes EF BF BD, U+FFFD in UTF-8. GetJson already shows
    // it before any save, while the neighbouring letters stay.
    EXPECT_EQ(engine::Prefs::GetJson("Name"),
              "\"Ren\xEF\xBF\xBD"
              "e\"");
    ASSERT_TRUE(engine::Prefs::Save());
    engine::Prefs::Close();
    ASSERT_TRUE(engine::Prefs::Open(dir_ / "prefs.json").ok());
    // The replacement is permanent: after reloading, the original byte is gone.
    EXPECT_EQ(engine::Prefs::GetString("Name"),
              "Ren\xEF\xBF\xBD"
              "e");
    EXPECT_EQ(engine::Prefs::GetInt("BGM"), 1);
}

TEST_F(PrefsTest, DeleteAllEmptiesTheStore) {
    engine::Prefs::SetInt("A", 1);
    engine::Prefs::SetInt("B", 2);
    engine::Prefs::DeleteAll();
    EXPECT_FALSE(engine::Prefs::HasKey("A"));
    engine::Prefs::Save();
    // An emptied store is still written out, as an empty object and a newline.
    EXPECT_EQ(ReadAll(dir_ / "prefs.json"), "{}\n");
}

}  // namespace
