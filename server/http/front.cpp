#include "server/http/front.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/container/small_vector.hpp>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <vector>

#include "server/core/store.h"
#include "server/core/util.h"
#include "server/http/compression.h"
#include "server/http/cors.h"
#include "server/http/stream.h"
#include "server/http/tls.h"
#include "wire/envelope.h"
#include "wire/text.h"

namespace dorvik::server::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Threads for calls that wait on another process (a remote store), started as they are needed
// (one per call waiting at once, up to a bound); idle ones wait for the next.
class BlockingPool {
public:
    explicit BlockingPool(std::size_t max_threads) : max_(max_threads) {}
    ~BlockingPool() {
        {
            std::lock_guard lock(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }
    void Submit(std::function<void()> job) {
        std::lock_guard lock(mu_);
        jobs_.push_back(std::move(job));
        if (idle_ == 0 && threads_.size() < max_) {
            threads_.emplace_back([this] { Loop(); });
        } else {
            cv_.notify_one();
        }
    }

private:
    void Loop() {
        std::unique_lock lock(mu_);
        for (;;) {
            ++idle_;
            cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) return;  // stopping, nothing left
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    std::size_t max_;
    bool stop_ = false;
};

// Bytes of one framing line (a chunk header with its extensions) or of the trailers that must
// sit in the read buffer at once: Beast checks neither, so the buffer's own bound is what keeps
// a connection's memory bounded. Request bodies never wait in it (they go to the body as read).
constexpr std::size_t kReadBufferFloor = 64 * 1024;
// The read buffer's room from the start: Beast reads no more than the room there is (512
// bytes at least), so a request of a few KiB (a save's data) would take several receives.
constexpr std::size_t kReadBufferStart = 4 * 1024;
// Chunk extensions carry nothing this server reads; a client has no need for long ones.
constexpr std::size_t kMaxChunkExtension = 256;
// After the first failure to accept, the next tries wait this long, doubling up to the most.
constexpr std::chrono::milliseconds kAcceptRetryFirst{10};
constexpr std::chrono::milliseconds kAcceptRetryMost{250};
// Descriptors left free at the open-file limit: connections wait in the queue rather than take
// the last ones, which the store's temporary files, a certificate reload and a checked build's
// own memory checks need while the server is full (a quarter of a small limit).
constexpr rlim_t kSpareDescriptors = 16;
// A TLS client has this long to finish its handshake, and a closing one to answer our close.
constexpr std::chrono::seconds kHandshakeTimeout{10};
constexpr std::chrono::seconds kTlsCloseTimeout{1};

// A failure that can repeat as fast as the loop runs (every connection of a flood, every accept
// at the descriptor limit) is logged at most once per interval, with how many were not.
class LogOncePer {
public:
    explicit LogOncePer(std::chrono::seconds interval) : interval_(interval) {}
    void operator()(const std::string& line) {
        auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mu_);
        if (logged_ && now - last_ < interval_) {
            ++quiet_;
            return;
        }
        std::string more;
        if (quiet_ > 0) more = " (" + std::to_string(quiet_) + " more not logged)";
        // stdio, not a stream: at the descriptor limit nothing here may need a descriptor,
        // and a checked build's type checks of a stream's facets would.
        std::fprintf(stderr, "dorvik-server: %s%s\n", line.c_str(), more.c_str());
        std::fflush(stderr);
        logged_ = true;
        last_ = now;
        quiet_ = 0;
    }

private:
    std::mutex mu_;
    std::chrono::seconds interval_;
    std::chrono::steady_clock::time_point last_;
    bool logged_ = false;
    std::uint64_t quiet_ = 0;
};

// A header's value as the standard's view (this Beast has Boost's own).
std::string_view Field(const bhttp::request<bhttp::string_body>& req, bhttp::field name) {
    auto value = req[name];
    return {value.data(), value.size()};
}

// Every line of a list header, joined as one list: a client may split it over several lines.
std::string FieldList(const bhttp::request<bhttp::string_body>& req, bhttp::field name) {
    std::string joined;
    for (auto [it, end] = req.equal_range(name); it != end; ++it) {
        if (!joined.empty()) joined += ", ";
        joined.append(it->value().data(), it->value().size());
    }
    return joined;
}

// True when descriptor `fd` is among the last few the open-file limit allows. Descriptors are
// handed out lowest first, so every one below a new one is in use.
bool NearDescriptorLimit(int fd) {
    rlimit limit{};
    if (fd < 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    rlim_t spare = std::min(kSpareDescriptors, limit.rlim_cur / 4);
    return static_cast<rlim_t>(fd) + spare >= limit.rlim_cur;
}

// True when the next descriptor opened would leave the spare ones free.
bool DescriptorsToSpare(int any_fd) {
    int probe = ::fcntl(any_fd, F_DUPFD_CLOEXEC, 0);
    if (probe < 0) return false;
    bool near = NearDescriptorLimit(probe);
    ::close(probe);
    return !near;
}

// An answer's header fields in the order they are set; setting a name again (in any case)
// replaces the earlier line, as Beast's fields do, so answers read as they did when Beast
// wrote them. The views must outlive WriteHead.
class HeadFields {
public:
    void Set(std::string_view name, std::string_view value) {
        auto same = [&](const auto& line) {
            return beast::iequals(beast::string_view(line.first.data(), line.first.size()),
                                  beast::string_view(name.data(), name.size()));
        };
        lines_.erase(std::remove_if(lines_.begin(), lines_.end(), same), lines_.end());
        lines_.emplace_back(name, value);
    }
    // The status line, the fields and the blank line, into `out` (its room reused).
    void WriteHead(std::string& out, unsigned version, int status) const {
        out.clear();
        char line[13] = {'H',
                         'T',
                         'T',
                         'P',
                         '/',
                         static_cast<char>('0' + version / 10),
                         '.',
                         static_cast<char>('0' + version % 10),
                         ' ',
                         static_cast<char>('0' + status / 100),
                         static_cast<char>('0' + (status / 10) % 10),
                         static_cast<char>('0' + status % 10),
                         ' '};
        out.append(line, sizeof line);
        auto reason = bhttp::obsolete_reason(static_cast<bhttp::status>(status));
        out.append(reason.data(), reason.size());
        out += "\r\n";
        for (auto& [name, value] : lines_) {
            out += name;
            out += ": ";
            out += value;
            out += "\r\n";
        }
        out += "\r\n";
    }

private:
    boost::container::small_vector<std::pair<std::string_view, std::string_view>, 16> lines_;
};

std::string_view PathOf(std::string_view target) {
    auto q = target.find('?');
    return q == std::string_view::npos ? target : target.substr(0, q);
}

}  // namespace

std::string ContentTypeOf(std::string_view key) {
    auto dot = key.rfind('.');
    auto slash = key.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    std::string ext(key.substr(dot + 1));
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    if (ext == "webp") return "image/webp";
    if (ext == "json") return "application/json";
    if (ext == "txt") return "text/plain; charset=utf-8";
    if (ext == "mp4") return "video/mp4";
    if (ext == "ogg") return "audio/ogg";
    if (ext == "wav") return "audio/wav";
    return "application/octet-stream";
}

HttpResponse ErrorResponse(wire::Error error, const std::string& message, int status) {
    wire::Response answer = wire::ErrorAnswer({error, message, nullptr, 0, status});
    HttpResponse response;
    response.status = answer.status;
    response.body = std::move(answer.body);
    return response;
}

HttpResponse Route(Service& service, const ContentLookup& content, HttpRequest request,
                   int max_json_depth) {
    std::string_view path = PathOf(request.target);
    try {
        if (path == "/healthz") {
            if (request.method != "GET" && request.method != "HEAD") {
                return ErrorResponse(wire::Error::InvalidRequest, "Use GET for /healthz", 405);
            }
            bool healthy = service.Healthy();
            HttpResponse response;
            response.status = healthy ? 200 : 503;
            response.body = nlohmann::json{{"status", healthy ? "ok" : "unavailable"},
                                           {"title_id", service.TitleId()}}
                                .dump();
            return response;
        }
        constexpr std::string_view kContent = "/content/";
        if (path.substr(0, kContent.size()) == kContent) {
            if (request.method != "GET" && request.method != "HEAD") {
                return ErrorResponse(wire::Error::InvalidRequest, "Use GET for content", 405);
            }
            std::string key(path.substr(kContent.size()));
            std::optional<Content> found;
            if (wire::ValidContentKey(key) && content) found = content(key);
            if (!found) return ErrorResponse(wire::Error::ContentNotFound, "No such content");
            HttpResponse response;
            response.body = std::move(found->data);
            response.content_type =
                found->content_type.empty() ? ContentTypeOf(key) : found->content_type;
            response.cache = true;
            return response;
        }
        // The entity calls have paths of their own; every other call is under /Client/.
        static constexpr std::pair<std::string_view, std::string_view> kEntityCalls[] = {
            {"/Authentication/GetEntityToken", "GetEntityToken"},
            {"/Event/WriteEvents", "WriteEvents"},
            {"/CloudScript/ExecuteFunction", "ExecuteFunction"},
        };
        std::string_view name;
        for (auto& [entity_path, entity_call] : kEntityCalls)
            if (path == entity_path) name = entity_call;
        constexpr std::string_view kClient = "/Client/";
        if (name.empty() && path.substr(0, kClient.size()) == kClient) {
            name = path.substr(kClient.size());
            for (auto& entity : kEntityCalls)
                if (name == entity.second) name = {};
        }
        if (name.empty() || !wire::ValidCallName(name)) {
            return ErrorResponse(wire::Error::InvalidAPIEndpoint, "No such API endpoint");
        }
        if (request.method != "POST") {
            return ErrorResponse(wire::Error::InvalidRequest, "Calls are POST requests", 405);
        }
        if (!wire::JsonDepthWithin(request.call.body, max_json_depth)) {
            return ErrorResponse(
                wire::Error::InvalidParams,
                "The request nests deeper than " + std::to_string(max_json_depth) + " levels");
        }
        Request call = std::move(request.call);
        call.call = std::string(name);
        Response answer = service.Handle(call);
        HttpResponse response;
        response.status = answer.status;
        response.body = std::move(answer.body);
        response.retry_after_seconds = answer.retry_after_seconds;
        response.durable_mark = answer.durable_mark;
        return response;
    } catch (const std::exception& e) {
        // Only the path is logged: bodies and tickets carry player data and secrets.
        std::string shown(path.substr(0, 80));
        for (auto& c : shown) {
            if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e)
                c = '?';
        }
        std::cerr << "dorvik-server: " << shown << " failed: " << e.what() << std::endl;
        return ErrorResponse(wire::Error::ServiceUnavailable, "Internal server error", 500);
    }
}

// ---------------------------------------------------------------------------------------------

struct Session;

struct Front::Impl {
    Service& service;
    FrontOptions options;
    ContentLookup content;
    std::atomic<bool> stopping{false};
    std::atomic<bool> destroying{false};
    // Declared before the io_context: destroying it destroys the sessions still queued there,
    // and they unregister here.
    std::mutex sessions_mutex;
    std::unordered_set<Session*> sessions;
    // The connections' event loops, one thread each: a connection stays on one loop, so its
    // handlers never cross threads and a loop never wakes another to run them. Before
    // the control io_context: a connection it is still accepting belongs to a loop.
    std::vector<std::unique_ptr<asio::io_context>> loops;
    asio::io_context ioc;
    // The acceptor, the signals and the stop timer are touched only on this strand.
    asio::strand<asio::io_context::executor_type> control{asio::make_strand(ioc)};
    tcp::acceptor acceptor{control};
    asio::signal_set signals{control};
    asio::steady_timer grace_timer{control};
    asio::steady_timer accept_timer{control};
    std::chrono::milliseconds accept_retry{0};
    LogOncePer accept_log{std::chrono::seconds(10)};
    LogOncePer failure_log{std::chrono::seconds(10)};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> loop_work;
    std::size_t next_loop = 0;
    // After the io_contexts, so it is gone (its threads joined) before the io_context goes.
    BlockingPool blocking{64};

    Impl(Service& s, FrontOptions o, ContentLookup c)
        : service(s), options(std::move(o)), content(std::move(c)) {
        unsigned n = options.threads;
        if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i) loops.push_back(std::make_unique<asio::io_context>(1));
    }

    void StopLoops() {
        ioc.stop();
        for (auto& l : loops) l->stop();
    }

    void Accept();
    void AcceptFailed(const beast::error_code& ec);
    void BeginStop();
    // Runs a loop until it is stopped. An exception out of a handler (one the library throws
    // from inside a read) has already dropped that connection; the others go on.
    void RunLoop(asio::io_context& loop) {
        for (;;) {
            try {
                loop.run();
                return;
            } catch (const std::exception& e) {
                failure_log(std::string("a connection failed and was closed: ") + e.what());
            }
        }
    }
};

struct Session : std::enable_shared_from_this<Session> {
    Front::Impl* front;
    asio::io_context& loop;
    ConnectionStream stream;
    beast::flat_buffer buffer;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser;
    std::size_t header_bytes = 0;
    bool long_extension = false;
    std::function<void(std::uint64_t, beast::string_view, beast::error_code&)> on_chunk;
    std::string peer;
    bool reading = false;
    bool close_after_write = false;
    bool linger = false;
    std::shared_ptr<std::array<char, 65536>> sink;
    // The answer being written, kept here until the write is done (the head's room reused).
    std::string out_head, out_body;
    // The request being answered, for the observer.
    Clock::time_point started;
    std::string method, target;
    std::size_t bytes_in = 0;
    // How the request being answered wants its answer: the CORS origin, gzip.
    std::string cors_origin;
    bool gzip_ok = false;
    bool tls_closing = false;
    bool handshaking = false;
    // One deadline for the connection, moved by each step, and one timer that checks it: a
    // timer started and cancelled for every read and write costs more than the answer's own
    // work. When the deadline passes the socket is closed and what waits on it fails.
    asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, asio::io_context::executor_type>
        watch;
    Clock::time_point deadline = Clock::time_point::max();
    bool watching = false;
    bool timed_out = false;

    Session(Front::Impl* f, asio::io_context& l, Socket socket)
        : front(f),
          loop(l),
          stream(std::move(socket)),
          buffer(std::max(kReadBufferFloor, 2 * f->options.header_limit)),
          watch(stream.get_executor()) {
        buffer.reserve(kReadBufferStart);
        on_chunk = [this](std::uint64_t size, beast::string_view extensions,
                          beast::error_code& ec) { CheckChunk(size, extensions, ec); };
        beast::error_code ec;
        auto endpoint = stream.socket().remote_endpoint(ec);
        if (!ec) peer = endpoint.address().to_string();
        stream.socket().set_option(tcp::no_delay(true), ec);
        if (front->options.tls) stream.UseTls(front->options.tls->Current());
        if (front->options.observer) front->options.observer->Connection(1);
    }

    void Start() {
        {
            std::lock_guard lock(front->sessions_mutex);
            front->sessions.insert(this);
        }
        asio::dispatch(stream.get_executor(), [self = shared_from_this()] {
            self->stream.tls() ? self->Handshake() : self->Read();
        });
    }

    // The deadline is `d` from now, checked on time.
    void ExpiresAfter(Clock::duration d) {
        deadline = Clock::now() + d;
        if (!watching || deadline < watch.expiry()) Watch();
    }
    // The same, but checked when the timer next fires (up to the idle timeout late): for the
    // step that every request takes, so that it never moves the timer.
    void ExpiresAfterLazily(Clock::duration d, Clock::time_point now = Clock::now()) {
        deadline = now + d;
        if (!watching) Watch();
    }
    void Watch() {
        watching = true;
        watch.expires_at(deadline);
        // Weak: a pending check keeps no connection open.
        watch.async_wait([weak = weak_from_this()](beast::error_code ec) {
            if (ec) return;  // moved, or the connection is gone
            auto self = weak.lock();
            if (!self) return;
            self->watching = false;
            if (self->deadline == Clock::time_point::max()) return;
            if (Clock::now() < self->deadline) return self->Watch();
            self->timed_out = true;
            beast::error_code close_ec;
            self->stream.socket().close(close_ec);
        });
    }

    // A failed handshake (a scanner, a client that does not trust the certificate, plain
    // HTTP) closes this connection only; plain HTTP is told, in plain HTTP, to use https.
    void Handshake() {
        ExpiresAfter(kHandshakeTimeout);
        handshaking = true;
        stream.async_handshake([self = shared_from_this()](beast::error_code ec) {
            self->handshaking = false;
            if (!ec) return self->Read();
            if (self->timed_out) ec = beast::error::timeout;
            if (!IsPlainHttpOnTls(ec)) {
                self->front->failure_log("a TLS handshake failed: " + HandshakeFailure(ec));
                return self->CloseSocket();
            }
            auto answer = PlainHttpOnTlsAnswer();
            asio::async_write(self->stream.socket(), asio::buffer(answer.data(), answer.size()),
                              [self](beast::error_code, std::size_t) { self->CloseSocket(); });
        });
    }

    ~Session() {
        if (front->options.observer) front->options.observer->Connection(-1);
        std::lock_guard lock(front->sessions_mutex);
        front->sessions.erase(this);
        if (front->stopping && !front->destroying && front->sessions.empty()) {
            asio::post(front->control, [f = front] { f->grace_timer.cancel(); });
        }
    }

    void Read() {
        if (front->stopping) return Close();
        parser.emplace();
        parser->body_limit(front->options.body_limit);
        parser->header_limit(static_cast<std::uint32_t>(front->options.header_limit));
        parser->on_chunk_header(on_chunk);
        header_bytes = 0;
        long_extension = false;
        ExpiresAfter(front->options.idle_timeout);
        reading = true;
        bhttp::async_read_header(stream, buffer, *parser,
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     self->header_bytes = n;
                                     self->OnHeader(ec);
                                 });
    }

    // Each chunk's header, before its data: a long extension is refused, and so are trailers
    // that take the headers past their limit. The last chunk's header is seen once its trailers
    // are all in the buffer, right after its line.
    void CheckChunk(std::uint64_t size, beast::string_view extensions, beast::error_code& ec) {
        if (extensions.size() > kMaxChunkExtension) {
            long_extension = true;
            ec = bhttp::error::bad_chunk_extension;
            return;
        }
        if (size != 0) return;
        auto data = buffer.cdata();
        const char* begin = static_cast<const char*>(data.data());
        const char* end = begin + data.size();
        const char* line_end = extensions.data() + extensions.size();
        if (line_end < begin || line_end > end) return;  // the buffer's bound still holds
        std::string_view rest(line_end, static_cast<std::size_t>(end - line_end));
        auto blank = rest.find("\r\n\r\n");
        std::size_t trailers = blank == std::string_view::npos ? rest.size() : blank + 2;
        if (header_bytes + trailers > front->options.header_limit) ec = bhttp::error::header_limit;
    }

    // A client that asks before sending its body is told to go on (an oversized one has been
    // refused from its headers already); the others send theirs straight away.
    void OnHeader(beast::error_code ec) {
        if (ec || parser->is_done()) return OnRead(ec);
        auto expect = parser->get()[bhttp::field::expect];
        if (!beast::iequals(expect, "100-continue")) return ReadBody();
        auto go_on =
            std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_, 11);
        bhttp::async_write(
            stream, *go_on,
            [self = shared_from_this(), go_on](beast::error_code write_ec, std::size_t) {
                if (write_ec) return self->Close();
                self->ReadBody();
            });
    }

    void ReadBody() {
        bhttp::async_read(
            stream, buffer, *parser,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    // Runs on the session's loop when the front stops: an idle connection is closed now, a
    // busy one after its answer.
    void Shutdown() {
        close_after_write = true;
        // A handshake still going has sent no request to answer.
        if (handshaking || (reading && buffer.size() == 0 && !parser->got_some())) {
            beast::error_code ec;
            stream.socket().shutdown(tcp::socket::shutdown_both, ec);
            stream.socket().close(ec);
        }
    }

    void OnRead(beast::error_code ec) {
        reading = false;
        started = Clock::now();
        method.clear();
        target.clear();
        bytes_in = 0;
        cors_origin.clear();
        gzip_ok = false;
        if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout ||
            ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
            ec == asio::error::bad_descriptor) {
            return Close();
        }
        if (ec == bhttp::error::body_limit) {
            // Refused from its Content-Length or as soon as the limit is crossed: the rest of
            // the body is never read.
            return WriteError(413, "The request body is larger than " +
                                       std::to_string(front->options.body_limit) + " bytes");
        }
        if (ec == bhttp::error::header_limit) {
            return WriteError(431, "The request headers and trailers are larger than " +
                                       std::to_string(front->options.header_limit) + " bytes");
        }
        if (ec == bhttp::error::buffer_overflow) {
            // A chunk line or trailers longer than the read buffer, so never complete in it.
            return WriteError(431, "A chunk line or the trailers are too large");
        }
        if (ec == bhttp::error::bad_chunk_extension && long_extension) {
            return WriteError(400, "A chunk extension is longer than " +
                                       std::to_string(kMaxChunkExtension) + " bytes");
        }
        if (ec) return WriteError(400, "Malformed HTTP request");
        // The call's own time is not the client's to be timed by.
        deadline = Clock::time_point::max();

        auto& req = parser->get();
        HttpRequest request;
        request.method = std::string(req.method_string());
        request.target = std::string(req.target());
        request.call.content_type = std::string(req[bhttp::field::content_type]);
        auto ticket = req["X-Authorization"];
        if (ticket.empty()) ticket = req["X-Authentication"];
        // An entity token is the session ticket under another name (see handlers_entity.cpp).
        if (ticket.empty()) ticket = req["X-EntityToken"];
        request.call.ticket = std::string(ticket);
        request.call.remote = RemoteOf(req);
        request.call.body = std::move(req.body());
        if (front->options.observer) {
            method = request.method;
            target = request.target;
            bytes_in = request.call.body.size();
        }
        bool wants_keep_alive = req.keep_alive();
        unsigned version = req.version();
        bool head = req.method() == bhttp::verb::head;
        if (auto& cors = front->options.cors) {
            cors_origin = cors->AllowOriginFor(Field(req, bhttp::field::origin));
            if (auto preflight =
                    cors->Preflight(request.method, Field(req, bhttp::field::origin),
                                    Field(req, bhttp::field::access_control_request_method)))
                return Answer(std::move(*preflight), wants_keep_alive, version, head);
        }
        gzip_ok = AcceptsGzip(FieldList(req, bhttp::field::accept_encoding));
        if (auto refused = DecodeRequestBody(FieldList(req, bhttp::field::content_encoding),
                                             request.call.body, front->options.body_limit))
            return Answer(std::move(*refused), wants_keep_alive, version, head);
        if (front->service.StoreIsRemote()) {
            Later later{shared_from_this(), asio::make_work_guard(loop), wants_keep_alive, version,
                        head};
            // The call waits on the database's round trips; a loop thread asleep in one would
            // serve nobody else meanwhile.
            front->blocking.Submit(
                [later = std::move(later), request = std::move(request)]() mutable {
                    auto& f = *later.self->front;
                    HttpResponse answer =
                        Route(f.service, f.content, std::move(request), f.options.max_json_depth);
                    // A local store beside remote ranks: this thread may sleep in its sync.
                    if (answer.durable_mark != 0) {
                        std::promise<bool> durable;
                        f.service.WhenDurable(answer.durable_mark,
                                              [&](bool ok) { durable.set_value(ok); });
                        if (!durable.get_future().get())
                            answer = ErrorResponse(wire::Error::ServiceUnavailable,
                                                   "The store is unavailable");
                    }
                    later(std::move(answer));
                });
            return;
        }
        // A local store: the call runs here; a write it makes is committed at once and its
        // answer waits for the sync that makes it durable, which many writes share.
        HttpResponse answer = Route(front->service, front->content, std::move(request),
                                    front->options.max_json_depth);
        const std::uint64_t mark = answer.durable_mark;
        if (mark == 0) return Answer(std::move(answer), wants_keep_alive, version, head);
        Later later{shared_from_this(), asio::make_work_guard(loop), wants_keep_alive, version,
                    head};
        front->service.WhenDurable(mark, [later = std::move(later), held = std::move(answer),
                                          started = started,
                                          committed = Clock::now()](bool durable) mutable {
            if (auto& observer = later.self->front->options.observer)
                observer->Write(committed - started, Clock::now() - committed);
            if (!durable)
                held = ErrorResponse(wire::Error::ServiceUnavailable, "The store is unavailable");
            later(std::move(held));
        });
    }

    // An answer made on another thread, posted back to the connection's loop. The work guard
    // keeps that loop running meanwhile, so a stop still answers the request.
    struct Later {
        std::shared_ptr<Session> self;
        asio::executor_work_guard<asio::io_context::executor_type> guard;
        bool wants_keep_alive;
        unsigned version;
        bool head;
        void operator()(HttpResponse answer) {
            auto executor = self->stream.get_executor();
            asio::post(executor, [self = std::move(self), answer = std::move(answer),
                                  keep_alive = wants_keep_alive, version = version, head = head,
                                  guard = std::move(guard)]() mutable {
                self->Answer(std::move(answer), keep_alive, version, head);
            });
        }
    };

    void Answer(HttpResponse answer, bool wants_keep_alive, unsigned version, bool head) {
        bool keep_alive = wants_keep_alive && !front->stopping && !close_after_write;
        Write(std::move(answer), keep_alive, version, head);
    }

    std::string RemoteOf(const bhttp::request<bhttp::string_body>& req) const {
        if (front->options.trusted_proxy.empty() || peer != front->options.trusted_proxy) {
            return peer;
        }
        auto field = req["X-Forwarded-For"];
        std::string_view forwarded(field.data(), field.size());
        auto comma = forwarded.rfind(',');
        if (comma != std::string_view::npos) forwarded = forwarded.substr(comma + 1);
        while (!forwarded.empty() && forwarded.front() == ' ') forwarded.remove_prefix(1);
        while (!forwarded.empty() && forwarded.back() == ' ') forwarded.remove_suffix(1);
        if (forwarded.empty() || forwarded.size() > 64) return peer;
        return std::string(forwarded);
    }

    void WriteError(int status, const std::string& message) {
        linger = true;
        Write(ErrorResponse(wire::Error::InvalidRequest, message, status), false, 11, false);
    }

    void Write(HttpResponse answer, bool keep_alive, unsigned version, bool head) {
        HeadFields fields;
        fields.Set("Server", "dorvik-server");
        if (!answer.content_type.empty()) fields.Set("Content-Type", answer.content_type);
        for (auto& [name, value] : answer.headers) fields.Set(name, value);
        std::string vary;
        if (auto& cors = front->options.cors) {
            if (!cors_origin.empty()) fields.Set("Access-Control-Allow-Origin", cors_origin);
            if (cors->VariesByOrigin()) vary = "Origin";
        }
        std::string packed;
        bool gzip = false;
        if (!head && WorthCompressing(answer.content_type, answer.body.size())) {
            vary += vary.empty() ? "Accept-Encoding" : ", Accept-Encoding";
            if (gzip_ok) {
                packed = Gzip(answer.body);
                gzip = packed.size() < answer.body.size();
            }
        }
        if (gzip) fields.Set("Content-Encoding", "gzip");
        if (!vary.empty()) fields.Set("Vary", vary);
        std::string retry_after;
        if (answer.status == 429 && answer.retry_after_seconds > 0) {
            retry_after = std::to_string(answer.retry_after_seconds);
            fields.Set("Retry-After", retry_after);
        }
        if (answer.cache) {
            fields.Set("Cache-Control", "public, max-age=60");
            fields.Set("X-Content-Type-Options", "nosniff");
        } else {
            fields.Set("Cache-Control", "no-store");
        }
        // HTTP/1.1 keeps the connection unless told; HTTP/1.0 closes it unless told.
        if (version >= 11 && !keep_alive) fields.Set("Connection", "close");
        if (version < 11 && keep_alive) fields.Set("Connection", "keep-alive");
        std::size_t size = gzip ? packed.size() : answer.body.size();
        std::array<char, 24> digits{};
        if (answer.status != 204) {  // 204 has no body to size
            auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), size);
            (void)ec;
            fields.Set("Content-Length", std::string_view(digits.data(), end - digits.data()));
        }
        Clock::time_point now = Clock::now();
        if (auto& observer = front->options.observer) {
            observer->Request({peer, method, target, answer.status, answer.body, now - started,
                               bytes_in, head ? 0 : size});
        }
        fields.WriteHead(out_head, version, answer.status);
        out_body.clear();  // a HEAD answer sends no body
        if (!head) out_body = gzip ? std::move(packed) : std::move(answer.body);
        ExpiresAfterLazily(std::chrono::seconds(30), now);
        // The head and the body in one gathered write: one send for the whole answer.
        std::array<asio::const_buffer, 2> buffers{asio::buffer(out_head), asio::buffer(out_body)};
        asio::async_write(
            stream, buffers,
            [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                if (ec) return self->Close();
                if (!keep_alive) return self->linger ? self->Linger(0) : self->Close();
                // This Asio tries every read before waiting for it, so the next request's read
                // starts after the loop's other ready work: by then the client has more often
                // sent it, and the attempt finds it rather than nothing.
                auto executor = self->stream.get_executor();
                asio::defer(executor, [self = std::move(self)] { self->Read(); });
            });
    }

    // After refusing a request whose body is still arriving: stop sending, then read and drop
    // what the client still sends for a moment, so that closing does not reset the connection
    // before the client has read the refusal. Bounded in time and bytes.
    void Linger(std::size_t drained) {
        if (drained == 0) {
            beast::error_code ec;
            stream.socket().shutdown(tcp::socket::shutdown_send, ec);
            ExpiresAfter(std::chrono::seconds(2));
            sink = std::make_shared<std::array<char, 65536>>();
        }
        if (drained > 8 * front->options.body_limit) return Close();
        stream.async_read_some(asio::buffer(*sink), [self = shared_from_this(), drained](
                                                        beast::error_code ec, std::size_t n) {
            if (ec) return self->Close();
            self->Linger(drained + n);
        });
    }

    // A TLS connection says it is closing (close_notify) first, briefly.
    void Close() {
        if (stream.tls() && !tls_closing && stream.socket().is_open()) {
            tls_closing = true;
            ExpiresAfter(kTlsCloseTimeout);
            stream.async_shutdown(
                [self = shared_from_this()](beast::error_code) { self->CloseSocket(); });
            return;
        }
        CloseSocket();
    }

    void CloseSocket() {
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream.socket().close(ec);
    }
};

void Front::Impl::Accept() {
    asio::io_context& loop = *loops[next_loop++ % loops.size()];
    auto peer = std::make_shared<Socket>(loop.get_executor());
    acceptor.async_accept(*peer, [self = this, &loop, peer](beast::error_code ec) {
        Socket& socket = *peer;
        if (self->stopping || !self->acceptor.is_open()) return;
        if (ec && ec != asio::error::connection_aborted) return self->AcceptFailed(ec);
        self->accept_retry = std::chrono::milliseconds(0);
        bool full = false;
        if (!ec) {
            full = NearDescriptorLimit(socket.native_handle());
            try {
                std::make_shared<Session>(self, loop, std::move(socket))->Start();
            } catch (const std::exception& e) {
                self->failure_log(std::string("a connection could not be set up: ") + e.what());
            }
        }
        if (full) return self->AcceptFailed(asio::error::no_descriptors);
        self->Accept();
    });
}

// Out of descriptors (or memory, or down to the spare descriptors) the waiting connection stays
// queued, and accepting again at once fails again at once: wait a little, longer while it
// lasts, and try again. Connections queue meanwhile and are served as soon as others close.
void Front::Impl::AcceptFailed(const beast::error_code& ec) {
    accept_retry = accept_retry.count() == 0 ? kAcceptRetryFirst
                                             : std::min(accept_retry * 2, kAcceptRetryMost);
    accept_log("cannot accept connections (" + std::string(std::strerror(ec.value())) +
               "); trying again");
    accept_timer.expires_after(accept_retry);
    accept_timer.async_wait([self = this](beast::error_code timer_ec) {
        if (timer_ec || self->stopping || !self->acceptor.is_open()) return;
        if (!DescriptorsToSpare(self->acceptor.native_handle()))
            return self->AcceptFailed(asio::error::no_descriptors);
        self->Accept();
    });
}

void Front::Impl::BeginStop() {
    if (stopping.exchange(true)) return;
    beast::error_code ec;
    acceptor.close(ec);
    accept_timer.cancel();
    signals.cancel(ec);
    std::vector<std::weak_ptr<Session>> live;
    {
        std::lock_guard lock(sessions_mutex);
        for (Session* s : sessions) live.push_back(s->weak_from_this());
    }
    for (auto& weak : live) {
        if (auto s = weak.lock()) {
            asio::post(s->stream.get_executor(), [s] { s->Shutdown(); });
        }
    }
    work.reset();
    loop_work.clear();
    if (live.empty()) return;
    // A client that never finishes its request must not hold the stop up for ever.
    grace_timer.expires_after(options.stop_grace);
    grace_timer.async_wait([self = this](beast::error_code timer_ec) {
        if (!timer_ec) self->StopLoops();
    });
}

Front::Front(Service& service, FrontOptions options, ContentLookup content)
    : impl_(std::make_unique<Impl>(service, std::move(options), std::move(content))) {}

Front::~Front() {
    impl_->destroying = true;
    impl_->StopLoops();
}

std::string Front::Listen() {
    auto& o = impl_->options;
    beast::error_code ec;
    tcp::endpoint endpoint;
    auto address = asio::ip::make_address(o.host, ec);
    if (!ec) {
        endpoint = tcp::endpoint(address, o.port);
    } else {
        // A host name ("localhost"): its first address.
        tcp::resolver resolver(impl_->ioc);
        auto found = resolver.resolve(o.host, std::to_string(o.port), ec);
        if (ec || found.empty()) throw std::runtime_error("unknown host to listen on: " + o.host);
        endpoint = found.begin()->endpoint();
    }
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        throw std::runtime_error("cannot listen on " + o.host + ":" + std::to_string(o.port) +
                                 ": " + ec.message());
    }
    impl_->work.emplace(impl_->ioc.get_executor());
    for (auto& l : impl_->loops) impl_->loop_work.push_back(asio::make_work_guard(*l));
    impl_->Accept();
    auto bound = acceptor.local_endpoint();
    std::string host = bound.address().to_string();
    if (bound.address().is_v6()) host = "[" + host + "]";
    return host + ":" + std::to_string(bound.port());
}

void Front::StopOnSignals() {
    impl_->signals.add(SIGINT);
    impl_->signals.add(SIGTERM);
    impl_->signals.async_wait([impl = impl_.get()](beast::error_code ec, int) {
        if (!ec) impl->BeginStop();
    });
}

void Front::Run() {
    std::vector<std::thread> threads;
    threads.reserve(impl_->loops.size());
    for (auto& l : impl_->loops)
        threads.emplace_back([impl = impl_.get(), loop = l.get()] { impl->RunLoop(*loop); });
    impl_->RunLoop(impl_->ioc);  // the acceptor, the signals and the stop
    for (auto& t : threads) t.join();
}

void Front::Stop() {
    asio::post(impl_->control, [impl = impl_.get()] { impl->BeginStop(); });
}

}  // namespace dorvik::server::http
