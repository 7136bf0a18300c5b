#pragma once
// What the front tells about its traffic, for the metrics, the access log and the stop line.
// Called on the connections' threads, so an observer is thread-safe and quick.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dorvik::server::http {

using Clock = std::chrono::steady_clock;

struct RequestRecord {
    std::string_view peer;    // the caller's address
    std::string_view method;  // empty when the request could not be parsed
    std::string_view target;  // as sent, query included
    int status = 0;
    std::string_view answer;    // the answer's body (errors carry their name in it)
    Clock::duration took{};     // from the request read to its answer handed to the socket
    std::size_t bytes_in = 0;   // request body
    std::size_t bytes_out = 0;  // answer body
};

class FrontObserver {
public:
    virtual ~FrontObserver() = default;
    virtual void Connection(int delta) { (void)delta; }
    virtual void Request(const RequestRecord& record) = 0;
    // A call that wrote: `commit` from the request read to its commit, `flush` from the commit
    // to the sync that made it durable.
    virtual void Write(Clock::duration commit, Clock::duration flush) {
        (void)commit;
        (void)flush;
    }
};

// Hands each event to several observers.
class ObserverList : public FrontObserver {
public:
    void Add(std::shared_ptr<FrontObserver> o) { list_.push_back(std::move(o)); }
    void Connection(int delta) override {
        for (auto& o : list_) o->Connection(delta);
    }
    void Request(const RequestRecord& record) override {
        for (auto& o : list_) o->Request(record);
    }
    void Write(Clock::duration commit, Clock::duration flush) override {
        for (auto& o : list_) o->Write(commit, flush);
    }

private:
    std::vector<std::shared_ptr<FrontObserver>> list_;
};

// The name of a request for counting: the call ("GetTime"), "healthz", "content", or "other".
std::string_view CallOf(std::string_view target);
// The "error" of an error answer's JSON body, or empty.
std::string ErrorNameOf(int status, std::string_view answer);

}  // namespace dorvik::server::http
