/*
 * Carries each call from the main thread to the transport and its answer back, tied together by a
 * sequence number. Post and Fetch record the handler in waiting_, then Queue passes the request to
 * the worker through jobs_, or answers it on the spot when offline or the transport is immediate.
 * Answers gather in finished_ until Pump or Drain hands them to Deliver. The mutex guards jobs_,
 * finished_ and stop_; waiting_ and the ticket belong to the main thread and need no lock.
 */
#include "backend/client/client.h"

#include <algorithm>
#include <chrono>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "wire/calls.h"

namespace backend::client {
namespace {

// A call the table does not know counts as no login, so it is sent with the ticket.
bool IsLogin(const std::string& call) {
    const auto* info = dorvik::wire::FindCall(call);
    return info && info->login;
}

// A lockstep wait longer than any transport's own time-out means the transport hung; the
// call then fails rather than freezing the game.
constexpr auto kLockstepBound = std::chrono::seconds(15);

}  // namespace

Client::Client(std::unique_ptr<Transport> transport, bool lockstep)
    : transport_(std::move(transport)),
      kind_(transport_ ? transport_->Kind() : "none"),
      lockstep_(lockstep),
      immediate_(!transport_ || transport_->Immediate()) {
    // Started in the body, once every member the worker uses exists. A null transport counts as
    // immediate and gets no thread.
    if (!immediate_) worker_ = std::thread([this] { Work(); });
}

Client::~Client() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the worker cannot miss the wake-up between testing stop_ and going
        // to sleep. The join then waits for a request already being sent; handlers not yet
        // delivered never run.
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void Client::SetTicket(std::string ticket) {
    ticket_ = std::move(ticket);
}

bool Client::HasTicket() const {
    return !ticket_.empty();
}

size_t Client::Pending() const {
    return waiting_.size();
}

void Client::Post(const std::string& call, const nlohmann::json& body, Done done) {
    const uint64_t seq = next_seq_++;
    waiting_.emplace(seq, Waiting{engine::Time::FrameCount(), call, std::move(done)});
    engine::Trace::Emit("backend_request", {{"call", call}});

    std::string text;
    try {
        text = body.dump();
    } catch (const nlohmann::json::type_error& e) {
        // Text that is no UTF-8 (a name typed in another encoding) is refused here, like any
        // bad parameter, rather than sent altered or aborting the game.
        engine::LogWarning("backend: {} not sent: {}", call, e.what());
        Envelope env;
        env.error = PlayFabError::Make(ErrorCode::InvalidParams,
                                       "the request holds text that is "
                                       "not UTF-8");
        std::lock_guard lock(mutex_);
        // The refusal takes the same way back as an answer, so the handler still runs from a later
        // Pump and not inside Post.
        finished_.push_back({seq, std::move(env)});
        return;
    }
    WireRequest request;
    request.call = call;
    request.body = std::move(text);
    // Copied now, on the main thread: a later SetTicket does not change calls already queued, and
    // the worker never touches ticket_.
    if (!IsLogin(call)) request.ticket = ticket_;
    Queue(seq, std::move(request), false);
}

void Client::Fetch(const std::string& address,
                   std::function<void(std::optional<std::string>)> done) {
    const uint64_t seq = next_seq_++;
    Done deliver = [done = std::move(done)](const Envelope& env) {
        if (!done) return;
        if (env.ok && env.data.is_string())
            done(env.data.get<std::string>());
        else
            done(std::nullopt);
    };
    waiting_.emplace(seq, Waiting{engine::Time::FrameCount(), "Fetch", std::move(deliver)});
    engine::Trace::Emit("backend_request", {{"call", "Fetch"}});
    WireRequest request;
    request.call = "Fetch";
    request.body = address;
    Queue(seq, std::move(request), true);
}

// Runs on the worker, or on the main thread for an immediate transport, so it uses nothing but its
// arguments and transport_.
Envelope Client::Run(const WireRequest& request, bool fetch) {
    if (!fetch) {
        WireResponse answer =
            transport_ ? transport_->Send(request) : WireResponse{0, "no backend", 0};
        return ReadEnvelope(answer.status, answer.body, answer.retry_after_seconds);
    }
    Envelope env;
    if (auto bytes = transport_ ? transport_->Fetch(request.body) : std::nullopt) {
        env.ok = true;
        env.data = std::move(*bytes);
    } else {
        env.error = PlayFabError::Make(ErrorCode::ServiceUnavailable, "no such file");
    }
    return env;
}

void Client::Queue(uint64_t seq, WireRequest request, bool fetch) {
    const bool offline =
        engine::Application::InternetReachability() == engine::Reachability::NotReachable;
    // An immediate transport has no worker, so a job queued for it would never be taken.
    // Reachability is tested once, here; a job already queued goes out even if the connection
    // drops afterwards.
    if (offline || immediate_) {
        Envelope env = offline ? ReadEnvelope(0, "no internet connection", 0) : Run(request, fetch);
        std::lock_guard lock(mutex_);
        finished_.push_back({seq, std::move(env)});
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({seq, std::move(request), fetch});
    }
    wake_.notify_one();
}

void Client::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            // Tested before the queue, so jobs left at shutdown are dropped.
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Called without the lock; otherwise a slow send would block the main thread in Post and
        // Pump.
        Envelope env = Run(job.request, job.fetch);
        {
            std::lock_guard lock(mutex_);
            finished_.push_back({job.seq, std::move(env)});
        }
        finished_cv_.notify_all();
    }
}

void Client::Pump(int64_t frame) {
    if (waiting_.empty()) return;
    std::vector<Finished> ready;
    {
        std::unique_lock lock(mutex_);
        if (lockstep_) {
            // Every call of an earlier frame must be back before any is delivered.
            auto all_back = [&] {
                // With frame 12, a call posted in frame 11 is waited for and one posted in frame
                // 12 is skipped.
                for (const auto& [seq, w] : waiting_) {
                    if (w.frame >= frame) continue;
                    const bool back = std::any_of(finished_.begin(), finished_.end(),
                                                  [&](const Finished& f) { return f.seq == seq; });
                    if (!back) return false;
                }
                return true;
            };
            if (!finished_cv_.wait_for(lock, kLockstepBound, all_back))
                engine::LogError("backend: the {} transport did not answer in time", kind_);
        }
        // Keep calls of this frame (and the unfinished) for later.
        auto later =
            std::stable_partition(finished_.begin(), finished_.end(), [&](const Finished& f) {
                auto it = waiting_.find(f.seq);
                return it != waiting_.end() && it->second.frame < frame;
            });
        ready.assign(std::make_move_iterator(finished_.begin()), std::make_move_iterator(later));
        finished_.erase(finished_.begin(), later);
    }
    // Finishing order can differ from posting order even with one worker: a call refused in Post
    // or answered offline is finished at once and overtakes an earlier one still being sent.
    if (lockstep_)
        std::sort(ready.begin(), ready.end(),
                  [](const Finished& a, const Finished& b) { return a.seq < b.seq; });
    // Whatever the transport has to tell happened before these answers were made: told with
    // them, so a lockstep run shows it in the same frame every time.
    if (!ready.empty() && transport_)
        if (const std::string notice = transport_->TakeNotice(); !notice.empty()) {
            engine::LogInfo("backend: telling the player {}", notice);
            if (notice_handler_) notice_handler_(notice);
        }
    // The lock is released by now, as a handler may Post, which takes the same mutex. What it
    // posts carries the current frame number and waits for a later Pump.
    for (const Finished& f : ready) Deliver(f.seq, f.envelope);
}

bool Client::Drain(std::chrono::steady_clock::time_point deadline) {
    while (!waiting_.empty()) {
        // The map is sorted by sequence number, so this is the oldest call. With 3 and 4 waiting
        // and the handler of 3 posting 5, the order is 3, 4, 5.
        const uint64_t seq = waiting_.begin()->first;
        Envelope env;
        {
            std::unique_lock lock(mutex_);
            auto mine = [&] {
                return std::find_if(finished_.begin(), finished_.end(),
                                    [&](const Finished& f) { return f.seq == seq; });
            };
            // One deadline covers the whole drain. An answer already in finished_ is still
            // delivered after it has passed, because the condition is tested before waiting. On
            // false the call stays in waiting_, so Pending counts it.
            if (!finished_cv_.wait_until(lock, deadline, [&] { return mine() != finished_.end(); }))
                return false;
            auto it = mine();
            env = std::move(it->envelope);
            finished_.erase(it);
        }
        Deliver(seq, env);
    }
    return true;
}

void Client::SetNoticeHandler(std::function<void(const std::string& key)> handler) {
    notice_handler_ = std::move(handler);
}

void Client::Deliver(uint64_t seq, const Envelope& env) {
    auto it = waiting_.find(seq);
    if (it == waiting_.end()) return;
    Waiting w = std::move(it->second);
    // Removed before the handler runs, so Pending no longer counts this call and a Drain started
    // by the handler does not wait for an answer already taken.
    waiting_.erase(it);
    nlohmann::ordered_json fields{{"call", w.call}, {"ok", env.ok}};
    if (!env.ok) {
        fields["error"] = env.error.ErrorName;
        engine::LogInfo("backend: {} failed: {} ({})", w.call, env.error.ErrorName,
                        env.error.ErrorMessage);
    }
    // Emitted before the handler, so this response precedes the requests the handler posts in the
    // trace.
    engine::Trace::Emit("backend_response", std::move(fields));
    if (w.done) w.done(env);
}

}  // namespace backend::client
