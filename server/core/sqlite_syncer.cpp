#include "server/core/sqlite_syncer.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "server/core/store.h"

namespace dorvik::server::sqlite {

Syncer::Syncer(sqlite3* db, std::function<void()> failed) : db_(db), failed_(std::move(failed)) {
    thread_ = std::thread([this] { Loop(); });
}

Syncer::~Syncer() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    if (wal_fd_ >= 0) ::close(wal_fd_);
}

std::uint64_t Syncer::Committed() {
    std::uint64_t mark;
    {
        std::lock_guard lock(mu_);
        mark = ++committed_;
    }
    cv_.notify_one();
    return mark;
}

std::uint64_t Syncer::Last() {
    std::lock_guard lock(mu_);
    return committed_;
}

void Syncer::WhenDurable(std::uint64_t mark, std::function<void(bool)> done) {
    {
        std::lock_guard lock(mu_);
        if (mark > synced_) {
            waiting_.emplace_back(mark, std::move(done));
            return;
        }
    }
    done(true);
}

void Syncer::WaitDurable(std::uint64_t mark) {
    std::promise<bool> durable;
    auto outcome = durable.get_future();
    WhenDurable(mark, [&](bool ok) { durable.set_value(ok); });
    if (!outcome.get()) throw StoreError("store: the disk sync failed");
}

void Syncer::Loop() {
    std::unique_lock lock(mu_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || committed_ > synced_; });
        if (committed_ == synced_) break;  // stopping, and every commit is flushed
        std::uint64_t target = committed_;
        lock.unlock();
        bool ok = FlushWal();
        lock.lock();
        synced_ = target;
        std::vector<std::function<void(bool)>> ready;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (it->first <= target) {
                ready.push_back(std::move(it->second));
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
        lock.unlock();
        if (!ok) failed_();
        for (auto& done : ready) done(ok);
        lock.lock();
    }
}

bool Syncer::FlushWal() {
    if (wal_fd_ < 0) {
        // The WAL exists once the first write has committed; its folder entry is made durable
        // once, the file's contents by every flush.
        const char* wal = sqlite3_filename_wal(sqlite3_db_filename(db_, "main"));
        if (!wal) return false;
        wal_fd_ = ::open(wal, O_RDONLY | O_CLOEXEC);
        if (wal_fd_ < 0) return false;
        std::string folder = std::filesystem::path(wal).parent_path().string();
        int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return ::fdatasync(wal_fd_) == 0;
}

}  // namespace dorvik::server::sqlite
