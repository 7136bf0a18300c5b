#pragma once
// The access log: one JSON line per answered request with its time, peer, call, HTTP status,
// error name, duration and sizes. Never a ticket, a body or a password: the call name is the
// only part of the request it writes.
#include <cstdio>
#include <mutex>
#include <string>

#include "server/http/observer.h"

namespace dorvik::server::http {

class AccessLog : public FrontObserver {
public:
    // `path` "-" is standard output. Throws std::runtime_error when the file cannot be opened.
    explicit AccessLog(std::string path);
    ~AccessLog() override;
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    void Request(const RequestRecord& record) override;
    // Opens the file again under its name (after a log rotation moved it away). Keeps the old
    // one and returns false with `error` when it cannot.
    bool Reopen(std::string& error);

private:
    std::string path_;
    std::mutex mu_;
    std::FILE* file_ = nullptr;
};

// The line written for `record` at wall-clock time `unix_ms`, without the newline.
std::string AccessLine(const RequestRecord& record, long long unix_ms);

}  // namespace dorvik::server::http
