#pragma once
// The SQLite store's checkpoints, on a thread of their own: the writer's commit hook reports the
// WAL's size, and this copies the WAL back into the database beside the writers and readers,
// restarting it when it has grown large (see CheckpointLoop in the .cpp for why).
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "server/core/sqlite_sql.h"
#include "server/core/sqlite_store.h"

namespace dorvik::server::sqlite {

class Checkpointer {
public:
    Checkpointer(SqliteTuning tuning, std::function<std::unique_ptr<Conn>()> connect,
                 std::function<std::unique_lock<std::mutex>()> lock_writer);
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // The writer's sqlite3_wal_hook (with this as its argument): it replaces SQLite's own
    // checkpoint-on-commit, so a commit never waits for the WAL to be copied.
    static int OnCommit(void* self, sqlite3*, const char*, int frames);

private:
    void Loop();
    static int ShortWait(void*, int count);

    SqliteTuning tuning_;
    std::function<std::unique_ptr<Conn>()> connect_;
    std::function<std::unique_lock<std::mutex>()> lock_writer_;
    std::mutex mu_;
    std::condition_variable cv_;
    int wanted_ = 0;  // frames in the WAL when a commit asked for a round
    std::atomic<int> copied_{0};
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace dorvik::server::sqlite
