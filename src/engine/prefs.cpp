/*
 * Keeps keyed values in memory as one JSON object and carries them to and from a file. Open resets
 * the shared Store, reads the file and either adopts the parsed object or takes one of two failure
 * paths: moving the file aside, or refusing to save for the session. Setters change the object and
 * mark it dirty, getters check the stored type and fall back when it does not fit, and Save writes
 * only a dirty store.
 */
#include "engine/prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/durable_file.h"
#include "engine/log.h"

namespace engine {
namespace {

using Json = nlohmann::ordered_json;

struct Store {
    Json values = Json::object();
    std::filesystem::path file;
    bool dirty = false;
    // The file at `file` is not ours to replace (unopenable, no regular file, not kept aside).
    bool refused = false;
    bool refusal_logged = false;
};
Store& S() {
    static Store s;
    return s;
}

// Clearing the path detaches the store, so File() is empty from here on. The refused flag is what
// makes Save report failure instead of treating the empty path as nothing to do.
Prefs::OpenReport LeaveAlone(Store& s, std::string msg) {
    s.file.clear();
    s.refused = true;
    LogError("{}", msg);
    return {Prefs::OpenOutcome::LeftAlone, std::move(msg)};
}

Prefs::OpenReport SetAside(Store& s, const std::filesystem::path& file, const std::string& why) {
    std::string error;
    const std::filesystem::path aside = MoveAside(file, error);
    // When the move fails the bad file is still at its path, so saving has to be refused or the
    // next Save would replace it. After a successful move s.file stays set, and the next Save of a
    // changed store creates a new file there.
    if (aside.empty())
        return LeaveAlone(s, fmt::format("Preferences file {} {} and could not be moved aside "
                                         "({}); playing with empty preferences and leaving it "
                                         "untouched",
                                         file.string(), why, error));
    std::string msg = fmt::format(
        "Preferences file {} {}; kept it as {} and started with empty "
        "preferences",
        file.string(), why, aside.string());
    LogError("{}", msg);
    return {Prefs::OpenOutcome::SetAside, std::move(msg)};
}

// Whole numbers that fit an int64; doubles are compared against 2^63, which is exact.
bool AsInt64(const Json& v, int64_t& out, bool allow_fraction) {
    // Tested first because the JSON library also counts unsigned numbers as integers. Without this
    // branch a stored 9223372036854775808 would reach the signed one and come out negative.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return false;
        out = static_cast<int64_t>(u);
        return true;
    }
    if (v.is_number_integer()) {
        out = v.get<int64_t>();
        return true;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        constexpr double kTwo63 = 9223372036854775808.0;
        // The lower bound is inclusive and the upper one is not, because -2^63 fits an int64 and
        // 2^63 does not, and casting a double outside the range is undefined. With fractions
        // allowed, 2.9 gives 2 and -2.9 gives -2.
        if (!std::isfinite(d) || d < -kTwo63 || d >= kTwo63) return false;
        if (!allow_fraction && std::trunc(d) != d) return false;
        out = static_cast<int64_t>(d);
        return true;
    }
    return false;
}

}  // namespace

// Counts open brackets in one pass without recursion, skipping those inside strings. For "[[1]]"
// the depth peaks at 2, so a limit of 2 passes and a limit of 1 fails. Whether the brackets match
// is left to the parser.
bool JsonNestingWithin(std::string_view json, int max_depth) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (in_string) {
            if (c == '\\')
                ++i;  // whatever is escaped cannot end the string
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

Prefs::OpenReport Prefs::Open(const std::filesystem::path& file) {
    Store& s = S();
    // Drops everything held for an earlier file, unsaved changes included, and lifts an earlier
    // refusal.
    s = Store{};
    s.file = file;
    // Saves killed half-way leave their temporary files; nothing else ever removes them.
    RemoveStaleTemporaries(file.has_parent_path() ? file.parent_path()
                                                  : std::filesystem::path("."));

    std::string text, error;
    switch (ReadFileCapped(file, Prefs::kMaxFileBytes, text, error)) {
        case ReadResult::Missing:
            // The path stays set, so the first Save after a change creates the file.
            return {};
        case ReadResult::Unopenable:
            return LeaveAlone(s, fmt::format("Preferences file {} could not be read ({}); left it "
                                             "as it is and playing without saving over it",
                                             file.string(), error));
        case ReadResult::NotRegular:
            return LeaveAlone(s, fmt::format("Preferences file {} is not a regular file; left it "
                                             "as it is and playing without saving over it",
                                             file.string()));
        case ReadResult::TooLarge:
            return SetAside(s, file,
                            fmt::format("is larger than {} MiB, far beyond any preferences",
                                        kMaxFileBytes >> 20));
        case ReadResult::Text:
            break;
    }
    if (!JsonNestingWithin(text, kMaxDepth))
        return SetAside(
            s, file, fmt::format("is not a JSON object (nested deeper than {} levels)", kMaxDepth));
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error yields a discarded value instead of a throw. Valid JSON
    // of another kind, such as [1, 2], is turned away too, since the values are looked up by key.
    if (!parsed.is_discarded() && parsed.is_object()) {
        s.values = std::move(parsed);
        return {};
    }
    return SetAside(s, file, "is not a JSON object");
}

const std::filesystem::path& Prefs::File() {
    return S().file;
}

void Prefs::SetString(const std::string& key, const std::string& value) {
    // A key has one value whatever its type, so this also replaces a number stored under it.
    S().values[key] = value;
    S().dirty = true;
}
std::string Prefs::GetString(const std::string& key, const std::string& fallback) {
    auto& v = S().values;
    // Looked up with find, since operator[] would insert a null for a missing key.
    auto it = v.find(key);
    if (it == v.end()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    return fallback;
}
void Prefs::SetInt(const std::string& key, int64_t value) {
    S().values[key] = value;
    S().dirty = true;
}
int64_t Prefs::GetInt(const std::string& key, int64_t fallback) {
    auto& v = S().values;
    auto it = v.find(key);
    int64_t out = 0;
    if (it == v.end() || !AsInt64(*it, out, /*allow_fraction=*/true)) return fallback;
    return out;
}
bool Prefs::HasInt(const std::string& key) {
    auto& v = S().values;
    auto it = v.find(key);
    int64_t out = 0;
    return it != v.end() && AsInt64(*it, out, /*allow_fraction=*/false);
}
void Prefs::SetFloat(const std::string& key, double value) {
    S().values[key] = value;
    S().dirty = true;
}
double Prefs::GetFloat(const std::string& key, double fallback) {
    auto& v = S().values;
    auto it = v.find(key);
    // Accepts whole numbers too: a value stored with SetInt reads back as a double, rounded if it
    // is beyond what a double holds exactly.
    if (it == v.end() || !it->is_number()) return fallback;
    return it->get<double>();
}
bool Prefs::HasKey(const std::string& key) {
    return S().values.contains(key);
}
bool Prefs::HasString(const std::string& key) {
    auto& v = S().values;
    auto it = v.find(key);
    return it != v.end() && it->is_string();
}
std::string Prefs::GetJson(const std::string& key) {
    auto& v = S().values;
    auto it = v.find(key);
    // Compact text on one line; a stored string keeps its quotes and escapes. Invalid UTF-8 is
    // replaced, as the default handler would throw.
    return it == v.end() ? std::string() : it->dump(-1, ' ', false, Json::error_handler_t::replace);
}
void Prefs::DeleteKey(const std::string& key) {
    // Deleting a missing key changes nothing, so it causes no write.
    if (S().values.erase(key) > 0) S().dirty = true;
}
void Prefs::DeleteAll() {
    S().values = Json::object();
    S().dirty = true;
}

bool Prefs::Save() {
    Store& s = S();
    // Has to come before the empty path check below, because LeaveAlone also clears the path and
    // that check would report success.
    if (s.refused) {
        if (!s.refusal_logged)
            LogError("Preferences are not saved this session: the file was left as it was found");
        s.refusal_logged = true;
        return false;
    }
    if (s.file.empty() || !s.dirty) return true;
    // A value that is no UTF-8 (a name typed in another encoding) is written with replacement
    // characters rather than failing the whole store.
    const std::string text = s.values.dump(2, ' ', false, Json::error_handler_t::replace) + '\n';
    std::string error;
    if (!WriteFileDurably(s.file, text, error)) {
        LogError("Could not save preferences: {}", error);
        return false;
    }
    // Cleared only after the write succeeded, otherwise the next Save would skip the values that
    // failed to reach the disk.
    s.dirty = false;
    return true;
}

void Prefs::Close() {
    // Unsaved changes are lost here, so call Save first to keep them.
    S() = Store{};
}

}  // namespace engine
