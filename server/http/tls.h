#pragma once
// TLS on the players' port: the certificate chain and private key, read at start and again on
// SIGHUP. A connection keeps the context it was accepted with; new ones take the newest.
#include <boost/system/error_code.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace boost::asio::ssl {
class context;
}

namespace dorvik::server::http {

class TlsFiles {
public:
    // Reads both files (PEM: the certificate chain, then the key that matches it). Throws
    // std::runtime_error naming the file and what is wrong with it.
    TlsFiles(std::string cert_path, std::string key_path);
    ~TlsFiles();
    TlsFiles(const TlsFiles&) = delete;
    TlsFiles& operator=(const TlsFiles&) = delete;

    // Reads the files again. On failure the old certificate stays in use, and `error` says why.
    bool Reload(std::string& error);
    // The context for a new connection; never null.
    std::shared_ptr<boost::asio::ssl::context> Current() const;

private:
    std::string cert_path_;
    std::string key_path_;
    mutable std::mutex mutex_;
    std::shared_ptr<boost::asio::ssl::context> current_;
};

// A server context for the two files, TLS 1.2 at least; throws as TlsFiles does.
std::shared_ptr<boost::asio::ssl::context> MakeServerContext(const std::string& cert_path,
                                                             const std::string& key_path);

// True when a handshake failed because the client sent plain HTTP to the TLS port.
bool IsPlainHttpOnTls(const boost::system::error_code& ec);
// What such a client is answered, in plain HTTP, so its developer learns what went wrong.
std::string_view PlainHttpOnTlsAnswer();
// A handshake failure for the log: OpenSSL's reason, or the error's own message.
std::string HandshakeFailure(const boost::system::error_code& ec);

}  // namespace dorvik::server::http
