// The SQLite store's shared flush: commits that wait together share one flush, none is told
// durable before the flush that covers it, a failed flush fails exactly the commits it covered
// (and is reported first), and stopping flushes what still waits.
#include "server/core/sqlite_syncer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "server/core/store.h"

namespace {

using dorvik::server::sqlite::Syncer;
using dorvik::server::sqlite::SyncGather;
using namespace std::chrono_literals;

// A disk whose flush counts its calls and succeeds unless told to fail.
struct FakeDisk {
    std::mutex mu;
    int flushes = 0;
    bool fail = false;
    std::function<bool()> Flush() {
        return [this] {
            std::lock_guard lock(mu);
            ++flushes;
            return !fail;
        };
    }
    int Flushes() {
        std::lock_guard lock(mu);
        return flushes;
    }
};

std::future<bool> Durable(Syncer& s, std::uint64_t mark) {
    auto p = std::make_shared<std::promise<bool>>();
    s.WhenDurable(mark, [p](bool ok) { p->set_value(ok); });
    return p->get_future();
}

TEST(Syncer, CommitsThatWaitTogetherShareOneFlush) {
    FakeDisk disk;
    // A long window: the flush goes once four commits wait, not before.
    Syncer s(
        disk.Flush(), [] {}, SyncGather{std::chrono::seconds(30), 4});
    std::vector<std::future<bool>> told;
    for (int i = 0; i < 3; ++i) told.push_back(Durable(s, s.Committed()));
    EXPECT_EQ(told[0].wait_for(50ms), std::future_status::timeout) << "flushed before it gathered";
    EXPECT_EQ(disk.Flushes(), 0);
    told.push_back(Durable(s, s.Committed()));
    for (auto& t : told) {
        ASSERT_EQ(t.wait_for(10s), std::future_status::ready);
        EXPECT_TRUE(t.get());
    }
    EXPECT_EQ(disk.Flushes(), 1);
    // A mark already flushed is told at once.
    bool at_once = false;
    s.WhenDurable(s.Last(), [&](bool ok) { at_once = ok; });
    EXPECT_TRUE(at_once);
}

TEST(Syncer, ALoneCommitIsFlushedOnceTheWindowHasPassed) {
    FakeDisk disk;
    Syncer s(
        disk.Flush(), [] {}, SyncGather{std::chrono::milliseconds(20), 1000});
    auto told = Durable(s, s.Committed());
    ASSERT_EQ(told.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(told.get());
    EXPECT_EQ(disk.Flushes(), 1);
}

TEST(Syncer, AFailedFlushFailsEveryCommitItCoveredAfterReportingIt) {
    FakeDisk disk;
    disk.fail = true;
    std::atomic<int> reported{0};
    std::atomic<bool> reported_first{true};
    // The flush goes once two commits wait: the first is waited for before it, the second
    // only after it (as the front asks once the call has returned).
    Syncer s(
        disk.Flush(), [&] { ++reported; }, SyncGather{std::chrono::seconds(30), 2});
    auto p = std::make_shared<std::promise<bool>>();
    s.WhenDurable(s.Committed(), [&, p](bool ok) {
        if (reported == 0) reported_first = false;
        p->set_value(ok);
    });
    std::uint64_t second = s.Committed();
    auto told = p->get_future();
    ASSERT_EQ(told.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(told.get());
    EXPECT_TRUE(reported_first) << "a write was told of the failure before the store knew";
    // A commit the failed flush covered, asked about only now, failed too.
    auto late = Durable(s, second);
    ASSERT_EQ(late.wait_for(0s), std::future_status::ready);
    EXPECT_FALSE(late.get());
    // And so does every later one, even if the disk flushes again: the kernel may have dropped
    // the pages the failed flush was to write.
    {
        std::lock_guard lock(disk.mu);
        disk.fail = false;
    }
    auto next = s.Committed();
    s.Committed();
    EXPECT_THROW(s.WaitDurable(next), dorvik::server::StoreError);
    EXPECT_EQ(reported, 1);
}

TEST(Syncer, StoppingFlushesTheCommitsStillWaiting) {
    FakeDisk disk;
    std::future<bool> told;
    {
        Syncer s(
            disk.Flush(), [] {}, SyncGather{std::chrono::seconds(30), 1000});
        told = Durable(s, s.Committed());
    }
    ASSERT_EQ(told.wait_for(0s), std::future_status::ready);
    EXPECT_TRUE(told.get());
    EXPECT_EQ(disk.Flushes(), 1);
}

}  // namespace
