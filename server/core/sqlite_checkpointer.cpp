#include "server/core/sqlite_checkpointer.h"

#include <algorithm>
#include <chrono>

namespace dorvik::server::sqlite {

Checkpointer::Checkpointer(SqliteTuning tuning, std::function<std::unique_ptr<Conn>()> connect,
                           std::function<std::unique_lock<std::mutex>()> lock_writer)
    : tuning_(tuning), connect_(std::move(connect)), lock_writer_(std::move(lock_writer)) {
    thread_ = std::thread([this] { Loop(); });
}

Checkpointer::~Checkpointer() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

int Checkpointer::OnCommit(void* self, sqlite3*, const char*, int frames) {
    auto* c = static_cast<Checkpointer*>(self);
    // Frames in the WAL minus those already copied back are what a round would copy; the WAL's
    // length alone decides when it is restarted.
    const SqliteTuning& t = c->tuning_;
    if (frames - c->copied_.load(std::memory_order_relaxed) >= t.checkpoint_frames ||
        frames >= t.restart_frames) {
        {
            std::lock_guard lock(c->mu_);
            c->wanted_ = std::max(c->wanted_, frames);
        }
        c->cv_.notify_one();
    }
    return SQLITE_OK;
}

// Copies the WAL back into the database whenever it has grown by checkpoint_frames, beside the
// writers and readers (passive), so reads rarely look far into it. Under steady load new commits
// always outrun that copy, so the WAL would never start over and would grow without bound (a
// gigabyte a few seconds into a load test). So once it passes restart_frames the last frames are
// copied with this process's writes held back (the two syncs that takes stall writes for a few
// milliseconds, so it is rare) and the WAL is restarted as soon as the readers (short ones) have
// moved off it; from then on it is rewritten in place, without growing the file. Failures (a
// full disk) are left for the next round: the WAL still holds every committed write.
void Checkpointer::Loop() {
    std::unique_ptr<Conn> conn;
    std::unique_lock lock(mu_);
    while (!stop_) {
        cv_.wait(lock, [&] { return stop_ || wanted_ > 0; });
        if (stop_) break;
        int frames = wanted_;
        bool progressed = false;
        lock.unlock();
        try {
            if (!conn) {
                conn = connect_();
                sqlite3_busy_handler(conn->db, &Checkpointer::ShortWait, nullptr);
            }
            int log = 0, copied = 0;
            int before = copied_.load(std::memory_order_relaxed);
            sqlite3_wal_checkpoint_v2(conn->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
            progressed = copied > before;
            if (frames >= tuning_.restart_frames) {
                // Once more first: frames committed during the first copy's syncs.
                sqlite3_wal_checkpoint_v2(conn->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log,
                                          &copied);
                auto writes = lock_writer_();
                if (sqlite3_wal_checkpoint_v2(conn->db, nullptr, SQLITE_CHECKPOINT_RESTART, &log,
                                              &copied) == SQLITE_OK) {
                    copied = 0;  // the next commit writes from the WAL's start
                    progressed = true;
                }
            }
            copied_.store(copied, std::memory_order_relaxed);
        } catch (const StoreError&) {
            conn.reset();
        }
        lock.lock();
        // Commits during this round asked for the round that just ran.
        wanted_ = 0;
        // A round that could not move (a long reader, another process writing) pauses, so that
        // commits asking again at once do not turn this into a busy loop.
        if (!progressed) {
            cv_.wait_for(lock, std::chrono::milliseconds(20), [&] { return stop_; });
        }
    }
}

// The wait for readers to leave the WAL: they take well under a millisecond, so it looks often
// and gives up after a few milliseconds (writes are held meanwhile); the next round tries again.
int Checkpointer::ShortWait(void*, int count) {
    if (count >= 100) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    return 1;
}

}  // namespace dorvik::server::sqlite
