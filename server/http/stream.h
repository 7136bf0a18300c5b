#pragma once
// A connection's byte stream for the front: plain TCP, or TLS over it, chosen per connection
// at run time so the rest of the connection's code is one for both. It keeps no timers: the
// connection keeps one deadline of its own rather than a timer started for every operation.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <memory>
#include <optional>
#include <utility>

namespace dorvik::server::http {

// A socket bound to its loop's own executor type: the type-erased default costs a copy of the
// executor for every operation.
using Socket =
    boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type>;

class ConnectionStream {
public:
    using executor_type = Socket::executor_type;

    explicit ConnectionStream(Socket socket) : tcp_(std::move(socket)) {}

    // Makes this a TLS stream; before any read or write.
    void UseTls(std::shared_ptr<boost::asio::ssl::context> context) {
        context_ = std::move(context);
        tls_.emplace(tcp_, *context_);
    }
    bool tls() const { return tls_.has_value(); }

    executor_type get_executor() noexcept { return tcp_.get_executor(); }
    Socket& socket() { return tcp_; }

    template <class Buffers, class Handler>
    void async_read_some(const Buffers& buffers, Handler&& handler) {
        if (tls_) {
            tls_->async_read_some(buffers, std::forward<Handler>(handler));
        } else {
            tcp_.async_read_some(buffers, std::forward<Handler>(handler));
        }
    }
    template <class Buffers, class Handler>
    void async_write_some(const Buffers& buffers, Handler&& handler) {
        if (tls_) {
            tls_->async_write_some(buffers, std::forward<Handler>(handler));
        } else {
            tcp_.async_write_some(buffers, std::forward<Handler>(handler));
        }
    }
    template <class Handler>
    void async_handshake(Handler&& handler) {
        tls_->async_handshake(boost::asio::ssl::stream_base::server,
                              std::forward<Handler>(handler));
    }
    template <class Handler>
    void async_shutdown(Handler&& handler) {
        tls_->async_shutdown(std::forward<Handler>(handler));
    }

private:
    Socket tcp_;
    std::shared_ptr<boost::asio::ssl::context> context_;
    // Beast's TLS stream joins a header and its body into one record, as one write.
    std::optional<boost::beast::ssl_stream<Socket&>> tls_;
};

}  // namespace dorvik::server::http
