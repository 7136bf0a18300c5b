#pragma once
// The operator's side of dorvik-server, on a thread of its own beside the players' front:
// GET /metrics on an address of its own (never the players'), and SIGHUP.
#include <functional>
#include <memory>
#include <string>

namespace dorvik::server::http {

class Operations {
public:
    Operations();
    ~Operations();
    Operations(const Operations&) = delete;
    Operations& operator=(const Operations&) = delete;

    // Serves `page()` at GET /metrics on HOST:PORT; answers the bound "HOST:PORT". Throws
    // std::runtime_error when the address cannot be bound.
    std::string ListenMetrics(const std::string& host, std::uint16_t port,
                              std::function<std::string()> page);
    // Calls `hangup` on each SIGHUP from now on (on the operations thread).
    void OnHangup(std::function<void()> hangup);
    // Starts the thread; Stop (or the destructor) ends it.
    void Start();
    void Stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace dorvik::server::http
