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

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// Closes on every path out of a function.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the result (a delayed write error shows up here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    std::filesystem::path dir = file.parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

// A rename is only durable once the folder's entry is on disk too.
void SyncFolder(const std::filesystem::path& dir) {
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return;
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        LogWarning("Could not flush folder {} to disk: {}", dir.string(), ErrnoText(errno));
}

// Renames without replacing anything already at `to`. False with errno set on failure.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot promise it; check first (only this process writes here).
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Moves an unreadable file to "<file>.corrupt-<seconds>", or "-2", "-3", ... when that name
// is taken, so no kept copy ever replaces another. Returns the new name, empty on failure.
std::filesystem::path MoveAside(const std::filesystem::path& file, std::string& error) {
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const std::string base = file.string() + ".corrupt-" + std::to_string(stamp);
    for (int n = 1; n <= 1000; ++n) {
        std::filesystem::path aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (RenameNoReplace(file, aside)) {
            SyncFolder(FolderOf(file));
            return aside;
        }
        if (errno != EEXIST) {
            error = ErrnoText(errno);
            return {};
        }
    }
    error = "every name for a kept copy is taken";
    return {};
}

enum class ReadResult { Text, Missing, Unopenable, NotRegular, TooLarge };

ReadResult ReadCapped(const std::filesystem::path& file, std::string& text, std::string& error) {
    // Non-blocking, so a FIFO planted here cannot hang the start; checked for a regular file
    // after opening, so a link to a device is refused as well.
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        // No file, or no folder to hold one (the first save reports that): nothing to keep.
        if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
        error = ErrnoText(errno);
        return ReadResult::Unopenable;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = ErrnoText(errno);
        return ReadResult::Unopenable;
    }
    if (!S_ISREG(st.st_mode)) return ReadResult::NotRegular;
    if (static_cast<uint64_t>(st.st_size) > Prefs::kMaxFileBytes) return ReadResult::TooLarge;
    text.clear();
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = ErrnoText(errno);
            return ReadResult::Unopenable;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > Prefs::kMaxFileBytes) return ReadResult::TooLarge;  // grew meanwhile
    }
    return ReadResult::Text;
}

Prefs::OpenReport LeaveAlone(Store& s, std::string msg) {
    s.file.clear();
    s.refused = true;
    LogError("{}", msg);
    return {Prefs::OpenOutcome::LeftAlone, std::move(msg)};
}

Prefs::OpenReport SetAside(Store& s, const std::filesystem::path& file, const std::string& why) {
    std::string error;
    const std::filesystem::path aside = MoveAside(file, error);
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
        if (!std::isfinite(d) || d < -kTwo63 || d >= kTwo63) return false;
        if (!allow_fraction && std::trunc(d) != d) return false;
        out = static_cast<int64_t>(d);
        return true;
    }
    return false;
}

// Unique per process and call, so two writers never share a temporary file.
std::filesystem::path TempName(const std::filesystem::path& file, unsigned attempt) {
    static unsigned counter = 0;
    return file.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) +
           "-" + std::to_string(attempt);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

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
    s = Store{};
    s.file = file;

    std::string text, error;
    switch (ReadCapped(file, text, error)) {
        case ReadResult::Missing:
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
    S().values[key] = value;
    S().dirty = true;
}
std::string Prefs::GetString(const std::string& key, const std::string& fallback) {
    auto& v = S().values;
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
    return it == v.end() ? std::string() : it->dump();
}
void Prefs::DeleteKey(const std::string& key) {
    if (S().values.erase(key) > 0) S().dirty = true;
}
void Prefs::DeleteAll() {
    S().values = Json::object();
    S().dirty = true;
}

bool Prefs::Save() {
    Store& s = S();
    if (s.refused) {
        if (!s.refusal_logged)
            LogError("Preferences are not saved this session: the file was left as it was found");
        s.refusal_logged = true;
        return false;
    }
    if (s.file.empty() || !s.dirty) return true;
    const std::filesystem::path dir = FolderOf(s.file);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);

    // Exclusive and without following links: a planted temporary name cannot redirect the
    // write to a file elsewhere.
    std::filesystem::path tmp;
    int raw = -1;
    for (unsigned attempt = 0; attempt < 16 && raw < 0; ++attempt) {
        tmp = TempName(s.file, attempt);
        raw = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST) break;
    }
    if (raw < 0) {
        LogError("Could not write preferences to {}: {}", tmp.string(), ErrnoText(errno));
        return false;
    }
    Fd fd(raw);
    const std::string text = s.values.dump(2) + '\n';
    const bool written = WriteAll(fd.get(), text) && ::fsync(fd.get()) == 0;
    const int write_errno = errno;
    if (!fd.Close() || !written) {
        LogError("Could not write preferences to {}: {}", tmp.string(),
                 ErrnoText(written ? errno : write_errno));
        ::unlink(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), s.file.c_str()) != 0) {
        LogError("Could not replace {}: {}", s.file.string(), ErrnoText(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    SyncFolder(dir);
    s.dirty = false;
    return true;
}

void Prefs::Close() {
    S() = Store{};
}

}  // namespace engine
