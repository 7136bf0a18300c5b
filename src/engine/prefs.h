#pragma once
// The preference store: strings, integers and floats by key, kept in one JSON file
// (prefs.json in the data folder). Writes are atomic (temporary file, flush, rename).
// A file that cannot be read as a JSON object is moved aside and reported; the store
// then starts empty, so the player's data is never silently destroyed.
#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

class Prefs {
public:
    // Opens the store file (does not create it until the first Save). Returns a message
    // when an unreadable file was set aside, empty otherwise.
    static std::string Open(const std::filesystem::path& file);
    static const std::filesystem::path& File();

    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key, const std::string& fallback = "");
    static void SetInt(const std::string& key, int64_t value);
    static int64_t GetInt(const std::string& key, int64_t fallback = 0);
    static void SetFloat(const std::string& key, double value);
    static double GetFloat(const std::string& key, double fallback = 0.0);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes the file when something changed. Returns false (and logs) when writing failed.
    static bool Save();
    // Forgets everything in memory and detaches from the file (tests).
    static void Close();
};

}  // namespace engine
