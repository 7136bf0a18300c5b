/*
 * Lends reads either the writer's connection, with its lock, or a pooled one that goes back when
 * the loan ends.
 */
#include "server/core/sqlite_pool.h"

namespace dorvik::server::sqlite {

Pool::Loan Pool::Read() {
    // Never ahead of a waiting write: reads in a tight loop would starve it.
    if (!writing_ && writers_waiting_.load(std::memory_order_acquire) == 0) {
        // Only tried, so a read never blocks here: if the lock is held, it uses the pool.
        std::unique_lock writer(write_mu_, std::try_to_lock);
        if (writer.owns_lock()) return Loan(*this, std::move(writer));
    }
    return Loan(*this, Grab());
}

std::unique_lock<std::mutex> Pool::LockWriter() {
    // Counted before blocking, so reads arriving meanwhile leave the mutex alone.
    writers_waiting_.fetch_add(1, std::memory_order_acq_rel);
    std::unique_lock lock(write_mu_);
    writers_waiting_.fetch_sub(1, std::memory_order_acq_rel);
    return lock;
}

std::unique_ptr<Conn> Pool::Grab() {
    {
        std::lock_guard lock(pool_mutex_);
        if (!free_.empty()) {
            auto c = std::move(free_.back());
            free_.pop_back();
            return c;
        }
    }
    // Connects outside pool_mutex_, so other loans and returns need not wait.
    return connect_();
}

void Pool::Give(std::unique_ptr<Conn> c) {
    std::lock_guard lock(pool_mutex_);
    // Caps idle connections, not loans: of 40 returned together, 32 stay and 8 are destroyed.
    if (free_.size() < 32) free_.push_back(std::move(c));
}

}  // namespace dorvik::server::sqlite
