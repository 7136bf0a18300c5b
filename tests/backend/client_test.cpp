// The client layer: answers read from the wire format (and refused when they are not it),
// delivery on the main thread in a later frame, offline and absent backends, the HTTP
// transport against a loopback server, and the --backend flag.
#include "backend/client/client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "backend_fixture.h"

namespace backend_test {
namespace {

using namespace backend::client;

TEST(EnvelopeTest, AnswersAreReadOrRefused) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool ok;
        ErrorCode code;
    };
    // When the body is not JSON, the status decides: 502 with a page means the service is
    // unavailable, while 200 with a cut-off body is an unreadable answer. Status 0 stands for no
    // HTTP answer at all, and its body is just the reason.
    const Case cases[] = {
        {"success", 200, R"({"code":200,"status":"OK","data":{"A":1}})", true, ErrorCode::Success},
        {"success without data", 200, R"({"code":200,"status":"OK"})", true, ErrorCode::Success},
        {"service error", 400,
         R"({"code":400,"status":"BadRequest","error":"CouponCodeNotFound","errorCode":1016,"errorMessage":"no"})",
         false, ErrorCode::CouponCodeNotFound},
        {"no answer at all", 0, "connection refused", false, ErrorCode::ServiceUnavailable},
        {"a gateway's page", 502, "<html>bad gateway</html>", false, ErrorCode::ServiceUnavailable},
        {"not JSON", 200, "{\"code\":200,", false, ErrorCode::UnreadableAnswer},
        {"not an object", 200, "[1,2]", false, ErrorCode::UnreadableAnswer},
        {"data of the wrong type", 200, R"({"data":[]})", false, ErrorCode::UnreadableAnswer},
        {"error code of the wrong type", 400, R"({"errorCode":"1016"})", false,
         ErrorCode::UnreadableAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Envelope env = ReadEnvelope(c.status, c.body);
        EXPECT_EQ(env.ok, c.ok);
        // In the rows that succeed, the code column is not compared.
        if (!c.ok) {
            EXPECT_EQ(env.error.Code(), c.code);
            // The name has to match the code even where the body carries none, as with the
            // gateway's page.
            EXPECT_EQ(env.error.ErrorName, ErrorCodeName(static_cast<int>(c.code)));
            EXPECT_FALSE(env.error.ErrorMessage.empty());
        }
    }
    // The body holds no waiting time, so the 7 can only come from the third argument.
    Envelope throttled = ReadEnvelope(
        429, R"({"code":429,"error":"APIClientRequestRateLimitExceeded","errorCode":1199})", 7);
    EXPECT_EQ(throttled.error.RetryAfterSeconds, 7);
}

TEST(EnvelopeTest, DatesOfTheWireFormat) {
    struct Case {
        const char* text;
        bool ok;
        double seconds;  // since 0001-01-01
    };
    // The fraction may have up to seven digits; eight are refused, and so are a missing Z, a blank
    // in place of the T and a day the month does not have. The third row is one day plus half a
    // second: 86400 + 0.5.
    const Case cases[] = {
        {"0001-01-01T00:00:00Z", true, 0},
        {"0001-01-01T00:00:01.1234567Z", true, 1.1234567},
        {"0001-01-02T00:00:00.5Z", true, 86400.5},
        {"2026-05-01T12:00:00Z", true, -1},
        {"2026-05-01T12:00:00", false, 0},
        {"2026-05-01T12:00:00.12345678Z", false, 0},
        {"2026-02-30T12:00:00Z", false, 0},
        {"2026-05-01 12:00:00Z", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto t = ParseDate(c.text);
        // An assert, because the lines below read the value.
        ASSERT_EQ(t.has_value(), c.ok);
        if (!t) continue;
        // A row with -1 only has to parse and to survive the round trip; its number of seconds is
        // not checked.
        if (c.seconds >= 0) {
            EXPECT_NEAR(SecondsSinceYearOne(*t), c.seconds, 1e-7);
        }
        EXPECT_EQ(ParseDate(FormatDate(*t)), t) << "formatting reads back";
    }
}

// These tests build a Client directly and do not go through Start, so no wrapper is involved and
// each test decides when Pump runs and with which frame number. The base still supplies the clock,
// the trace file and the directory.
class ClientTest : public BackendTest {};

TEST_F(ClientTest, AnswerOfTheWrongShapeIsAnErrorNeverACrash) {
    auto service = std::make_shared<ScriptedService>();
    // A list with one entry whose two fields have the wrong types: a number for the id and text
    // for the value. The envelope itself is fine, so the failure must come from reading the typed
    // result.
    service->handlers["GetLeaderboard"] = [](const json&) {
        return Ok({{"Leaderboard", {{{"PlayFabId", 5}, {"StatValue", "x"}}}}});
    };
    Client client(MakeServiceTransport(service), true);
    std::optional<PlayFabError> error;
    client.Call<GetLeaderboardRequest, GetLeaderboardResult>(
        GetLeaderboardRequest{"TopScore", 0, 10, {}}, [](const GetLeaderboardResult&) { FAIL(); },
        [&](const PlayFabError& e) { error = e; });
    // Moves the frame count on, so the Pump below counts as a later frame than the call.
    engine::Time::BeginFrame(1 / 60.f);
    client.Pump(engine::Time::FrameCount());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code(), ErrorCode::UnreadableAnswer);
    // The message has to say which element could not be read, not just that reading failed.
    EXPECT_NE(error->ErrorMessage.find("Leaderboard[0]"), std::string::npos) << error->ErrorMessage;
}

TEST_F(ClientTest, HandlersRunOnTheMainThreadInALaterFrame) {
    auto service = std::make_shared<ScriptedService>();
    Client client(MakeServiceTransport(service), /*lockstep=*/false);
    const auto main = std::this_thread::get_id();
    std::vector<int> order;
    // Nothing advances the clock in this test; the later frame is made by passing frame + 1 to
    // Pump.
    const int64_t frame = engine::Time::FrameCount();
    for (int i = 0; i < 5; ++i)
        client.Post("GetTime", json::object(), [&, i](const Envelope&) {
            // The handlers run inside Pump on this thread, which is why order needs no lock.
            EXPECT_EQ(std::this_thread::get_id(), main);
            order.push_back(i);
        });
    // However long the worker takes, nothing arrives in the frame of the requests.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    client.Pump(frame);
    EXPECT_TRUE(order.empty());
    // Waits in steps of 5 ms, 200 at most, so a lost answer fails the test after about a second
    // and does not hang it.
    for (int i = 0; i < 200 && order.size() < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        client.Pump(frame + 1);
    }
    EXPECT_EQ(order.size(), 5u);
    EXPECT_EQ(client.Pending(), 0u);
}

TEST_F(ClientTest, OfflineAndAbsentBackendsFailAsNetworkErrors) {
    auto service = std::make_shared<ScriptedService>();
    // Two ways to have no backend: a working service with the application offline, then the
    // application online with a transport that leads nowhere. Both must look the same to the
    // caller.
    for (bool offline : {true, false}) {
        SCOPED_TRACE(offline ? "offline" : "none");
        engine::Application::SetOffline(offline);
        Client client(offline ? MakeServiceTransport(service) : MakeNoneTransport(), true);
        std::optional<PlayFabError> error;
        client.Call<LoginWithCustomIDRequest, LoginResult>(
            LoginWithCustomIDRequest{"T", "id", true}, [](const LoginResult&) { FAIL(); },
            [&](const PlayFabError& e) { error = e; });
        client.Pump(engine::Time::FrameCount());
        EXPECT_FALSE(error) << "not in the frame of the request";
        client.Pump(engine::Time::FrameCount() + 1);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ErrorName, "ServiceUnavailable");
        // 0 because no HTTP answer was received.
        EXPECT_EQ(error->HttpCode, 0);
    }
    engine::Application::SetOffline(false);
    EXPECT_TRUE(service->Seen_().empty()) << "offline calls never reach the service";
}

TEST_F(ClientTest, TicketGoesWithEveryCallButTheLogins) {
    auto service = std::make_shared<ScriptedService>();
    Client client(MakeServiceTransport(service), true);
    client.SetTicket("secret");
    // A call may have no handler; here only what the service saw matters.
    client.Post("LoginWithCustomID", json::object(), nullptr);
    client.Post("GetTime", json::object(), nullptr);
    // In lockstep a single Pump is enough: both requests are checked at the service right after
    // it.
    client.Pump(engine::Time::FrameCount() + 1);
    auto seen = service->Seen_();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].ticket, "");
    EXPECT_EQ(seen[1].ticket, "secret");
    // This is the trace file that Boot opened, read after both calls have gone through it.
    std::ifstream in(trace_);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all.find("secret"), std::string::npos) << "the ticket never reaches the trace";
}

// A name typed in another encoding (Latin-1 0xE9) is no text of the wire format: the call
// fails like a refused parameter, in a later frame, and the next call goes on as usual.
TEST_F(ClientTest, TextThatIsNotUtf8IsRefusedNotSentNorACrash) {
    auto service = std::make_shared<ScriptedService>();
    Client client(MakeServiceTransport(service), true);
    std::vector<std::string> outcomes;
    auto note = [&](const Envelope& env) {
        outcomes.push_back(env.ok ? "ok" : env.error.ErrorName);
    };
    // The literal is split after \xE9 because a hex escape takes every hex digit that follows, so
    // the next "e" would become part of it.
    client.Post("UpdateUserTitleDisplayName",
                {{"DisplayName",
                  "Ren\xE9"
                  "e"}},
                note);
    client.Post("GetTime", json::object(), note);
    client.Pump(engine::Time::FrameCount());
    EXPECT_TRUE(outcomes.empty()) << "not in the frame of the request";
    client.Pump(engine::Time::FrameCount() + 1);
    // The refused call still gets its answer through the handler, and before that of the call made
    // after it.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"InvalidParams", "ok"}));
    auto seen = service->Seen_();
    // The refused text was stopped in the client: only the second call got as far as the service.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].call, "GetTime");
}

// A loopback HTTP server that answers every request with one canned response.
class LoopbackServer {
public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back for Url.
    // Tests can therefore run side by side without agreeing on a port.
    explicit LoopbackServer(std::string response) : response_(std::move(response)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, when the socket is listening and fd_ and port_ are set; Serve reads fd_
        // without a lock.
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        // The order matters: the flag ends the loop, join waits for it, and only then is the
        // listening socket closed, so Serve never polls a closed descriptor.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int accepts() const { return accepts_; }
    int requests() const { return requests_; }
    std::string last_request() {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    void Serve() {
        std::vector<int> clients;
        while (!stop_) {
            // Rebuilt each round: entry 0 is the listening socket and the clients follow from
            // entry 1.
            std::vector<pollfd> fds{{fd_, POLLIN, 0}};
            for (int c : clients) fds.push_back({c, POLLIN, 0});
            // The 20 ms limit is what lets the loop notice stop_ when no traffic arrives.
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                // The new connection is polled from the next round on, as fds was filled before it
                // came.
                clients.push_back(::accept(fd_, nullptr, nullptr));
                ++accepts_;
            }
            // Goes through fds and not clients, because clients can grow and shrink during this
            // round.
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buf[65536];
                // Whatever one recv returns counts as one request; nothing is parsed.
                const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
                // 0 means the other side closed the connection and a negative value is an error;
                // either way the client is dropped.
                if (n <= 0) {
                    ::close(fds[i].fd);
                    // Looked up by value, since earlier removals in this round may have shifted
                    // the positions.
                    clients.erase(std::find(clients.begin(), clients.end(), fds[i].fd));
                    continue;
                }
                {
                    // The test's thread reads last_ through last_request while this thread is
                    // running.
                    std::lock_guard lock(mutex_);
                    last_.assign(buf, n);
                }
                // Counted before the answer is sent, so a test that has its answer already sees
                // the request in requests().
                ++requests_;
                ::send(fds[i].fd, response_.data(), response_.size(), MSG_NOSIGNAL);
            }
        }
        // Connections stay open after an answer, which is what allows reuse; those still open are
        // closed here.
        for (int c : clients) ::close(c);
    }
    std::string response_;
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepts_{0}, requests_{0};
    std::mutex mutex_;
    std::string last_;
    std::thread thread_;
};

// The length has to be right because the server does not close the connection after answering, so
// the client cannot take a close as the end of the body.
std::string HttpAnswer(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Sends one call through a transport on a real client and returns its envelope.
Envelope Through(Client& client) {
    // Stays empty until the handler has run, which tells "no answer yet" from any envelope, failed
    // ones included.
    std::optional<Envelope> got;
    client.Post("GetTime", json::object(), [&](const Envelope& e) { got = e; });
    for (int i = 0; i < 1000 && !got; ++i) {
        // The frame number starts one above the current frame and rises each round, so an answer
        // that has arrived is always due.
        client.Pump(engine::Time::FrameCount() + 1 + i);
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After about 5 seconds (1000 rounds of 5 ms) without an answer this returns a default
    // envelope and does not block the test.
    return got.value_or(Envelope{});
}

TEST_F(ClientTest, HttpTransportReusesItsConnectionAndSendsTheWireFormat) {
    LoopbackServer server(
        HttpAnswer(200, R"({"code":200,"status":"OK","data":{"Time":"2026-05-01T00:00:00Z"}})"));
    Client client(MakeHttpTransport(server.Url()), false);
    client.SetTicket("tkt");
    EXPECT_TRUE(Through(client).ok);
    EXPECT_TRUE(Through(client).ok);
    EXPECT_EQ(server.requests(), 2);
    // Two requests over one accepted connection; a client that reconnected would give two accepts.
    EXPECT_EQ(server.accepts(), 1) << "the second call rides the first connection";
    const std::string req = server.last_request();
    // rfind with position 0 can only match at the start, so this is a test for the prefix.
    EXPECT_EQ(req.rfind("POST /Client/GetTime HTTP/1.1", 0), 0u) << req;
    EXPECT_NE(req.find("Content-Type: application/json"), std::string::npos);
    EXPECT_NE(req.find("X-Authorization: tkt"), std::string::npos);
}

// Fetches one address through a client and returns what arrived.
std::optional<std::string> FetchThrough(Client& client, const std::string& address) {
    // The outer optional says whether the handler has run, the inner one whether there was a file.
    std::optional<std::optional<std::string>> got;
    client.Fetch(address, [&](std::optional<std::string> bytes) { got = std::move(bytes); });
    for (int i = 0; i < 1000 && !got; ++i) {
        client.Pump(engine::Time::FrameCount() + 1 + i);
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A fetch that found nothing and one that was never answered both come back as nullopt.
    return got.value_or(std::nullopt);
}

TEST(ContentKeyTest, OnlyPlainContentAddresses) {
    // The key is what follows "/content/". Anything else gives an empty key: a path that climbs
    // with "..", a blank, a missing leading slash, a similar prefix or a full address.
    EXPECT_EQ(ContentKey("/content/cpi/mines.png"), "cpi/mines.png");
    for (const char* bad :
         {"", "/content/", "/content/../secret", "/content/a/../../b", "content/cpi/x.png",
          "/content/a b.png", "/contents/x.png", "http://h/content/x.png"})
        EXPECT_EQ(ContentKey(bad), "") << bad;
}

TEST_F(ClientTest, FilesComeFromTheServiceOrAnHttpServerAndOtherAddressesGiveNothing) {
    dorvik::server::Options o;
    // The database lies in the test's own directory, which TearDown removes.
    o.db_url = "sqlite:" + (dir_ / "content.sqlite").string();
    o.title_id = "T";
    o.throttle = false;
    o.log = [](const std::string&) {};
    std::shared_ptr<dorvik::server::Service> core(dorvik::server::Service::Open(o));
    core->admin().SetContent("cpi/icon.png", "PNGDATA", "image/png");
    Client embedded(MakeServiceTransport(core), false);
    EXPECT_EQ(FetchThrough(embedded, "/content/cpi/icon.png"), "PNGDATA");
    EXPECT_EQ(FetchThrough(embedded, "/content/cpi/missing.png"), std::nullopt);
    // An address that is neither a content path nor HTTP must give nothing, even though such a
    // file commonly exists on the machine.
    EXPECT_EQ(FetchThrough(embedded, "file:///etc/passwd"), std::nullopt);

    LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nICON");
    // A full HTTP address is fetched over the network even by a client whose calls go to an
    // embedded service.
    EXPECT_EQ(FetchThrough(embedded, server.Url() + "/icon.png"), "ICON");
    Client served(MakeHttpTransport(server.Url()), false);
    // A content path is sent to the server the client was made with; the request line checked next
    // shows that the path arrives unchanged.
    EXPECT_EQ(FetchThrough(served, "/content/cpi/icon.png"), "ICON");
    EXPECT_EQ(server.last_request().rfind("GET /content/cpi/icon.png HTTP/1.1", 0), 0u);

    LoopbackServer missing(HttpAnswer(404, "{}"));
    // The full address wins over the client's own server, which would have answered ICON; the 404
    // becomes nullopt.
    EXPECT_EQ(FetchThrough(served, missing.Url() + "/x.png"), std::nullopt);
    Client none(MakeNoneTransport(), false);
    // The same address gave ICON above, so the absent backend alone is the reason for the empty
    // result.
    EXPECT_EQ(FetchThrough(none, server.Url() + "/icon.png"), std::nullopt);
}

TEST_F(ClientTest, HttpFailuresBecomeErrorRecords) {
    struct Case {
        const char* what;
        std::string answer;  // empty: nobody listens
        ErrorCode code;
    };
    // The garbage row is valid HTTP with a body of the promised length, so it fails only when the
    // JSON is read. A 401 with an error record keeps the service's own code, while a 503 with
    // plain text becomes ServiceUnavailable.
    const Case cases[] = {
        {"nobody listens", "", ErrorCode::ServiceUnavailable},
        {"garbage", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{{{{{",
         ErrorCode::UnreadableAnswer},
        {"service error",
         HttpAnswer(401, R"({"code":401,"error":"NotAuthenticated","errorCode":1074})"),
         ErrorCode::NotAuthenticated},
        {"server error page", HttpAnswer(503, "down"), ErrorCode::ServiceUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the client, so it is destroyed after it and the server is there for the
        // client's whole life.
        std::unique_ptr<LoopbackServer> server;
        std::string url = "http://127.0.0.1:9";  // discard port: closed on test machines
        if (!c.answer.empty()) {
            server = std::make_unique<LoopbackServer>(c.answer);
            url = server->Url();
        }
        // The limit of 2 seconds is below the roughly 5 that Through waits, so a timeout arrives
        // as an error of the transport.
        Client client(MakeHttpTransport(url, std::chrono::milliseconds(2000)), false);
        Envelope env = Through(client);
        EXPECT_FALSE(env.ok);
        EXPECT_EQ(env.error.Code(), c.code) << env.error.ErrorMessage;
    }
}

TEST_F(ClientTest, SilentServerTimesOutInsteadOfHanging) {
    // Accepts the connection and never answers.
    LoopbackServer server("");
    // The empty response makes the server read the request and send no bytes, so only this limit
    // of 300 ms can end the call.
    Client client(MakeHttpTransport(server.Url(), std::chrono::milliseconds(300)), false);
    const auto start = std::chrono::steady_clock::now();
    Envelope env = Through(client);
    EXPECT_EQ(env.error.Code(), ErrorCode::ServiceUnavailable);
    // The bound is also below the 5 seconds or so of Through, so passing shows that the transport
    // gave up and not the helper.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(BackendFlagTest, Choices) {
    struct Case {
        const char* text;
        bool ok;
        BackendChoice::Kind kind;
        const char* url;
    };
    // A trailing slash is cut off, so paths can be appended to the url; the port stays even where
    // it is the default, as with 80. The words are case-sensitive, so "Embedded" is refused.
    const Case cases[] = {
        {"embedded", true, BackendChoice::Kind::Embedded, ""},
        {"none", true, BackendChoice::Kind::None, ""},
        {"http://127.0.0.1:8080", true, BackendChoice::Kind::Http, "http://127.0.0.1:8080"},
        {"http://game.example:80/", true, BackendChoice::Kind::Http, "http://game.example:80"},
        {"https://[::1]:8443", true, BackendChoice::Kind::Http, "https://[::1]:8443"},
        {"ftp://x", false, {}, ""},
        {"http://", false, {}, ""},
        {"http://a b", false, {}, ""},
        {"Embedded", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        auto choice = ParseBackendFlag(c.text, why);
        ASSERT_EQ(choice.has_value(), c.ok);
        // Refused rows are checked for their message only; their kind and url are not compared.
        if (!choice) {
            EXPECT_NE(why.find(c.text), std::string::npos) << "the message names the value";
            continue;
        }
        EXPECT_EQ(choice->kind, c.kind);
        EXPECT_EQ(choice->url, c.url);
    }
}

}  // namespace
}  // namespace backend_test
