#pragma once
// The SQLite store's durability: commits are numbered as they are made (without a sync of
// their own), and one thread flushes the WAL for every commit made since its previous flush,
// then tells the writes it covered. One flush serves all the writes that arrived while the last
// one ran, and no writer sleeps in a sync. A failed flush fails the writes it covered; the
// store then refuses every later write (after a failed fsync the kernel may
// have dropped the pages, so a later flush that succeeds proves nothing).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct sqlite3;

namespace dorvik::server::sqlite {

class Syncer {
public:
    // `db` is the writer's connection (only its WAL's file name is read); `failed` runs on the
    // sync thread when a flush fails, before the writes it covered are told.
    Syncer(sqlite3* db, std::function<void()> failed);
    // Flushes every commit still waiting, then stops.
    ~Syncer();
    Syncer(const Syncer&) = delete;
    Syncer& operator=(const Syncer&) = delete;

    // After each commit: its mark, to wait for.
    std::uint64_t Committed();
    // The newest commit's mark.
    std::uint64_t Last();
    // done(ok) once the commit of `mark` is flushed (at once when it already is).
    void WhenDurable(std::uint64_t mark, std::function<void(bool ok)> done);
    // Blocks until then; throws StoreError when the flush failed.
    void WaitDurable(std::uint64_t mark);

private:
    void Loop();
    bool FlushWal();

    sqlite3* db_;
    std::function<void()> failed_;
    // Commits are numbered; synced_ is the last one known durable (or given up).
    std::mutex mu_;
    std::condition_variable cv_;
    std::uint64_t committed_ = 0;
    std::uint64_t synced_ = 0;
    bool stop_ = false;
    std::vector<std::pair<std::uint64_t, std::function<void(bool)>>> waiting_;
    int wal_fd_ = -1;  // this thread's own descriptor of the WAL
    std::thread thread_;
};

}  // namespace dorvik::server::sqlite
