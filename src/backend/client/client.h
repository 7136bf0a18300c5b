#pragma once
// The client layer: requests go out on a worker thread, results come back on the main thread
// in a later frame, from Pump() (the wrapper pumps once per frame in its Update).
//
// What it guarantees:
// - Post never blocks: it queues the call and returns. The worker sends one call at a time
//   through the transport; several calls may be queued or in flight.
// - A handler runs only inside Pump(frame) and only for calls posted before that frame, so
//   never in the frame of its request and never on the worker thread.
// - Lockstep (headless runs on a virtual clock): Pump waits for every call posted in an
//   earlier frame and delivers in posting order, so a seed and a script give one trace.
//   Otherwise Pump delivers what has finished, in the order it finished.
// - Offline (the device reports no internet) every call fails as a network error
//   (ServiceUnavailable) without reaching the transport.
// - Every call is traced: backend_request (call) when posted, backend_response (call, ok,
//   error) when delivered. The session ticket is attached here and never logged.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/client/records.h"
#include "backend/client/transport.h"

namespace backend::client {

class Client {
public:
    using Done = std::function<void(const Envelope&)>;

    explicit Client(std::unique_ptr<Transport> transport, bool lockstep = false);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Queues one call; `done` runs on the main thread from a later Pump.
    void Post(const std::string& call, const nlohmann::json& body, Done done);

    // A typed call: the result record on success, the error record otherwise (also for an
    // answer that cannot be read as the result).
    template <typename Req, typename Res>
    void Call(const Req& request, std::function<void(const Res&)> on_result,
              std::function<void(const PlayFabError&)> on_error) {
        Post(Req::kCall, request.ToJson(),
             [on_result = std::move(on_result),
              on_error = std::move(on_error)](const Envelope& env) {
                 if (!env.ok) {
                     if (on_error) on_error(env.error);
                     return;
                 }
                 Res result;
                 std::string why;
                 if (!ReadResult(env.data, result, why)) {
                     if (on_error)
                         on_error(PlayFabError::Make(ErrorCode::UnreadableAnswer,
                                                     "unreadable answer: " + why, 200));
                     return;
                 }
                 if (on_result) on_result(result);
             });
    }

    // Queues the fetch of a file the service hands out (Transport::Fetch); `done` runs on the
    // main thread from a later Pump, like a call's, with the bytes or nullopt. Traced as the
    // call "Fetch"; the address is not.
    void Fetch(const std::string& address, std::function<void(std::optional<std::string>)> done);

    // Runs the handlers of calls finished before `frame` (main thread). A notice of the
    // transport (Transport::TakeNotice) goes to the notice handler first, in the frame of the
    // first answer made after it.
    void Pump(int64_t frame);
    // Runs the handler of every call in flight, also those the handlers post, in posting
    // order, waiting for each until `deadline` (main thread; the last save at quit). False
    // when calls were still out at the deadline.
    bool Drain(std::chrono::steady_clock::time_point deadline);
    // Who shows a transport's notice to the player (a localisation key); none: it is dropped.
    void SetNoticeHandler(std::function<void(const std::string& key)> handler);

    // The session ticket sent with every call after a login (empty: none).
    void SetTicket(std::string ticket);
    bool HasTicket() const;
    size_t Pending() const;
    std::string Kind() const { return kind_; }
    bool Lockstep() const { return lockstep_; }

private:
    struct Job {
        uint64_t seq;
        WireRequest request;
        bool fetch = false;  // request.body is the address
    };
    struct Finished {
        uint64_t seq;
        Envelope envelope;
    };
    struct Waiting {  // main-thread side of a call in flight
        int64_t frame;
        std::string call;
        Done done;
    };
    void Work();
    void Queue(uint64_t seq, WireRequest request, bool fetch);
    Envelope Run(const WireRequest& request, bool fetch);
    void Deliver(uint64_t seq, const Envelope& env);

    std::unique_ptr<Transport> transport_;
    const std::string kind_;
    const bool lockstep_;
    const bool immediate_;

    // Main thread only.
    uint64_t next_seq_ = 1;
    std::map<uint64_t, Waiting> waiting_;
    std::string ticket_;
    std::function<void(const std::string&)> notice_handler_;

    // Shared with the worker.
    mutable std::mutex mutex_;
    std::condition_variable wake_, finished_cv_;
    std::deque<Job> jobs_;
    std::vector<Finished> finished_;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace backend::client
