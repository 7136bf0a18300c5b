#pragma once
// Timed sequences as C++20 coroutines. A sequence is owned by a component and
// stops when its object is deactivated or destroyed, or when stopped by name.
//
//   engine::Co Blink() {
//       co_await engine::WaitSeconds(0.3f);     // scaled game time
//       co_await engine::WaitRealSeconds(1);    // unscaled
//       co_await engine::NextFrame();           // after the next Update
//       co_await engine::EndOfFrame();          // after this frame's drawing
//       co_await engine::WaitUntil([&] { return ready; });
//       co_await Other();                       // runs a nested sequence to its end
//   }
//   StartCoroutine(Blink(), "Blink");
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace engine {

enum class WaitKind : uint8_t {
    None,
    NextFrame,
    EndOfFrame,
    ScaledSeconds,
    RealSeconds,
    Until,
    Child
};

struct CoState;

class Co {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until_time = 0;            // ScaledSeconds / RealSeconds deadline
        std::function<bool()> condition;  // Until
        std::shared_ptr<CoState> child;   // Child
        bool done = false;

        Co get_return_object() {
            return Co(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            done = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }

        // A nested sequence: started at once, the parent resumes when it ends.
        struct ChildAwaiter {
            std::shared_ptr<CoState> state;
            promise_type* parent;
            bool await_ready() const noexcept;
            void await_suspend(std::coroutine_handle<>) noexcept;
            void await_resume() noexcept {}
        };
        ChildAwaiter await_transform(Co child);

        template <typename Awaitable>
        Awaitable&& await_transform(Awaitable&& a) noexcept {
            return static_cast<Awaitable&&>(a);
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Co() = default;
    explicit Co(Handle h) : handle_(h) {}
    Co(Co&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Co& operator=(Co&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = o.handle_;
            o.handle_ = {};
        }
        return *this;
    }
    Co(const Co&) = delete;
    Co& operator=(const Co&) = delete;
    ~Co() { Reset(); }

    bool Valid() const { return static_cast<bool>(handle_); }
    Handle Release() {
        auto h = handle_;
        handle_ = {};
        return h;
    }

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// One running sequence; shared between the scheduler and a parent awaiting it.
struct CoState {
    Co::Handle handle;
    bool finished = false;
    ~CoState() {
        if (handle) handle.destroy();
    }
    // Resumes until the next wait; returns false once finished.
    bool Resume();
    bool Ready() const;  // its wait is over (deadline passed, condition true, child done)
};

namespace detail {
template <WaitKind K>
struct SimpleWait {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Co::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
}  // namespace detail

struct NextFrame : detail::SimpleWait<WaitKind::NextFrame> {};
struct EndOfFrame : detail::SimpleWait<WaitKind::EndOfFrame> {};
struct WaitSeconds : detail::SimpleWait<WaitKind::ScaledSeconds> {
    explicit WaitSeconds(double s) { seconds = s; }
};
struct WaitRealSeconds : detail::SimpleWait<WaitKind::RealSeconds> {
    explicit WaitRealSeconds(double s) { seconds = s; }
};
struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const { return condition(); }
    void await_suspend(Co::Handle h) noexcept {
        h.promise().wait = WaitKind::Until;
        h.promise().condition = std::move(condition);
    }
    void await_resume() const noexcept {}
};

}  // namespace engine
