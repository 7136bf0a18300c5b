/*
 * Tests the HTTP front at two levels. The FrontRoute tests pass a hand-built HttpRequest straight
 * to Route() and look at the answer, with no socket or thread involved. The FrontServe tests start
 * a Front on a loopback port through RunningFront and speak raw HTTP/1.1 to it over blocking
 * sockets, mostly with Post() and Exchange(). Behind both sits an EchoService, which records what
 * it was handed under a mutex and leaves it to the test when a pending sync reports. In the served
 * tests the service is declared before RunningFront and the sockets after it, so the sockets close
 * first and the front has stopped before the service goes.
 */
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 with the sanitizers reports an optional inside Beast's response parser as maybe
// uninitialised once inlined; the warning is about the library's code, not ours.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "server/http/front.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "server/core/store.h"
#include "server/http/compression.h"
#include "server/http/cors.h"

namespace dorvik::server::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

// Answers every call with what it was given, so the tests see what the front hands over.
class EchoService : public Service {
public:
    // The request is recorded before anything else, so a test that sees Calls() rise knows the
    // call is inside the service, even while "Slow" is still sleeping. The lock covers only the
    // push: held over the sleep, it would block Calls() for 300 ms.
    Response Handle(const Request& request) override {
        {
            std::lock_guard lock(mutex);
            seen.push_back(request);
        }
        if (request.call == "Slow") std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Response response;
        // A write whose durability comes later, as a local store's does.
        if (request.call == "Write") response.durable_mark = 7;
        if (request.call == "Throttled") {
            response.status = 429;
            response.retry_after_seconds = 7;
        }
        response.body = nlohmann::json{{"call", request.call}}.dump();
        // "Echo" sends the body back unchanged, so the size and content of the answer are in the
        // hands of the test; the gzip cases depend on both.
        if (request.call == "Echo") response.body = request.body;
        return response;
    }
    bool Healthy() override { return healthy; }
    const std::string& TitleId() const override { return title; }
    // There is no Admin behind this service to return a reference to, so throwing is the only way
    // out of this override.
    Admin& admin() override { throw std::logic_error("the front never asks for admin()"); }
    // Only stores the callback. A write's answer stays pending until FinishSync() runs it, which
    // is how a test controls the moment of durability.
    void WhenDurable(std::uint64_t mark, std::function<void(bool)> done) override {
        std::lock_guard lock(mutex);
        marks.push_back(mark);
        syncs.push_back(std::move(done));
    }
    // Reports the oldest pending sync, once the front has asked for it.
    void FinishSync(bool ok) {
        std::function<void(bool)> done;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (!syncs.empty()) {
                    // The callback is moved out and erased under the lock but run after it is
                    // released: it continues in the front's code, and a call from there back into
                    // this service would deadlock on the held mutex.
                    done = std::move(syncs.front());
                    syncs.erase(syncs.begin());
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        done(ok);
    }

    std::size_t Calls() {
        std::lock_guard lock(mutex);
        return seen.size();
    }

    // Guards seen, marks and syncs, which the front's threads fill. Tests read seen directly only
    // once the answer has arrived, when the push for that call is already done.
    std::mutex mutex;
    std::vector<Request> seen;
    std::vector<std::uint64_t> marks;
    std::vector<std::function<void(bool)>> syncs;
    std::atomic<bool> healthy{true};
    std::string title = "D0RV1K";
};

// Knows a single key. The other keys the tests ask for give nullopt, which Route() has to turn
// into the 404 for missing content.
std::optional<Content> FakeContent(const std::string& key) {
    if (key == "icons/app.png") return Content{"PNGDATA", ""};
    return std::nullopt;
}

// Nest(2) gives "[[]]": the brackets balance, so a refusal is about the depth and not about broken
// JSON.
std::string Nest(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(FrontRoute, AnswersEachPathAndRefusesWhatIsNotACall) {
    constexpr int kContentNotFound = static_cast<int>(dorvik::wire::Error::ContentNotFound);
    struct Case {
        const char* method;
        std::string target;
        std::string body;
        int status;
        int error_code;  // 0: no error body expected
        bool reaches_service;
    };
    // The last argument of Route() below, 64, is the deepest nesting accepted, and the outer
    // object counts as a level. Nest(63) inside it makes 64 levels and passes; Nest(64) makes 65
    // and is refused with 400. The row with 100 brackets inside a string passes because brackets
    // in a string open no level.
    const std::vector<Case> cases = {
        {"POST", "/Client/GetTime", "{}", 200, 0, true},
        {"POST", "/Client/GetTime?x=1", "{}", 200, 0, true},
        {"GET", "/Client/GetTime", "", 405, 1071, false},
        {"POST", "/Client/Get-Time", "{}", 404, 1131, false},
        {"POST", "/Client/", "{}", 404, 1131, false},
        {"POST", "/Server/GetTime", "{}", 404, 1131, false},
        {"POST", "/", "{}", 404, 1131, false},
        {"POST", "/Client/GetTime", "{\"a\":" + Nest(63) + "}", 200, 0, true},
        {"POST", "/Client/GetTime", "{\"a\":" + Nest(64) + "}", 400, 1000, false},
        {"POST", "/Client/GetTime", "{\"a\":\"" + std::string(100, '[') + "\"}", 200, 0, true},
        {"GET", "/content/icons/app.png", "", 200, 0, false},
        // A missing content file is not a missing call: its own code, not 1131's.
        {"GET", "/content/icons/none.png", "", 404, kContentNotFound, false},
        {"GET", "/content/../icons/app.png", "", 404, kContentNotFound, false},
        {"GET", "/content/icons//app.png", "", 404, kContentNotFound, false},
        {"POST", "/content/icons/app.png", "", 405, 1071, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target.substr(0, 60));
        // A new service for each row, so the call count is exactly 0 or 1 and does not depend on
        // the rows before.
        EchoService service;
        HttpRequest request{c.method, c.target, {"", c.body, "T", "application/json", "127.0.0.1"}};
        HttpResponse response = Route(service, FakeContent, request, 64);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(service.Calls(), c.reaches_service ? 1u : 0u);
        if (c.error_code != 0) {
            auto body = nlohmann::json::parse(response.body);
            // In the error envelope, code repeats the HTTP status and errorCode tells the reasons
            // apart: a missing call and a missing content file both have code 404 but different
            // errorCodes.
            EXPECT_EQ(body["code"], c.status);
            EXPECT_EQ(body["errorCode"], c.error_code);
            EXPECT_TRUE(body["error"].is_string());
            EXPECT_TRUE(body["errorMessage"].is_string());
        }
    }
}

TEST(FrontRoute, HealthFollowsTheStoreAndContentKeepsItsType) {
    EchoService service;
    HttpRequest health{"GET", "/healthz", {}};
    auto ok = Route(service, FakeContent, health, 64);
    EXPECT_EQ(ok.status, 200);
    // Compared as parsed JSON, so neither the order of the keys nor the spacing matters.
    EXPECT_EQ(nlohmann::json::parse(ok.body),
              (nlohmann::json{{"status", "ok"}, {"title_id", "D0RV1K"}}));
    service.healthy = false;
    EXPECT_EQ(Route(service, FakeContent, health, 64).status, 503);

    HttpRequest icon{"GET", "/content/icons/app.png", {}};
    auto served = Route(service, FakeContent, icon, 64);
    EXPECT_EQ(served.body, "PNGDATA");
    EXPECT_EQ(served.content_type, "image/png");
    // The only dot is in the directory part. An extension search over the whole path would find
    // "b/noext"; the last segment has none, so the fallback type is expected.
    EXPECT_EQ(ContentTypeOf("a.b/noext"), "application/octet-stream");
}

// A failing service must answer 500, never take the connection or the process down.
TEST(FrontRoute, AServiceExceptionIsAnInternalError) {
    struct Throwing : EchoService {
        Response Handle(const Request&) override { throw std::runtime_error("disk on fire"); }
    } service;
    HttpRequest request{"POST", "/Client/GetTime", {"", "{}", "", "application/json", ""}};
    auto response = Route(service, FakeContent, request, 64);
    EXPECT_EQ(response.status, 500);
    // The code and its name as the service itself answers a failure: one meaning for 1123.
    auto body = nlohmann::json::parse(response.body);
    EXPECT_EQ(body["errorCode"], 1123);
    EXPECT_EQ(body["error"], "ServiceUnavailable");
    EXPECT_EQ(body["status"], "InternalServerError");
}

// A front on a free port with its workers running, stopped at the end of the test.
struct RunningFront {
    // The options are taken by value because port and thread count are overwritten here. Port 0
    // lets the system pick a free port, so tests do not collide with each other or with a running
    // server.
    explicit RunningFront(EchoService& service, FrontOptions options = {}) {
        options.port = 0;
        options.threads = 2;
        front = std::make_unique<Front>(service, options, FakeContent);
        // Listen() has to come before the thread starts: it returns the address with the port that
        // was really chosen, and Connect() needs that port as soon as the constructor is done.
        address = front->Listen();
        port = static_cast<unsigned short>(std::stoi(address.substr(address.rfind(':') + 1)));
        runner = std::thread([this] {
            front->Run();
            done = true;
        });
    }
    // Stop() has to come before join(), since the runner ends only when Run() returns. A test may
    // already have stopped the front and joined the runner itself, so Stop() can be called a
    // second time here and the join is conditional; joining twice would throw.
    ~RunningFront() {
        front->Stop();
        if (runner.joinable()) runner.join();
    }
    // The socket belongs to ioc, which is never run: the tests use blocking calls only. A socket
    // must not outlive this object, so declare it after the RunningFront.
    tcp::socket Connect() {
        tcp::socket socket(ioc);
        socket.connect({asio::ip::make_address("127.0.0.1"), port});
        return socket;
    }
    std::unique_ptr<Front> front;
    std::string address;
    unsigned short port = 0;
    std::thread runner;
    // Written by the runner and read by the test thread, hence atomic. It is initialised although
    // declared after runner, because the thread is started in the constructor's body, when the
    // members are already built.
    std::atomic<bool> done{false};
    asio::io_context ioc;
};

// Keep one buffer per connection and pass it to each exchange on it: a read may take in bytes
// beyond the current response, and they would be lost with the buffer. These overloads throw on a
// network error, so a connection closed early fails the test.
bhttp::response<bhttp::string_body> Exchange(tcp::socket& socket, beast::flat_buffer& buffer,
                                             const std::string& raw) {
    asio::write(socket, asio::buffer(raw));
    bhttp::response<bhttp::string_body> response;
    bhttp::read(socket, buffer, response);
    return response;
}

// Each extra header must bring its own "\r\n", because the text is pasted in front of
// Content-Length. With HTTP/1.1 and no Connection header, the connection is meant to be kept.
std::string Post(const std::string& call, const std::string& body,
                 const std::string& extra_headers = "") {
    return "POST /Client/" + call + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" +
           extra_headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The entity calls are served at their own paths, with X-EntityToken as their token; under
// /Client/ they are no calls at all, and a path that only looks like one is refused.
TEST(FrontServe, EntityCallsHaveTheirOwnPathsAndToken) {
    EchoService service;
    RunningFront running(service);
    auto socket = running.Connect();
    beast::flat_buffer buffer;
    // Post() always puts /Client/ before the call, so these paths need a builder of their own. The
    // length 2 is that of the fixed body "{}".
    auto post = [](const std::string& path, const std::string& headers) {
        return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" +
               headers + "Content-Length: 2\r\n\r\n{}";
    };
    struct Case {
        std::string path;
        std::string call;  // empty: refused with 404 before the service
    };
    const std::vector<Case> cases = {
        {"/Authentication/GetEntityToken", "GetEntityToken"},
        {"/Event/WriteEvents", "WriteEvents"},
        {"/CloudScript/ExecuteFunction", "ExecuteFunction"},
        {"/Client/WriteEvents", ""},
        {"/Client/ExecuteFunction", ""},
        {"/Event/ExecuteFunction", ""},
        {"/Authentication/GetEntityToken/extra", ""},
        {"/CloudScript/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The service and the connection are shared by the rows, so the count is compared with its
        // value just before. Sharing the socket also shows that a 404 leaves the connection usable
        // for the next row.
        size_t before = service.Calls();
        auto answer = Exchange(socket, buffer, post(c.path, "X-EntityToken: ent1\r\n"));
        if (c.call.empty()) {
            EXPECT_EQ(answer.result_int(), 404);
            EXPECT_EQ(service.Calls(), before);
            continue;
        }
        EXPECT_EQ(answer.result_int(), 200);
        // ASSERT rather than EXPECT: with no new request recorded, back() would read the previous
        // row's entry, or an empty vector.
        ASSERT_EQ(service.Calls(), before + 1);
        EXPECT_EQ(service.seen.back().call, c.call);
        EXPECT_EQ(service.seen.back().ticket, "ent1");
    }
    // A session ticket sent with it is the one taken.
    Exchange(socket, buffer,
             post("/Event/WriteEvents", "X-Authorization: tick\r\nX-EntityToken: ent\r\n"));
    EXPECT_EQ(service.seen.back().ticket, "tick");
}

TEST(FrontServe, KeepsTheConnectionAndHandsOverTicketTypeAndAddress) {
    EchoService service;
    RunningFront running(service);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test; the
    // port after the colon differs from run to run.
    EXPECT_EQ(running.address.rfind("127.0.0.1:", 0), 0u);
    auto socket = running.Connect();
    beast::flat_buffer buffer;
    // The ticket is accepted under two header names, X-Authorization here and X-Authentication in
    // the next request. Three requests over one socket also show that the connection is kept, even
    // after a 429.
    auto first = Exchange(socket, buffer, Post("GetUserData", "{}", "X-Authorization: tick1\r\n"));
    auto second =
        Exchange(socket, buffer, Post("GetTitleData", "{}", "X-Authentication: tick2\r\n"));
    auto third = Exchange(socket, buffer, Post("Throttled", "{}"));
    EXPECT_EQ(first.result_int(), 200);
    EXPECT_TRUE(first.keep_alive());
    EXPECT_EQ(first[bhttp::field::content_type], "application/json");
    EXPECT_EQ(second.result_int(), 200);
    EXPECT_EQ(third.result_int(), 429);
    EXPECT_EQ(third[bhttp::field::retry_after], "7");
    ASSERT_EQ(service.Calls(), 3u);
    EXPECT_EQ(service.seen[0].call, "GetUserData");
    EXPECT_EQ(service.seen[0].ticket, "tick1");
    EXPECT_EQ(service.seen[0].content_type, "application/json");
    EXPECT_EQ(service.seen[0].remote, "127.0.0.1");
    EXPECT_EQ(service.seen[1].ticket, "tick2");
}

// A write is answered only once the sync that makes it durable has happened, and as a failure
// when that sync failed; a call that wrote nothing is answered at once.
TEST(FrontServe, AWriteIsAnsweredAfterItsSyncAndFailsWithIt) {
    EchoService service;
    RunningFront running(service);
    auto socket = running.Connect();
    beast::flat_buffer buffer;
    // The successful sync goes first and the failed one second, on the same connection. The
    // GetTime after the loop then shows that a 503 for a failed sync does not cost the client its
    // connection.
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "sync done" : "sync failed");
        asio::write(socket, asio::buffer(Post("Write", "{}")));
        // Gives a premature answer 50 ms to arrive, so that available() would see it. FinishSync()
        // itself does not rely on this pause, as it waits for the front to ask.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(socket.available(), 0u);  // held until the sync
        service.FinishSync(ok);
        bhttp::response<bhttp::string_body> answer;
        bhttp::read(socket, buffer, answer);
        EXPECT_EQ(answer.result_int(), ok ? 200 : 503);
        if (!ok) {
            EXPECT_EQ(nlohmann::json::parse(answer.body())["error"], "ServiceUnavailable");
        }
    }
    // Nobody calls FinishSync() for this one, so an answer can come only if the front did not wait
    // for a sync.
    EXPECT_EQ(Exchange(socket, buffer, Post("GetTime", "{}")).result_int(), 200);
    std::lock_guard lock(service.mutex);
    // One mark for each of the two writes, each the 7 the service put into durable_mark, and none
    // for GetTime.
    EXPECT_EQ(service.marks, (std::vector<std::uint64_t>{7, 7}));
}

TEST(FrontServe, AProxyNamesTheCallerOnlyWhenTrusted) {
    for (bool trusted : {false, true}) {
        EchoService service;
        FrontOptions options;
        if (trusted) options.trusted_proxy = "127.0.0.1";
        RunningFront running(service, options);
        auto socket = running.Connect();
        beast::flat_buffer buffer;
        Exchange(socket, buffer, Post("GetTime", "{}", "X-Forwarded-For: 10.1.1.1, 10.2.2.2\r\n"));
        ASSERT_EQ(service.Calls(), 1u);
        EXPECT_EQ(service.seen[0].remote, trusted ? "10.2.2.2" : "127.0.0.1");
    }
}

// The limit is enforced from the headers: the client has sent no byte of its body yet.
TEST(FrontServe, RefusesOversizedBodiesAndHeadersBeforeReadingThem) {
    EchoService service;
    RunningFront running(service);
    {
        auto socket = running.Connect();
        beast::flat_buffer buffer;
        // 1048577 is one byte more than the limit of 1 MiB (1048576). No body follows, so a front
        // that waited for it before judging would leave this read hanging.
        auto response = Exchange(socket, buffer,
                                 "POST /Client/UpdateUserData HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                 "application/json\r\nContent-Length: 1048577\r\n\r\n");
        EXPECT_EQ(response.result_int(), 413);
        EXPECT_EQ(nlohmann::json::parse(response.body())["code"], 413);
        // The connection cannot go on: the announced body is still unread, and its bytes would be
        // taken for the next request.
        EXPECT_FALSE(response.keep_alive());
    }
    {
        // Chunked: no length up front, refused once the limit is crossed.
        auto socket = running.Connect();
        beast::flat_buffer buffer;
        // One chunk of 614400 bytes is under the limit; the second brings the total to 1228800 and
        // crosses it.
        std::string chunk(600 * 1024, 'x');
        char size[32];
        // Chunk sizes are written in hex, so 614400 goes out as "96000".
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        std::string raw =
            "POST /Client/UpdateUserData HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
        // The closing chunk of size 0 is left out, so the refusal has to come from the bytes
        // counted so far and not from the end of the body.
        for (int i = 0; i < 2; ++i) raw += size + chunk + "\r\n";
        beast::error_code ec;
        // The error is ignored on purpose: the front may refuse and close while the rest is still
        // being written. What counts is the response read below.
        asio::write(socket, asio::buffer(raw), ec);
        bhttp::response<bhttp::string_body> response;
        bhttp::read(socket, buffer, response, ec);
        EXPECT_EQ(response.result_int(), 413);
    }
    {
        auto socket = running.Connect();
        beast::flat_buffer buffer;
        auto response = Exchange(
            socket, buffer, Post("GetTime", "{}", "X-Junk: " + std::string(20000, 'j') + "\r\n"));
        EXPECT_EQ(response.result_int(), 431);
    }
    {
        // A client that sends its whole oversized body at once still reads the refusal: the
        // connection is not reset under it.
        auto socket = running.Connect();
        std::string raw = Post("UpdateUserData", std::string(3 * 1024 * 1024, 'x'));
        // Writing and reading have to overlap. 3 MiB can fill the socket buffers and block the
        // write until the other side reads, and this thread would then never get to reading the
        // answer.
        std::thread sender([&] {
            beast::error_code ec;
            asio::write(socket, asio::buffer(raw), ec);
        });
        beast::flat_buffer buffer;
        bhttp::response<bhttp::string_body> response;
        beast::error_code ec;
        bhttp::read(socket, buffer, response, ec);
        sender.join();
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_EQ(response.result_int(), 413);
    }
    {
        // Exactly the limit is still a request.
        auto socket = running.Connect();
        beast::flat_buffer buffer;
        auto response = Exchange(socket, buffer, Post("Big", std::string(1048576, ' ')));
        EXPECT_EQ(response.result_int(), 200);
    }
    // Only the request of exactly 1 MiB came through; the four refused ones never reached the
    // service.
    EXPECT_EQ(service.Calls(), 1u);
}

// Chunked framing Beast itself does not bound: trailers (counted with the headers) and chunk
// extensions. Each is refused or dropped and the front serves the next connection.
TEST(FrontServe, BoundsTrailersAndChunkExtensions) {
    EchoService service;
    RunningFront running(service);
    // Ends after a header line and without the blank line, so a case can add another header before
    // closing the block with "\r\n".
    const std::string head =
        "POST /Client/GetTime HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\n";
    struct Case {
        const char* name;
        std::string raw;
        int status;
    };
    // Two limits are told apart by status. Too many bytes of headers and trailers together give
    // 431, as with 9000 in a header plus 9000 in a trailer. A complete chunk line with a 300-byte
    // extension gives 400, while "a=b" passes. The unending extension has no line end, so there is
    // never a complete chunk line to judge and the front has to stop on the amount read.
    const std::vector<Case> cases = {
        {"small trailer", head + "\r\n2\r\n{}\r\n0\r\nX-T: ok\r\n\r\n", 200},
        {"short extension", head + "\r\n2;a=b\r\n{}\r\n0\r\n\r\n", 200},
        {"64 KB trailer field",
         head + "\r\n2\r\n{}\r\n0\r\nX-T: " + std::string(70000, 't') + "\r\n\r\n", 431},
        {"trailers past the header limit with the headers",
         head + "X-H: " + std::string(9000, 'h') +
             "\r\n\r\n2\r\n{}\r\n0\r\nX-T: " + std::string(9000, 't') + "\r\n\r\n",
         431},
        {"many trailer fields",
         [&] {
             std::string raw = head + "\r\n2\r\n{}\r\n0\r\n";
             // The fields are 9 to 12 bytes long and add up to 34890, so it is their sum that must
             // be refused; no single line is long.
             for (int i = 0; i < 3000; ++i) raw += "X-T" + std::to_string(i) + ": v\r\n";
             return raw + "\r\n";
         }(),
         431},
        {"long extension", head + "\r\n2;" + std::string(300, 'e') + "\r\n{}\r\n0\r\n\r\n", 400},
        {"long extension on the last chunk",
         head + "\r\n2\r\n{}\r\n0;" + std::string(300, 'e') + "\r\n\r\n", 400},
        {"unending extension", head + "\r\n2;" + std::string(300000, 'e'), 431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto socket = running.Connect();
        // Sent from a second thread, because a write of up to 300 KB may block while the front is
        // already answering.
        std::thread sender([&] {
            beast::error_code ec;
            asio::write(socket, asio::buffer(c.raw), ec);
        });
        beast::flat_buffer buffer;
        bhttp::response<bhttp::string_body> response;
        beast::error_code ec;
        bhttp::read(socket, buffer, response, ec);
        sender.join();
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_EQ(response.result_int(), c.status);
        // The check uses a new connection because a refused one need not stay open; it shows that
        // the front itself still serves.
        auto next = running.Connect();
        beast::flat_buffer next_buffer;
        EXPECT_EQ(Exchange(next, next_buffer, Post("GetTime", "{}")).result_int(), 200);
    }
}

// A client that asks first is told to go on, unless its headers already say too much.
TEST(FrontServe, AnswersExpectContinue) {
    EchoService service;
    RunningFront running(service);
    auto socket = running.Connect();
    beast::flat_buffer buffer;
    // Only the headers go out. The body is held back until the 100 has been read, as a client that
    // sends Expect does.
    asio::write(socket, asio::buffer("POST /Client/GetTime HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                     "application/json\r\nExpect: 100-continue\r\n"
                                     "Content-Length: 2\r\n\r\n"));
    // A 100 has no body, and the final response follows on the same connection, so the same buffer
    // is used for both reads.
    bhttp::response<bhttp::empty_body> go_on;
    bhttp::read(socket, buffer, go_on);
    EXPECT_EQ(go_on.result_int(), 100);
    asio::write(socket, asio::buffer(std::string("{}")));
    bhttp::response<bhttp::string_body> answer;
    bhttp::read(socket, buffer, answer);
    EXPECT_EQ(answer.result_int(), 200);

    auto big = running.Connect();
    beast::flat_buffer big_buffer;
    auto refused = Exchange(big, big_buffer,
                            "POST /Client/GetTime HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                            "Content-Length: 2000000\r\n\r\n");
    // The first response on this connection must already be the 413. Had the front said 100 first,
    // Exchange() would have returned that instead.
    EXPECT_EQ(refused.result_int(), 413);
    EXPECT_EQ(service.Calls(), 1u);
}

TEST(FrontServe, StopAnswersTheCallInFlightAndClosesIdleConnections) {
    EchoService service;
    RunningFront running(service);
    auto idle = running.Connect();
    auto busy = running.Connect();
    beast::flat_buffer idle_buffer;
    // A finished exchange leaves this connection open between two requests, which is the idle
    // state Stop() has to end.
    EXPECT_EQ(Exchange(idle, idle_buffer, Post("GetTime", "{}")).result_int(), 200);

    asio::write(busy, asio::buffer(Post("Slow", "{}")));
    while (service.Calls() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above ends once "Slow" is recorded, and the service then still sleeps for 300 ms,
    // so Stop() arrives while that call is in flight.
    running.front->Stop();

    beast::flat_buffer busy_buffer;
    bhttp::response<bhttp::string_body> answer;
    bhttp::read(busy, busy_buffer, answer);
    EXPECT_EQ(answer.result_int(), 200);
    // The answer itself tells the client that the connection ends here, so it will not send
    // another request into a closing socket.
    EXPECT_FALSE(answer.keep_alive());

    char byte;
    beast::error_code ec;
    asio::read(idle, asio::buffer(&byte, 1), ec);
    // End of file means an orderly close; a reset would show up as a different error.
    EXPECT_EQ(ec, asio::error::eof);

    // Joined here to prove that Run() returns after Stop() alone. The destructor then finds the
    // runner no longer joinable and skips its own join.
    running.runner.join();
    EXPECT_TRUE(running.done);
    tcp::socket late(running.ioc);
    late.connect({asio::ip::make_address("127.0.0.1"), running.port}, ec);
    EXPECT_TRUE(ec);
}

// The idle timeout: each request moves the connection's deadline, a connection that goes quiet
// (between requests or halfway through one) is closed once it passes, and an answer that waits
// for its sync is no idle time.
TEST(FrontServe, TheIdleTimeoutClosesQuietConnectionsOnly) {
    EchoService service;
    FrontOptions options;
    options.idle_timeout = std::chrono::seconds(1);
    RunningFront running(service, options);
    using Steady = std::chrono::steady_clock;
    // Returns the seconds from the call until the close was noticed, not the age of the
    // connection. poll() also reports POLLIN when the peer closes, and the read after it tells a
    // close from data.
    auto closed_within = [](tcp::socket& socket) {
        auto start = Steady::now();
        pollfd ready{socket.native_handle(), POLLIN, 0};
        EXPECT_EQ(::poll(&ready, 1, 5000), 1) << "the connection is still open after 5 s";
        char byte;
        beast::error_code ec;
        asio::read(socket, asio::buffer(&byte, 1), ec);
        EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
        return std::chrono::duration<double>(Steady::now() - start).count();
    };

    auto busy = running.Connect();
    auto stalled = running.Connect();
    auto waiting = running.Connect();
    // Breaks off in the middle of the Host header, so the front holds a request that never becomes
    // complete.
    asio::write(stalled, asio::buffer(std::string("POST /Client/GetTime HTTP/1.1\r\nHo")));
    asio::write(waiting, asio::buffer(Post("Write", "{}")));
    // The held answer is let go whatever happens, before the front goes.
    struct Release {
        EchoService& service;
        bool done = false;
        // The flag lets the sync be finished once only; a second FinishSync() would wait for a
        // sync that never comes. The destructor covers the early return of a failed ASSERT and
        // runs before RunningFront is destroyed, because release is declared later.
        void operator()() {
            if (!done) service.FinishSync(true);
            done = true;
        }
        ~Release() { (*this)(); }
    } release{service};
    beast::flat_buffer buffer;
    auto start = Steady::now();
    // 2.5 s is well beyond the 1 s timeout, so a deadline set once at connect would close this
    // connection. The pauses of 250 ms stay far below it.
    while (Steady::now() - start < std::chrono::milliseconds(2500)) {
        beast::error_code ec;
        asio::write(busy, asio::buffer(Post("GetTime", "{}")), ec);
        bhttp::response<bhttp::string_body> response;
        if (!ec) bhttp::read(busy, buffer, response, ec);
        ASSERT_FALSE(ec) << "a connection in use was closed: " << ec.message();
        ASSERT_EQ(response.result_int(), 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // The stalled connection should have been closed about 1 s in, during the loop, so the close
    // is already there to be read and the wait is next to nothing.
    double stalled_for = closed_within(stalled);
    EXPECT_LT(stalled_for, 0.1) << "a half-sent request outlived the idle timeout";

    // By now the write has waited about 2.5 s, more than twice the idle timeout, and its
    // connection must still be there to carry the answer.
    release();
    beast::flat_buffer waiting_buffer;
    bhttp::response<bhttp::string_body> answer;
    bhttp::read(waiting, waiting_buffer, answer);
    EXPECT_EQ(answer.result_int(), 200);

    double quiet_for = closed_within(busy);
    // The last request moved the deadline to 1 s ahead and the loop then slept 250 ms, so about
    // 0.75 s should be left. The bounds are wide to allow for a slow machine.
    EXPECT_GT(quiet_for, 0.5);
    EXPECT_LT(quiet_for, 2.5);
}

TEST(FrontServe, ABusyAddressIsAClearError) {
    EchoService service;
    RunningFront running(service);
    FrontOptions options;
    options.port = running.port;
    Front second(service, options);
    options.host = "not-an-address";
    Front third(service, options);
    // Both fronts were built without an error; the busy port and the bad host are reported by
    // Listen(), as exceptions the caller can catch.
    EXPECT_THROW(second.Listen(), std::runtime_error);
    EXPECT_THROW(third.Listen(), std::runtime_error);
}

// Bodies sent in gzip reach the service inflated, or are refused in the error envelope with the
// connection kept; answers are gzip only where the client takes it and they gain from it.
TEST(FrontServe, GzipBodiesAndAnswers) {
    EchoService service;
    RunningFront running(service);
    auto socket = running.Connect();
    beast::flat_buffer buffer;
    // Just over 4000 bytes, nearly all the same letter, so gzip clearly makes it smaller.
    const std::string big = R"({"Data":{"save":")" + std::string(4000, 'x') + R"("}})";
    struct Case {
        const char* what;
        std::string body;
        std::string headers;
        int status;
        std::string seen;  // by the service; empty: it was not reached
        bool gzip_answer;
    };
    // The "GZIP" row shows that the coding's name is matched without regard to case. The bomb is 2
    // MiB of spaces, which is tiny on the wire, so its 413 must come from the inflated size.
    // Encoding lines are read together: gzip twice is refused with 415, while identity adds
    // nothing and leaves a single gzip to undo.
    const std::vector<Case> cases = {
        {"gzip both ways", Gzip(big), "Content-Encoding: GZIP\r\nAccept-Encoding: gzip\r\n", 200,
         big, true},
        {"gzip in, identity out", Gzip(big), "Content-Encoding: gzip\r\n", 200, big, false},
        {"refused by q=0", big, "Accept-Encoding: gzip;q=0, deflate\r\n", 200, big, false},
        {"too small to gain", "{}", "Accept-Encoding: gzip\r\n", 200, "{}", false},
        {"corrupt", "not gzip at all", "Content-Encoding: gzip\r\n", 400, "", false},
        {"bomb", Gzip(std::string(2 * 1024 * 1024, ' ')), "Content-Encoding: gzip\r\n", 413, "",
         false},
        {"unknown coding", big, "Content-Encoding: br\r\n", 415, "", false},
        {"codings over two lines", Gzip(Gzip(big)),
         "Content-Encoding: gzip\r\nContent-Encoding: gzip\r\n", 415, "", false},
        {"gzip after identity on another line", Gzip(big),
         "Content-Encoding: identity\r\nContent-Encoding: gzip\r\n", 200, big, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t calls = service.Calls();
        auto answer = Exchange(socket, buffer, Post("Echo", c.body, c.headers));
        EXPECT_EQ(answer.result_int(), c.status);
        EXPECT_TRUE(answer.keep_alive());  // the body was read whole: the connection goes on
        EXPECT_EQ(answer[bhttp::field::content_encoding], c.gzip_answer ? "gzip" : "");
        if (c.seen.empty()) {
            EXPECT_EQ(service.Calls(), calls);
            auto envelope = nlohmann::json::parse(answer.body());
            EXPECT_EQ(envelope["code"], c.status);
            // The three kinds of refusal share this errorCode; only the status, repeated in code,
            // tells corrupt (400), too large (413) and unknown coding (415) apart.
            EXPECT_EQ(envelope["errorCode"], 1071);
            continue;
        }
        ASSERT_EQ(service.Calls(), calls + 1);
        EXPECT_EQ(service.seen.back().body, c.seen);
        std::string got = answer.body();
        if (c.gzip_answer) {
            EXPECT_EQ(answer[bhttp::field::vary], "Accept-Encoding");
            // The answer is inflated into got with a cap of 1 MiB, far above the size of big. A
            // plain answer keeps the body copied above, so both end in the same comparison.
            ASSERT_EQ(Gunzip(answer.body(), 1 << 20, got), Inflated::kOk);
        }
        EXPECT_EQ(got, c.seen);
    }
}

TEST(FrontServe, CorsAnswersTheNamedOriginsOnly) {
    const std::string preflight =
        "OPTIONS /Client/UpdateUserData HTTP/1.1\r\nHost: x\r\nOrigin: {ORIGIN}\r\n"
        "Access-Control-Request-Method: POST\r\n"
        "Access-Control-Request-Headers: content-type, x-authorization\r\n\r\n";
    auto from = [](std::string text, const std::string& origin) {
        // 8 is the length of "{ORIGIN}". The text is taken by value, so the template stays whole
        // for the next origin.
        return text.replace(text.find("{ORIGIN}"), 8, origin);
    };
    const std::string allowed = "https://game.example.org";
    const std::string refused = "https://evil.example.org";
    {
        EchoService service;
        FrontOptions options;
        options.cors = std::make_shared<CorsPolicy>(std::vector<std::string>{allowed});
        RunningFront running(service, options);
        auto socket = running.Connect();
        beast::flat_buffer buffer;

        auto ok = Exchange(socket, buffer, from(preflight, allowed));
        EXPECT_EQ(ok.result_int(), 204);
        EXPECT_EQ(ok[bhttp::field::access_control_allow_origin], allowed);
        EXPECT_NE(ok[bhttp::field::access_control_allow_headers].find("X-EntityToken"),
                  std::string::npos);
        EXPECT_NE(ok[bhttp::field::access_control_allow_methods].find("POST"), std::string::npos);
        // A 204 has no body and must not carry a Content-Length either.
        EXPECT_EQ(ok.count(bhttp::field::content_length), 0u);
        EXPECT_TRUE(ok.keep_alive());

        auto no = Exchange(socket, buffer, from(preflight, refused));
        EXPECT_EQ(no.result_int(), 403);
        EXPECT_EQ(no.count(bhttp::field::access_control_allow_origin), 0u);
        EXPECT_EQ(no.count(bhttp::field::access_control_allow_headers), 0u);
        EXPECT_EQ(nlohmann::json::parse(no.body())["code"], 403);

        auto call = Exchange(socket, buffer, Post("GetTime", "{}", "Origin: " + allowed + "\r\n"));
        EXPECT_EQ(call.result_int(), 200);
        EXPECT_EQ(call[bhttp::field::access_control_allow_origin], allowed);
        // The headers depend on who asked, so a cache must not hand this answer to a page from
        // another origin.
        EXPECT_EQ(call[bhttp::field::vary], "Origin");
        // A refused origin's call is still answered; its page just may not read it.
        auto other = Exchange(socket, buffer, Post("GetTime", "{}", "Origin: " + refused + "\r\n"));
        EXPECT_EQ(other.result_int(), 200);
        EXPECT_EQ(other.count(bhttp::field::access_control_allow_origin), 0u);
        // No origin carried over from the call before.
        auto plain = Exchange(socket, buffer, Post("GetTime", "{}"));
        EXPECT_EQ(plain.count(bhttp::field::access_control_allow_origin), 0u);
        // The three are the GetTime calls: from the allowed origin, from the refused one and with
        // no origin.
        EXPECT_EQ(service.Calls(), 3u);  // preflights never reach the service
    }
    {
        // Off by default: no preflight answers, no CORS headers.
        EchoService service;
        RunningFront running(service);
        auto socket = running.Connect();
        beast::flat_buffer buffer;
        auto off = Exchange(socket, buffer, from(preflight, allowed));
        // Without a policy, OPTIONS is just a method that is not POST, so the ordinary 405 applies
        // even to an origin that would be allowed.
        EXPECT_EQ(off.result_int(), 405);
        EXPECT_EQ(off.count(bhttp::field::access_control_allow_origin), 0u);
        auto call = Exchange(socket, buffer, Post("GetTime", "{}", "Origin: " + allowed + "\r\n"));
        EXPECT_EQ(call.count(bhttp::field::access_control_allow_origin), 0u);
    }
}

}  // namespace
}  // namespace dorvik::server::http
