/*
 * Runs a small HTTP listener and a SIGHUP handler on one background thread with its own event
 * loop. Setup calls store the callbacks and queue the first waits; Start then runs the loop, and
 * each wait queues its successor. Callbacks are stored without a lock, so set them before Start.
 * They share the one thread, so a slow page also delays SIGHUP handling and other scrapes.
 */
#include "server/http/operations.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace dorvik::server::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

// The io_context comes first so that it is destroyed last, after the acceptor and signal set that
// use it.
struct Operations::Impl {
    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    asio::signal_set signals{ioc};
    std::function<std::string()> page;
    std::function<void()> hangup;
    std::thread thread;

    void Accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (!acceptor.is_open()) return;
            if (!ec) Serve(std::move(socket));
            Accept();
        });
    }

    // One request per connection, bounded in size and time; the scraper reconnects.
    void Serve(tcp::socket socket) {
        // Everything the asynchronous read and write refer to lives here. The handlers hold the
        // shared pointer, so it lasts until the last of them is done, then closes the socket.
        struct Scrape {
            beast::tcp_stream stream;
            beast::flat_buffer buffer{8192};
            bhttp::request_parser<bhttp::empty_body> parser;
            bhttp::response<bhttp::string_body> response;
            explicit Scrape(tcp::socket s) : stream(std::move(s)) {}
        };
        auto scrape = std::make_shared<Scrape>(std::move(socket));
        scrape->parser.header_limit(8192);
        // Set once and not renewed, so reading, building the page and writing share the same ten
        // seconds.
        scrape->stream.expires_after(std::chrono::seconds(10));
        bhttp::async_read(
            scrape->stream, scrape->buffer, scrape->parser,
            [this, scrape](beast::error_code ec, std::size_t) {
                if (ec) return;
                const auto& req = scrape->parser.get();
                auto& res = scrape->response;
                res.version(req.version());
                res.keep_alive(false);
                res.set(bhttp::field::server, "dorvik-server");
                if (req.target() == "/metrics" &&
                    (req.method() == bhttp::verb::get || req.method() == bhttp::verb::head)) {
                    res.result(bhttp::status::ok);
                    res.set(bhttp::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
                    res.body() = page ? page() : std::string();
                } else {
                    res.result(bhttp::status::not_found);
                    res.set(bhttp::field::content_type, "text/plain; charset=utf-8");
                    res.body() = "only GET /metrics here\n";
                }
                res.prepare_payload();
                // Cleared only after prepare_payload has set Content-Length, so HEAD reports the
                // size GET would send, without the body.
                if (req.method() == bhttp::verb::head) res.body().clear();
                bhttp::async_write(scrape->stream, res, [scrape](beast::error_code, std::size_t) {
                    beast::error_code ignored;
                    scrape->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
                });
            });
    }

    // A wait reports one signal, so it must be queued again. Doing that after the callback keeps
    // two runs from overlapping.
    void WaitHangup() {
        signals.async_wait([this](beast::error_code ec, int) {
            if (ec) return;
            if (hangup) hangup();
            WaitHangup();
        });
    }
};

Operations::Operations() : impl_(std::make_unique<Impl>()) {}

Operations::~Operations() {
    Stop();
}

std::string Operations::ListenMetrics(const std::string& host, std::uint16_t port,
                                      std::function<std::string()> page) {
    impl_->page = std::move(page);
    beast::error_code ec;
    // A literal address is used as it is; any other host is resolved, blocking, and only the first
    // address found is bound.
    auto address = asio::ip::make_address(host, ec);
    tcp::endpoint endpoint;
    if (!ec) {
        endpoint = tcp::endpoint(address, port);
    } else {
        tcp::resolver resolver(impl_->ioc);
        auto found = resolver.resolve(host, std::to_string(port), ec);
        if (ec || found.empty()) throw std::runtime_error("unknown metrics host: " + host);
        endpoint = found.begin()->endpoint();
    }
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    // Lets a restarted server bind again while old connections on the port linger in TIME_WAIT.
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(64, ec);
    if (ec) {
        throw std::runtime_error("cannot listen for metrics on " + host + ":" +
                                 std::to_string(port) + ": " + ec.message());
    }
    impl_->Accept();
    // Asks the socket, not the arguments: with port 0 the system picks the port. IPv6 gets
    // brackets, as in [::1]:9100, to set the port apart.
    auto bound = acceptor.local_endpoint();
    std::string shown = bound.address().to_string();
    if (bound.address().is_v6()) shown = "[" + shown + "]";
    return shown + ":" + std::to_string(bound.port());
}

void Operations::OnHangup(std::function<void()> hangup) {
    impl_->hangup = std::move(hangup);
    impl_->signals.add(SIGHUP);
    impl_->WaitHangup();
}

void Operations::Start() {
    impl_->thread = std::thread([impl = impl_.get()] {
        // Keeps run() from returning while nothing is queued, for instance when neither a listener
        // nor SIGHUP was set up.
        auto work = asio::make_work_guard(impl->ioc);
        impl->ioc.run();
    });
}

// Drops scrapes in progress instead of finishing them, and waits for a callback already running. A
// second call, or one without Start, finds no thread to join. It must not be called from a
// callback, since the thread would then join itself. Nothing restarts the loop, so a stop is
// final.
void Operations::Stop() {
    if (!impl_) return;
    impl_->ioc.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace dorvik::server::http
