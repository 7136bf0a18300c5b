#pragma once
// One call and its answer as they travel, whatever carries them (HTTP, the embedded service).
#include <cstdint>
#include <string>

namespace dorvik::wire {

struct Request {
    std::string call;          // "LoginWithCustomID", "GetUserData", ...
    std::string body;          // the JSON body as received (bounded by the front)
    std::string ticket;        // X-Authorization (or X-Authentication); empty when absent
    std::string content_type;  // "application/json" expected
    std::string remote;        // the caller's address, for throttling; empty when embedded
};

struct Response {
    int status = 200;             // HTTP status; a client's 0: no answer at all, the body says why
    std::string body;             // the JSON answer
    int retry_after_seconds = 0;  // set with 429
    // A service that holds write answers for a shared sync: the mark to hand to WhenDurable
    // before this answer goes out; 0 when it may go at once.
    std::uint64_t durable_mark = 0;
};

}  // namespace dorvik::wire
