/*
 * Keeps traffic counters in memory and turns them into one text page on request. The observer
 * calls add to relaxed atomics, so threads serving requests rarely wait for each other; a lock is
 * taken only for a call name new to the thread or a status outside the usual range. A request is
 * first given a call name, which leads through a per-thread cache and then a shared map to that
 * call's counters. Rendering reads the same counters while they move, so figures on one page may
 * be a few requests apart. Store figures come from a callback run during the render.
 */
#include "server/http/metrics.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace dorvik::server::http {

namespace {

// Distinct call names kept apart; any further one counts as "other" (the service knows far
// fewer calls than this).
constexpr std::size_t kMaxCalls = 200;

// Nine significant digits keep a bucket bound such as 0.00025 readable, without the tail of digits
// its binary form would give at full precision.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The text format wants these two lines once per metric name, ahead of its samples, so callers
// write them before looping over label sets.
void Header(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// Labels arrive already quoted and joined by commas, without braces; a metric with none gets no
// braces at all.
void Line(std::string& out, const std::string& name, const std::string& labels, double value) {
    out += name;
    if (!labels.empty()) {
        out += '{';
        out += labels;
        out += '}';
    }
    out += ' ';
    out += Number(value);
    out += '\n';
}

// A label value, escaped as the text format wants.
std::string Quoted(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        // A backslash or quote gets a backslash in front, and a newline becomes the two characters
        // \n, since a raw one would end the sample's line.
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

// Counts the duration in one bucket only, the first whose bound is not below it; Render does the
// summing up. For example 0.3 ms is 0.0003 s, above 0.0001 and 0.00025 but not 0.0005, so it lands
// in bucket 2. A value equal to a bound stays in that bound's bucket, as "le" means, and anything
// over 2.5 s goes to the extra last slot.
void Histogram::Observe(Clock::duration took) {
    double seconds = std::chrono::duration<double>(took).count();
    std::size_t i = 0;
    while (i < kLatencyBuckets.size() && seconds > kLatencyBuckets[i]) ++i;
    buckets_[i].fetch_add(1, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(took).count();
    // The sum is unsigned, so a negative duration adds 0 instead of wrapping to a huge number.
    sum_ns_.fetch_add(ns > 0 ? static_cast<std::uint64_t>(ns) : 0, std::memory_order_relaxed);
}

// Prometheus buckets are cumulative: each line counts everything up to its bound. Stored counts of
// 0, 0, 3, 1 and then zeros are written as 0, 0, 3, 4 and stay 4 up to +Inf. A non-empty label
// prefix must end in a comma, because "le" is appended straight after it.
void Histogram::Render(std::string& out, const std::string& name, const std::string& labels) const {
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i <= kLatencyBuckets.size(); ++i) {
        cumulative += buckets_[i].load(std::memory_order_relaxed);
        std::string le = i < kLatencyBuckets.size() ? Number(kLatencyBuckets[i]) : "+Inf";
        Line(out, name + "_bucket", labels + "le=\"" + le + "\"", static_cast<double>(cumulative));
    }
    // The sum and count lines carry no "le", so the prefix loses its trailing comma:
    // call="GetTime", becomes call="GetTime".
    std::string plain = labels.empty() ? "" : labels.substr(0, labels.size() - 1);
    Line(out, name + "_sum", plain, static_cast<double>(sum_ns_.load()) / 1e9);
    // The count is the buckets' total, so a scrape never shows a count ahead of its buckets.
    Line(out, name + "_count", plain, static_cast<double>(cumulative));
}

namespace {
// Ids start at 1, so the owner 0 of a fresh thread cache matches no Metrics.
std::atomic<std::uint64_t> next_metrics_id{1};
}  // namespace

Metrics::Metrics(std::string version, std::string store_kind, StoreFigures figures)
    : version_(std::move(version)),
      store_kind_(std::move(store_kind)),
      figures_(std::move(figures)),
      id_(next_metrics_id.fetch_add(1)) {}

void Metrics::Connection(int delta) {
    // The gauge follows the delta both ways, while the running total below grows only on an
    // opening, so it never falls.
    open_.fetch_add(delta, std::memory_order_relaxed);
    if (delta > 0) connections_.fetch_add(1, std::memory_order_relaxed);
}

// Each loop thread keeps the calls it has seen: no shared lock (a cache line every loop
// writes) per request. Stats are never removed while their Metrics lives.
Metrics::CallStats& Metrics::StatsOf(std::string_view call) {
    // The cache holds bare pointers into one Metrics. When a thread meets another Metrics, the ids
    // differ and the cache is emptied before any lookup, so a pointer into a destroyed object is
    // not followed.
    struct Seen {
        std::uint64_t owner = 0;
        std::map<std::string, CallStats*, std::less<>> calls;
    };
    thread_local Seen seen;
    if (seen.owner != id_) {
        seen.owner = id_;
        seen.calls.clear();
    }
    auto it = seen.calls.find(call);
    if (it != seen.calls.end()) return *it->second;
    CallStats& stats = FindOrAdd(call);
    // The cap bounds each thread's memory too. A name past it still gets the right counters, but
    // through the shared map every time. A name that was folded into "other" is cached under its
    // own spelling, pointing at the "other" counters.
    if (seen.calls.size() < kMaxCalls) seen.calls.emplace(std::string(call), &stats);
    return stats;
}

// Looks under the shared lock first, since nearly every name is already there, and takes the
// exclusive lock only to add. Another thread may add the same name between the two locks, so the
// second half looks again and creates counters only for an empty slot. The counters sit behind
// unique_ptr, so the reference stays good after the lock is gone.
Metrics::CallStats& Metrics::FindOrAdd(std::string_view call) {
    {
        std::shared_lock lock(calls_mu_);
        auto it = calls_.find(call);
        if (it != calls_.end()) return *it->second;
    }
    std::unique_lock lock(calls_mu_);
    // With 200 names present a new one is counted as "other", while known names keep their own
    // counters. "other" itself may be the 201st entry, and the map grows no further.
    if (calls_.size() >= kMaxCalls && calls_.find(call) == calls_.end()) call = "other";
    auto& slot = calls_[std::string(call)];
    if (!slot) slot = std::make_unique<CallStats>();
    return *slot;
}

void Metrics::Request(const RequestRecord& record) {
    std::string_view call = record.method.empty() ? "malformed" : CallOf(record.target);
    // A well-formed name that the service does not know would otherwise open a series of its own,
    // so clients could fill the map with invented calls. A 404 with another error name keeps its
    // call.
    if (record.status == 404 && ErrorNameOf(404, record.answer) == "InvalidAPIEndpoint") {
        call = "unknown";
    }
    auto& stats = StatsOf(call);
    if (record.status >= kFirstStatus && record.status <= kLastStatus) {
        stats.by_status[record.status - kFirstStatus].fetch_add(1, std::memory_order_relaxed);
    } else {
        std::lock_guard lock(stats.mu);
        ++stats.other_status[record.status];
    }
    stats.latency.Observe(record.took);
    bytes_in_.fetch_add(record.bytes_in, std::memory_order_relaxed);
    bytes_out_.fetch_add(record.bytes_out, std::memory_order_relaxed);
    if (record.status == 429) throttled_.fetch_add(1, std::memory_order_relaxed);
}

void Metrics::Write(Clock::duration commit, Clock::duration flush) {
    commit_.Observe(commit);
    flush_.Observe(flush);
}

std::string Metrics::Render() const {
    std::string out;
    // Only names and pointers are copied under the lock. The slow formatting then runs without it,
    // so a thread adding a new call need not wait for the page.
    std::vector<std::pair<std::string, const CallStats*>> calls;
    {
        std::shared_lock lock(calls_mu_);
        for (const auto& [name, stats] : calls_) calls.emplace_back(name, stats.get());
    }
    Header(out, "dorvik_requests_total", "counter", "Requests answered, by call and HTTP status.");
    for (const auto& [name, stats] : calls) {
        // Merges both kinds of counter into one list ordered by status. Statuses never seen are
        // left out, sparing up to 500 zero lines per call.
        std::map<int, std::uint64_t> by_status;
        for (int status = kFirstStatus; status <= kLastStatus; ++status) {
            auto count = stats->by_status[status - kFirstStatus].load(std::memory_order_relaxed);
            if (count != 0) by_status[status] = count;
        }
        {
            std::lock_guard lock(stats->mu);
            for (const auto& [status, count] : stats->other_status) by_status[status] += count;
        }
        for (const auto& [status, count] : by_status) {
            Line(out, "dorvik_requests_total",
                 "call=" + Quoted(name) + ",status=\"" + std::to_string(status) + "\"",
                 static_cast<double>(count));
        }
    }
    Header(out, "dorvik_request_duration_seconds", "histogram",
           "Time from a request read to its answer handed to the socket, by call.");
    for (const auto& [name, stats] : calls) {
        stats->latency.Render(out, "dorvik_request_duration_seconds", "call=" + Quoted(name) + ",");
    }
    Header(out, "dorvik_received_bytes_total", "counter", "Request body bytes received.");
    Line(out, "dorvik_received_bytes_total", "", static_cast<double>(bytes_in_.load()));
    Header(out, "dorvik_sent_bytes_total", "counter", "Answer body bytes sent.");
    Line(out, "dorvik_sent_bytes_total", "", static_cast<double>(bytes_out_.load()));
    Header(out, "dorvik_open_connections", "gauge", "Client connections open now.");
    Line(out, "dorvik_open_connections", "", static_cast<double>(open_.load()));
    Header(out, "dorvik_connections_total", "counter", "Client connections accepted.");
    Line(out, "dorvik_connections_total", "", static_cast<double>(connections_.load()));
    Header(out, "dorvik_throttled_requests_total", "counter",
           "Requests refused by the per-player or per-address limits (429).");
    Line(out, "dorvik_throttled_requests_total", "", static_cast<double>(throttled_.load()));
    Header(out, "dorvik_store_commit_seconds", "histogram",
           "Time from a writing request read to its commit (local stores).");
    commit_.Render(out, "dorvik_store_commit_seconds", "");
    Header(out, "dorvik_store_flush_seconds", "histogram",
           "Time from a commit to the disk sync that made it durable (local stores).");
    flush_.Render(out, "dorvik_store_flush_seconds", "");
    if (figures_) out += figures_();
    Header(out, "dorvik_build_info", "gauge", "The server's version and store kind.");
    Line(out, "dorvik_build_info", "version=" + Quoted(version_) + ",store=" + Quoted(store_kind_),
         1);
    return out;
}

StoreFigures SqliteFigures(const std::string& path) {
    // Shared by every copy of the returned function, as std::function needs a copyable callable
    // and a mutex is not one. The connection closes with the last copy.
    struct State {
        std::mutex mu;
        sqlite3* db = nullptr;
        Clock::time_point counted{};
        std::string counts;
        ~State() {
            if (db) sqlite3_close(db);
        }
    };
    auto state = std::make_shared<State>();
    return [state, path]() -> std::string {
        std::string out;
        struct stat st {};
        Header(out, "dorvik_store_wal_bytes", "gauge", "Size of the SQLite write-ahead log.");
        Line(out, "dorvik_store_wal_bytes", "",
             ::stat((path + "-wal").c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0);
        // Held through the queries, so the connection has one user at a time and a second scrape
        // waits, then finds fresh counts to reuse.
        std::lock_guard lock(state->mu);
        auto now = Clock::now();
        // Empty counts are never reused, so a scrape after a failure tries again at once. The log
        // size above is read anew each time.
        if (!state->counts.empty() && now - state->counted < std::chrono::seconds(5)) {
            return out + state->counts;
        }
        if (!state->db) {
            if (sqlite3_open_v2(path.c_str(), &state->db, SQLITE_OPEN_READONLY, nullptr) !=
                SQLITE_OK) {
                // SQLite may hand out a handle even when opening fails, and it must still be
                // closed. The null pointer makes the next scrape open again.
                sqlite3_close(state->db);
                state->db = nullptr;
                return out;
            }
            sqlite3_busy_timeout(state->db, 1000);
        }
        // A query that cannot be prepared only leaves its own lines out; the other still runs.
        std::string counts;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(state->db, "SELECT count(*) FROM players", -1, &s, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            Header(counts, "dorvik_players", "gauge", "Player accounts in the store.");
            Line(counts, "dorvik_players", "", static_cast<double>(sqlite3_column_int64(s, 0)));
        }
        sqlite3_finalize(s);
        s = nullptr;
        if (sqlite3_prepare_v2(state->db,
                               "SELECT name, count(*) FROM statistics GROUP BY name LIMIT 100", -1,
                               &s, nullptr) == SQLITE_OK) {
            Header(counts, "dorvik_board_entries", "gauge", "Entries on each leaderboard.");
            while (sqlite3_step(s) == SQLITE_ROW) {
                // The text belongs to the statement and is valid only until the next step, so it
                // is copied into the line here. A NULL name becomes an empty label.
                const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                Line(counts, "dorvik_board_entries", "board=" + Quoted(name ? name : ""),
                     static_cast<double>(sqlite3_column_int64(s, 1)));
            }
        }
        sqlite3_finalize(s);
        state->counts = counts;
        state->counted = now;
        return out + counts;
    };
}

}  // namespace dorvik::server::http
