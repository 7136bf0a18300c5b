/*
 * Turns each answered request into one JSON line and appends it to a file or standard output. The
 * line is built before the mutex is taken, so threads wait for each other only during the write
 * and flush. Reopening swaps the stream under that same mutex, so no line is split between the old
 * file and the new.
 */
#include "server/http/access_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace dorvik::server::http {

namespace {

// Append mode adds to an existing log instead of truncating it. `error` is set only on failure.
std::FILE* Open(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "ae");
    if (!f) error = "cannot open the access log " + path + ": " + std::strerror(errno);
    return f;
}

// The remainder of the division gives the milliseconds: 1500 becomes 1970-01-01T00:00:01.500Z.
std::string IsoTime(long long unix_ms) {
    std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(unix_ms % 1000));
    return text;
}

}  // namespace

std::string AccessLine(const RequestRecord& record, long long unix_ms) {
    double ms = std::chrono::duration<double, std::milli>(record.took).count();
    // An empty method means the request never parsed, so its call is "malformed". The duration is
    // cut, not rounded, to three decimals: 1.2349 ms gives 1234, then 1.234.
    nlohmann::json line = {{"time", IsoTime(unix_ms)},
                           {"peer", std::string(record.peer)},
                           {"method", std::string(record.method)},
                           {"call", record.method.empty() ? std::string("malformed")
                                                          : std::string(CallOf(record.target))},
                           {"status", record.status},
                           {"error", ErrorNameOf(record.status, record.answer)},
                           {"ms", static_cast<double>(static_cast<long long>(ms * 1000)) / 1000},
                           {"in", record.bytes_in},
                           {"out", record.bytes_out}};
    // A forwarded peer address is the client's text: never let it break the line.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

AccessLog::AccessLog(std::string path) : path_(std::move(path)) {
    if (path_ == "-") {
        file_ = stdout;
        return;
    }
    std::string error;
    file_ = Open(path_, error);
    if (!file_) throw std::runtime_error(error);
}

AccessLog::~AccessLog() {
    // Standard output belongs to the whole process and stays open.
    if (file_ && file_ != stdout) std::fclose(file_);
}

void AccessLog::Request(const RequestRecord& record) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    std::string line =
        AccessLine(record, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    line += '\n';
    std::lock_guard lock(mu_);
    std::fwrite(line.data(), 1, line.size(), file_);
    // Without the flush, lines would sit in stdio's buffer and be lost in a crash.
    std::fflush(file_);
}

bool AccessLog::Reopen(std::string& error) {
    if (path_ == "-") return true;
    // Opened before the old stream is touched, so a failure leaves logging as it was.
    std::FILE* fresh = Open(path_, error);
    if (!fresh) return false;
    // Waits for a line being written; closing without the lock could pull the stream from under
    // Request.
    std::lock_guard lock(mu_);
    std::fclose(file_);
    file_ = fresh;
    return true;
}

}  // namespace dorvik::server::http
