#pragma once
// The SQLite store's connections: the one writer, used under a lock (SQLite allows one writer at
// a time anyway, and waiting on a mutex beats spinning on SQLITE_BUSY), and readers, which take
// the writer's connection when no write waits for it, else one from a pool. Any commit by
// another connection empties a connection's page cache at its next read (WAL's rule), so under
// steady writes the pool's caches stay cold while the writer's survives its own commits.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "server/core/sqlite_sql.h"

namespace dorvik::server::sqlite {

class Pool {
public:
    using Connector = std::function<std::unique_ptr<Conn>()>;
    Pool(std::unique_ptr<Conn> writer, Connector connect)
        : writer_(std::move(writer)), connect_(std::move(connect)) {}

    // A reading connection on loan, returned when the loan ends.
    class Loan {
    public:
        Loan(Pool& p, std::unique_ptr<Conn> c) : p_(&p), c_(std::move(c)), conn_(c_.get()) {}
        Loan(Pool& p, std::unique_lock<std::mutex> writer)
            : p_(&p), writer_(std::move(writer)), conn_(p.writer_.get()) {}
        Loan(Loan&&) = default;
        ~Loan() {
            if (c_) p_->Give(std::move(c_));
        }
        Conn* operator->() { return conn_; }
        Conn& operator*() { return *conn_; }

    private:
        Pool* p_;
        std::unique_ptr<Conn> c_;
        std::unique_lock<std::mutex> writer_;
        Conn* conn_;
    };
    Loan Read();

    // The writer connection for a write (or the checkpointer's restart); reads that borrow it
    // step aside while anyone waits here.
    std::unique_lock<std::mutex> LockWriter();
    // Only under LockWriter.
    Conn& writer() { return *writer_; }
    // The writer's database, for what needs no lock (its file names).
    sqlite3* writer_db() const { return writer_->db; }

    // While one lives, this thread writes under LockWriter: its reads then use the pool, never
    // the writer's lock it already holds.
    class Writing {
    public:
        Writing() { writing_ = true; }
        ~Writing() { writing_ = false; }
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;
    };

private:
    std::unique_ptr<Conn> Grab();
    void Give(std::unique_ptr<Conn> c);

    std::unique_ptr<Conn> writer_;  // used only under write_mu_ (or by a read holding it)
    std::mutex write_mu_;
    std::atomic<int> writers_waiting_{0};
    static inline thread_local bool writing_ = false;
    Connector connect_;
    std::mutex pool_mutex_;
    std::vector<std::unique_ptr<Conn>> free_;
};

}  // namespace dorvik::server::sqlite
