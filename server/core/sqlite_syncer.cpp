#include "server/core/sqlite_syncer.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <memory>

#include "server/core/store.h"

namespace dorvik::server::sqlite {

Syncer::Syncer(std::function<bool()> flush, std::function<void()> failed, SyncGather gather)
    : flush_(std::move(flush)), failed_(std::move(failed)), gather_(gather) {
    thread_ = std::thread([this] { Loop(); });
}

Syncer::~Syncer() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

std::uint64_t Syncer::Committed() {
    std::uint64_t mark;
    bool wake;
    {
        std::lock_guard lock(mu_);
        mark = ++committed_;
        // Only a sync thread that waits for this is woken (one in a flush finds it after).
        wake = idle_ || (gathering_ && committed_ - synced_ >= gather_.commits);
    }
    if (wake) cv_.notify_one();
    return mark;
}

std::uint64_t Syncer::Last() {
    std::lock_guard lock(mu_);
    return committed_;
}

void Syncer::WhenDurable(std::uint64_t mark, std::function<void(bool)> done) {
    bool ok;
    {
        std::lock_guard lock(mu_);
        // After a failed flush nothing newer than the last good one is durable, also a mark the
        // failed flush covered before anyone asked about it.
        ok = mark <= durable_;
        if (!ok && !broken_) {
            waiting_.emplace_back(mark, std::move(done));
            return;
        }
    }
    done(ok);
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
        idle_ = true;
        cv_.wait(lock, [&] { return stop_ || committed_ > synced_; });
        idle_ = false;
        if (committed_ == synced_) break;  // stopping, and every commit is flushed
        if (gather_.window.count() > 0 && !stop_) {
            gathering_ = true;
            cv_.wait_for(lock, gather_.window,
                         [&] { return stop_ || committed_ - synced_ >= gather_.commits; });
            gathering_ = false;
        }
        std::uint64_t target = committed_;
        lock.unlock();
        // Once a flush has failed, a later one that succeeds proves nothing.
        bool ok = !broken_ && flush_();
        lock.lock();
        synced_ = target;
        const bool first_failure = !ok && !broken_;
        if (ok) durable_ = target;
        broken_ = broken_ || !ok;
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
        if (first_failure) failed_();
        for (auto& done : ready) done(ok);
        lock.lock();
    }
}

std::function<bool()> Syncer::WalFlush(sqlite3* db) {
    // The WAL exists once the first write has committed, so it is opened at the first flush;
    // the descriptor is the sync thread's own and closes with the flush.
    struct Wal {
        sqlite3* db;
        int fd = -1;
        ~Wal() {
            if (fd >= 0) ::close(fd);
        }
    };
    auto wal = std::make_shared<Wal>();
    wal->db = db;
    return [wal] {
        if (wal->fd < 0) {
            const char* name = sqlite3_filename_wal(sqlite3_db_filename(wal->db, "main"));
            if (!name) return false;
            wal->fd = ::open(name, O_RDONLY | O_CLOEXEC);
            if (wal->fd < 0) return false;
            // Its folder entry is made durable once, the file's contents by every flush.
            std::string folder = std::filesystem::path(name).parent_path().string();
            int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
        return ::fdatasync(wal->fd) == 0;
    };
}

}  // namespace dorvik::server::sqlite
