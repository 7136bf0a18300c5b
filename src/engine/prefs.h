#pragma once
// The preference store: strings, integers and floats by key, kept in one JSON file
// (prefs.json in the data folder).
//
// What it guarantees:
// - A save replaces the file whole or not at all: the text goes to a fresh temporary file
//   (created exclusively, never through a planted link), is flushed to disk, renamed over the
//   old file, and the folder is flushed, so a power cut leaves the old file or the new one.
// - A file whose contents cannot be read as a JSON object (damaged, too deeply nested, absurdly
//   large) is moved aside under a name no other kept copy has, reported, and the store starts
//   empty: nothing is silently destroyed.
// - A file that cannot be opened (no permission) or is no regular file (a FIFO, a device) is
//   not damaged: it is left where it is, reported, and the store never writes over it.
// - A failed write is reported as a failure; the values stay in memory and the next save
//   tries again.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// True when `json` nests arrays and objects no deeper than `max_depth`. Checked before a
// document is built, since building or copying a very deep one overflows the stack.
bool JsonNestingWithin(std::string_view json, int max_depth);

class Prefs {
public:
    // Nesting deeper than this is no file we or a person wrote.
    static constexpr int kMaxDepth = 64;
    // Far above any real store (kept copies of damaged records included).
    static constexpr uint64_t kMaxFileBytes = 64ull << 20;

    enum class OpenOutcome {
        Read,      // the file was read, or there was none yet
        SetAside,  // its contents were unreadable: kept under another name, the store is empty
        LeftAlone  // it could not be opened or is no regular file: untouched, never written
    };
    struct OpenReport {
        OpenOutcome outcome = OpenOutcome::Read;
        std::string message;  // for the log and the player; empty when all is well
        bool ok() const { return outcome == OpenOutcome::Read; }
    };

    // Opens the store file (does not create it until the first Save).
    static OpenReport Open(const std::filesystem::path& file);
    static const std::filesystem::path& File();

    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key, const std::string& fallback = "");
    static void SetInt(const std::string& key, int64_t value);
    // The stored integer; a float is cut toward zero. Anything else, or a number outside the
    // 64-bit range, gives the fallback.
    static int64_t GetInt(const std::string& key, int64_t fallback = 0);
    // True when the key holds a whole number within the 64-bit range (1 or 1.0, not 0.5).
    static bool HasInt(const std::string& key);
    static void SetFloat(const std::string& key, double value);
    static double GetFloat(const std::string& key, double fallback = 0.0);
    static bool HasKey(const std::string& key);
    static bool HasString(const std::string& key);
    // The stored value as JSON text ("" when the key is missing), for values of the wrong type.
    static std::string GetJson(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes the file when something changed. Returns false (and logs) when writing failed or
    // the file was left alone at Open; the values stay in memory for the next try.
    static bool Save();
    // Forgets everything in memory and detaches from the file (tests).
    static void Close();
};

}  // namespace engine
