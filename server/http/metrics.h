#pragma once
// Counters of the front's traffic and the store, in the Prometheus text format (version 0.0.4),
// served by Operations on an address of their own. Call names come from the service's answers:
// a call it does not know counts as "unknown", so no client can make up new series.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "server/http/observer.h"

namespace dorvik::server::http {

// Seconds: upper bounds of the latency histograms' buckets (then +Inf).
inline constexpr std::array<double, 14> kLatencyBuckets = {
    0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5};

class Histogram {
public:
    void Observe(Clock::duration took);
    // Appends the _bucket, _sum and _count lines; `labels` is "" or `a="b",`.
    void Render(std::string& out, const std::string& name, const std::string& labels) const;

private:
    std::array<std::atomic<std::uint64_t>, kLatencyBuckets.size() + 1> buckets_{};
    std::atomic<std::uint64_t> count_{0};
    std::atomic<std::uint64_t> sum_ns_{0};
};

// Read on each scrape: figures of the store (players, board sizes, WAL bytes). Empty lines
// when the store cannot say.
using StoreFigures = std::function<std::string()>;

// The store figures of a SQLite store at `path`, through a read-only connection of their own
// (cached for a few seconds: counting rows is not free).
StoreFigures SqliteFigures(const std::string& path);

class Metrics : public FrontObserver {
public:
    Metrics(std::string version, std::string store_kind, StoreFigures figures = {});

    void Connection(int delta) override;
    void Request(const RequestRecord& record) override;
    void Write(Clock::duration commit, Clock::duration flush) override;

    // The whole page.
    std::string Render() const;

private:
    // Counters, not locks, for every request: one counter per HTTP status; a status outside
    // 100-599 (none the front sends) is counted under the lock.
    static constexpr int kFirstStatus = 100, kLastStatus = 599;
    struct CallStats {
        Histogram latency;
        std::array<std::atomic<std::uint64_t>, kLastStatus - kFirstStatus + 1> by_status{};
        std::map<int, std::uint64_t> other_status;  // under CallStats::mu
        mutable std::mutex mu;
    };
    CallStats& StatsOf(std::string_view call);
    CallStats& FindOrAdd(std::string_view call);

    std::string version_;
    std::string store_kind_;
    StoreFigures figures_;
    mutable std::shared_mutex calls_mu_;
    std::map<std::string, std::unique_ptr<CallStats>, std::less<>> calls_;
    // Which Metrics a thread's cache of call names belongs to (an address can be reused).
    const std::uint64_t id_;
    std::atomic<std::int64_t> open_{0};
    std::atomic<std::uint64_t> connections_{0};
    std::atomic<std::uint64_t> bytes_in_{0};
    std::atomic<std::uint64_t> bytes_out_{0};
    std::atomic<std::uint64_t> throttled_{0};
    Histogram commit_;
    Histogram flush_;
};

}  // namespace dorvik::server::http
