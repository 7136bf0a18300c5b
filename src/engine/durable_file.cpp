#include "engine/durable_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/log.h"

namespace engine {
namespace {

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

constexpr std::string_view kTempMark = ".tmp-";

// Unique per process and call, so two writers never share a temporary file:
// "<file>.tmp-<pid>-<call>-<attempt>".
std::filesystem::path TempName(const std::filesystem::path& file, unsigned attempt) {
    static unsigned counter = 0;
    return file.string() + std::string(kTempMark) + std::to_string(::getpid()) + "-" +
           std::to_string(++counter) + "-" + std::to_string(attempt);
}

// The writer's process id when `name` is one of TempName's names, else 0.
pid_t WriterOf(const std::string& name) {
    const size_t mark = name.rfind(kTempMark);
    if (mark == std::string::npos || mark == 0) return 0;
    const std::string_view rest = std::string_view(name).substr(mark + kTempMark.size());
    // pid-call-attempt, three runs of digits.
    int parts = 0;
    bool digit_seen = false;
    for (char c : rest) {
        if (c >= '0' && c <= '9') {
            digit_seen = true;
        } else if (c == '-' && digit_seen && parts < 2) {
            ++parts;
            digit_seen = false;
        } else {
            return 0;
        }
    }
    if (parts != 2 || !digit_seen) return 0;
    const std::string_view pid_text = rest.substr(0, rest.find('-'));
    if (pid_text.size() > 9) return 0;
    return static_cast<pid_t>(std::stol(std::string(pid_text)));
}

bool WriteAll(int fd, std::string_view text) {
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

int RemoveStaleTemporaries(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    int removed = 0;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const pid_t writer = WriterOf(name);
        if (writer <= 0) continue;
        // Alive (or someone else's process we may not signal): its save may be under way.
        if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
        if (::unlink(it->path().c_str()) == 0) {
            ++removed;
            LogInfo("Removed {}, left by a save that never finished", it->path().string());
        }
    }
    return removed;
}

ReadResult ReadFileCapped(const std::filesystem::path& file, uint64_t max_bytes, std::string& text,
                          std::string& error) {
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
    if (static_cast<uint64_t>(st.st_size) > max_bytes) return ReadResult::TooLarge;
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
        if (text.size() > max_bytes) return ReadResult::TooLarge;  // grew meanwhile
    }
    return ReadResult::Text;
}

bool WriteFileDurably(const std::filesystem::path& file, std::string_view text,
                      std::string& error) {
    const std::filesystem::path dir = FolderOf(file);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);

    // Exclusive and without following links: a planted temporary name cannot redirect the
    // write to a file elsewhere.
    std::filesystem::path tmp;
    int raw = -1;
    for (unsigned attempt = 0; attempt < 16 && raw < 0; ++attempt) {
        tmp = TempName(file, attempt);
        raw = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST) break;
    }
    if (raw < 0) {
        error = fmt::format("could not create {}: {}", tmp.string(), ErrnoText(errno));
        return false;
    }
    Fd fd(raw);
    const bool written = WriteAll(fd.get(), text) && ::fsync(fd.get()) == 0;
    const int write_errno = errno;
    if (!fd.Close() || !written) {
        error = fmt::format("could not write {}: {}", tmp.string(),
                            ErrnoText(written ? errno : write_errno));
        ::unlink(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), file.c_str()) != 0) {
        error = fmt::format("could not replace {}: {}", file.string(), ErrnoText(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    SyncFolder(dir);
    return true;
}

}  // namespace engine
