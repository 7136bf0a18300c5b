#pragma once
// Lifetime tokens: an owner holds a Lifetime, observers hold a LifetimeWatch.
// When the owner dies (or is destroyed by the engine) every watch reads expired,
// so callbacks across frames never reach a dangling object.
#include <memory>

namespace engine {

class LifetimeWatch {
public:
    LifetimeWatch() = default;
    explicit LifetimeWatch(std::weak_ptr<const bool> token) : token_(std::move(token)) {}
    // True while the owner exists and has not been destroyed.
    bool Alive() const {
        auto t = token_.lock();
        return t && *t;
    }
    bool Empty() const {
        return !token_.owner_before(std::weak_ptr<const bool>{}) &&
               !std::weak_ptr<const bool>{}.owner_before(token_);
    }

private:
    std::weak_ptr<const bool> token_;
};

class Lifetime {
public:
    Lifetime() : token_(std::make_shared<bool>(true)) {}
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }
    ~Lifetime() { *token_ = false; }

    LifetimeWatch Watch() const { return LifetimeWatch(token_); }
    // Marks the owner as destroyed before its memory goes (the engine's deferred destroy).
    void Kill() { *token_ = false; }
    bool Alive() const { return *token_; }

private:
    std::shared_ptr<bool> token_;
};

}  // namespace engine
