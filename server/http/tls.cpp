/*
 * Builds OpenSSL server contexts from a certificate chain and a key file, and swaps them while the
 * server runs. MakeServerContext does the checking and loading; the TlsFiles constructor and
 * Reload both go through it, so a pair has to pass the same tests at start and later. The mutex
 * guards just the pointer to the current context, and a connection that holds an older shared_ptr
 * keeps that context alive. The other functions turn handshake errors into an answer or a log
 * text.
 */
#include "server/http/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace dorvik::server::http {

namespace ssl = boost::asio::ssl;

namespace {

// OpenSSL's reason for the last failure, e.g. "no start line" for a file that is not PEM.
std::string OpenSslReason() {
    // Empties this thread's error queue and keeps the newest entry, so nothing stale is left for a
    // later OpenSSL call.
    unsigned long code = 0;
    unsigned long last = 0;
    while ((code = ERR_get_error()) != 0) last = code;
    if (last == 0) return "unknown error";
    const char* reason = ERR_reason_error_string(last);
    return reason ? reason : "error " + std::to_string(ERR_GET_REASON(last));
}

// An unreadable file is told as such, before OpenSSL's less telling words for it.
void CheckReadable(const char* what, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error(std::string("cannot read the TLS ") + what + " " + path + ": " +
                                 std::strerror(errno));
    }
}

}  // namespace

std::shared_ptr<ssl::context> MakeServerContext(const std::string& cert_path,
                                                const std::string& key_path) {
    CheckReadable("certificate", cert_path);
    CheckReadable("key", key_path);
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    SSL_CTX* ctx = context->native_handle();
    // The error queue is per thread; entries left by earlier calls could otherwise be reported as
    // the reason for a failure below.
    ERR_clear_error();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(
        ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // An encrypted key is refused rather than asked for on a terminal nobody watches.
    SSL_CTX_set_default_passwd_cb(ctx, [](char*, int, int, void*) { return 0; });
    if (SSL_CTX_use_certificate_chain_file(ctx, cert_path.c_str()) != 1) {
        throw std::runtime_error("cannot use the TLS certificate " + cert_path + ": " +
                                 OpenSslReason());
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, key_path.c_str(), SSL_FILETYPE_PEM) != 1) {
        // Also where the key is not the certificate's ("key values mismatch").
        throw std::runtime_error("cannot use the TLS key " + key_path + ": " + OpenSslReason());
    }
    if (SSL_CTX_check_private_key(ctx) != 1) {
        throw std::runtime_error("the TLS key " + key_path + " does not match the certificate " +
                                 cert_path + ": " + OpenSslReason());
    }
    return context;
}

// Relies on the paths being declared before current_: members are initialised in that order, and
// the parameters are already moved from.
TlsFiles::TlsFiles(std::string cert_path, std::string key_path)
    : cert_path_(std::move(cert_path)),
      key_path_(std::move(key_path)),
      current_(MakeServerContext(cert_path_, key_path_)) {}

TlsFiles::~TlsFiles() = default;

bool TlsFiles::Reload(std::string& error) {
    try {
        // Built before the lock is taken: reading files does not block Current(), and a throw here
        // leaves current_ untouched.
        auto fresh = MakeServerContext(cert_path_, key_path_);
        std::lock_guard lock(mutex_);
        current_ = std::move(fresh);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool IsPlainHttpOnTls(const boost::system::error_code& ec) {
    // Error numbers mean something only within their category, so the category is compared first.
    return ec.category() == boost::asio::error::get_ssl_category() &&
           ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == SSL_R_HTTP_REQUEST;
}

std::string_view PlainHttpOnTlsAnswer() {
    // Content-Length is written by hand: 40 characters and the newline make 41. Change both
    // together.
    static constexpr std::string_view kAnswer =
        "HTTP/1.1 400 Bad Request\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Content-Length: 41\r\n"
        "Connection: close\r\n"
        "\r\n"
        "This port speaks HTTPS: use an https URL\n";
    return kAnswer;
}

std::string HandshakeFailure(const boost::system::error_code& ec) {
    if (ec.category() == boost::asio::error::get_ssl_category()) {
        const char* reason = ERR_reason_error_string(static_cast<unsigned long>(ec.value()));
        if (reason) return reason;
    }
    return ec.message();
}

std::shared_ptr<ssl::context> TlsFiles::Current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

}  // namespace dorvik::server::http
