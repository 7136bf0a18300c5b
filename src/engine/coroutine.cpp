/*
 * Runs sequences by polling. Each co_await records in the promise what it waits for, Ready tests
 * that record, and Resume clears it and runs the body to its next wait. A nested sequence is held
 * by its parent's promise and moves on when the parent is polled.
 */
#include "engine/coroutine.h"

#include "engine/time.h"

namespace engine {

Co::promise_type::ChildAwaiter Co::promise_type::await_transform(Co child) {
    auto state = std::make_shared<CoState>();
    // Ownership of the frame moves to the CoState, so the Co's destructor does not destroy it as
    // well.
    state->handle = child.Release();
    // The nested sequence runs at once up to its first wait, like a fresh start.
    if (state->handle) state->Resume();
    return ChildAwaiter{std::move(state), this};
}

bool Co::promise_type::ChildAwaiter::await_ready() const noexcept {
    // A child that ended in its first run never suspends the parent.
    return !state || state->finished;
}

void Co::promise_type::ChildAwaiter::await_suspend(std::coroutine_handle<>) noexcept {
    parent->wait = WaitKind::Child;
    parent->child = state;
}

template <WaitKind K>
void detail::SimpleWait<K>::await_suspend(Co::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = K;
    // The deadline is fixed on suspending: a 0.3 s wait begun at 10.0 ends at 10.3.
    if constexpr (K == WaitKind::ScaledSeconds) p.until_time = Time::TimeSinceStart() + seconds;
    if constexpr (K == WaitKind::RealSeconds)
        p.until_time = Time::UnscaledTimeSinceStart() + seconds;
}
// The template body is visible only in this file, so each kind used elsewhere needs its
// instantiation here.
template struct detail::SimpleWait<WaitKind::NextFrame>;
template struct detail::SimpleWait<WaitKind::EndOfFrame>;
template struct detail::SimpleWait<WaitKind::ScaledSeconds>;
template struct detail::SimpleWait<WaitKind::RealSeconds>;

bool CoState::Resume() {
    if (finished || !handle) return false;
    auto& p = handle.promise();
    // Cleared before resuming, because the body's next co_await fills these fields again.
    p.wait = WaitKind::None;
    p.child.reset();
    p.condition = nullptr;
    handle.resume();
    if (p.done) {
        finished = true;
        // The frame stays suspended at its end until destroyed here; the emptied handle keeps
        // ~CoState from destroying it twice.
        handle.destroy();
        handle = {};
        return false;
    }
    return true;
}

bool CoState::Ready() const {
    if (finished || !handle) return false;
    const auto& p = handle.promise();
    switch (p.wait) {
        case WaitKind::None:
        case WaitKind::NextFrame:
        case WaitKind::EndOfFrame:
            return true;
        case WaitKind::ScaledSeconds:
            // The small tolerance stops rounding in the clock from costing an extra frame.
            return Time::TimeSinceStart() >= p.until_time - 1e-9;
        case WaitKind::RealSeconds:
            return Time::UnscaledTimeSinceStart() >= p.until_time - 1e-9;
        case WaitKind::Until:
            return !p.condition || p.condition();
        case WaitKind::Child: {
            if (!p.child || p.child->finished) return true;
            // A nested sequence advances on the parent's turn.
            auto* child = p.child.get();
            if (child->Ready() && !child->Resume()) return true;
            return false;
        }
    }
    return true;
}

}  // namespace engine
