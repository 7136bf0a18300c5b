#pragma once
// The SQLite store's durability: commits are numbered as they are made (without a sync of
// their own), and one thread flushes the WAL for every commit made since its previous flush,
// then tells the writes it covered. One flush serves all the writes that arrived while the last
// one ran, and no writer sleeps in a sync. A failed flush fails the writes it covered; the
// store then refuses every later write (after a failed fsync the kernel may
// have dropped the pages, so a later flush that succeeds proves nothing).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct sqlite3;

namespace dorvik::server::sqlite {

// How long a flush waits for more commits to share it, once one is waiting: until `commits`
// are waiting or `window` has passed. A flush costs the same for one commit as for many, and
// the wait is a fraction of the flush's own time (see docs/server.md for the measurements).
struct SyncGather {
    std::chrono::microseconds window{200};
    std::uint64_t commits = 16;
};

class Syncer {
public:
    // `flush` makes every commit made before it was called durable, true when it did;
    // `failed` runs on the sync thread when a flush first fails, before the writes it covered
    // are told; from then on every newer commit is told it failed.
    Syncer(std::function<bool()> flush, std::function<void()> failed, SyncGather gather = {});
    // Flushes every commit still waiting, then stops.
    ~Syncer();
    Syncer(const Syncer&) = delete;
    Syncer& operator=(const Syncer&) = delete;

    // The store's flush: fdatasync of the WAL of `db` (the writer's connection; only its WAL's
    // file name is read), with the WAL's folder entry made durable at the first flush.
    static std::function<bool()> WalFlush(sqlite3* db);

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

    std::function<bool()> flush_;
    std::function<void()> failed_;
    SyncGather gather_;
    // Commits are numbered; synced_ is the last one a flush covered, durable_ the last one
    // known durable (the same until a flush fails: broken_, for good).
    std::mutex mu_;
    std::condition_variable cv_;
    std::uint64_t committed_ = 0;
    std::uint64_t synced_ = 0;
    std::uint64_t durable_ = 0;
    bool broken_ = false;
    bool stop_ = false;
    bool idle_ = false;       // the sync thread waits for a commit to flush
    bool gathering_ = false;  // it waits for more commits to share the flush
    std::vector<std::pair<std::uint64_t, std::function<void(bool)>>> waiting_;
    std::thread thread_;
};

}  // namespace dorvik::server::sqlite
