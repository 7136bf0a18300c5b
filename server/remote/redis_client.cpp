/*
 * Sends commands to Redis over pooled blocking connections and turns transport failures into
 * exceptions. Pipeline borrows a connection through Take, queues the commands, reads one reply for
 * each and hands the connection back through Give; Command and Script are built on it. When an
 * exception leaves Pipeline, the borrowed connection goes out of scope and is closed, while Failed
 * empties the idle list and starts the period in which Take opens nothing new. An error reply is
 * different: the stream is still in step, so the connection returns to the pool.
 */
#include "server/remote/redis_client.h"

#include <hiredis/hiredis.h>
#include <openssl/evp.h>

#include <charconv>
#include <chrono>

namespace dorvik::server {
namespace {

constexpr int64_t kRefuseAfterFailureMs = 500;

// Monotonic, so a change of the wall clock cannot stretch or cut the refusal period.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// EVALSHA names a script by the lowercase hex SHA-1 of its exact text, so changing even one space
// gives another digest.
std::string Sha1Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha1(), nullptr))
        throw RedisError("SHA-1 failed");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// The empty default prefix matches every error reply. A null reply counts as no error, so a caller
// that can hold null tests for it separately.
bool IsError(const redisReply* r, const char* prefix = "") {
    return r && r->type == REDIS_REPLY_ERROR && std::string(r->str, r->len).rfind(prefix, 0) == 0;
}

}  // namespace

RedisReply::~RedisReply() {
    if (r_) freeReplyObject(r_);
}

RedisAddress ParseRedisUrl(const std::string& url) {
    const std::string scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) throw RedisError("a Redis address is redis://HOST:PORT[/DB]");
    std::string rest = url.substr(scheme.size());
    RedisAddress a;
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        std::string db = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
        if (!db.empty()) {
            auto [end, ec] = std::from_chars(db.data(), db.data() + db.size(), a.db);
            if (ec != std::errc() || end != db.data() + db.size() || a.db < 0)
                throw RedisError("the Redis database must be a number: " + db);
        }
    }
    // Without a colon the whole rest is the host and the port stays 6379. "h:" is refused, since
    // an empty number does not parse.
    auto colon = rest.rfind(':');
    a.host = rest.substr(0, colon);
    if (colon != std::string::npos) {
        std::string port = rest.substr(colon + 1);
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), a.port);
        if (ec != std::errc() || end != port.data() + port.size() || a.port < 1 || a.port > 65535)
            throw RedisError("the Redis port must be 1 to 65535: " + port);
    }
    if (a.host.empty()) throw RedisError("a Redis address needs a host: redis://HOST:PORT");
    return a;
}

struct RedisPool::Conn {
    redisContext* c = nullptr;
    ~Conn() {
        if (c) redisFree(c);
    }
};

RedisPool::RedisPool(RedisAddress address) : address_(std::move(address)) {}
RedisPool::~RedisPool() = default;

// Idle connections are used even during the refusal period; only opening a new one is refused. The
// lock is released before connecting, so a slow connect does not hold up threads that give or take
// idle connections.
std::unique_ptr<RedisPool::Conn> RedisPool::Take() {
    {
        std::lock_guard lock(mu_);
        if (!free_.empty()) {
            auto c = std::move(free_.back());
            free_.pop_back();
            return c;
        }
    }
    if (SteadyMs() < refuse_until_.load()) throw RedisError("Redis is unavailable");
    auto conn = std::make_unique<Conn>();
    timeval connect_timeout{0, 300000};
    conn->c = redisConnectWithTimeout(address_.host.c_str(), address_.port, connect_timeout);
    if (!conn->c || conn->c->err) {
        std::string why = conn->c ? conn->c->errstr : "out of memory";
        Failed();
        throw RedisError("cannot reach Redis: " + why);
    }
    // A reply slower than two seconds fails the read. That connection must then be dropped, or the
    // late reply would be read as the answer to the next command.
    timeval command_timeout{2, 0};
    redisSetTimeout(conn->c, command_timeout);
    // A new connection starts in database 0, and the selection lasts as long as the connection, so
    // reused ones need no SELECT.
    if (address_.db != 0) {
        RedisReply r(static_cast<redisReply*>(redisCommand(conn->c, "SELECT %d", address_.db)));
        if (!r.get() || IsError(r.get())) {
            Failed();
            throw RedisError("Redis refused to select database " + std::to_string(address_.db));
        }
    }
    return conn;
}

void RedisPool::Give(std::unique_ptr<Conn> c) {
    std::lock_guard lock(mu_);
    // Beyond 64 idle connections the surplus one is closed when `c` is destroyed.
    if (free_.size() < 64) free_.push_back(std::move(c));
}

void RedisPool::Failed() {
    refuse_until_ = SteadyMs() + kRefuseAfterFailureMs;
    // Connections opened before the failure are likely dead too.
    std::lock_guard lock(mu_);
    free_.clear();
}

std::vector<RedisReply> RedisPool::Pipeline(const std::vector<std::vector<std::string>>& commands) {
    auto conn = Take();
    for (auto& args : commands) {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        // hiredis copies the arguments into its output buffer, so the pointer arrays may die with
        // each iteration. Explicit lengths let values contain zero bytes.
        if (redisAppendCommandArgv(conn->c, static_cast<int>(argv.size()), argv.data(),
                                   lens.data()) != REDIS_OK) {
            Failed();
            throw RedisError("Redis: cannot queue a command");
        }
    }
    std::vector<RedisReply> out;
    out.reserve(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        void* reply = nullptr;
        if (redisGetReply(conn->c, &reply) != REDIS_OK || !reply) {
            std::string why = conn->c->errstr;
            Failed();
            throw RedisError("Redis: " + why);
        }
        out.emplace_back(static_cast<redisReply*>(reply));
    }
    // Reached only once every reply has been read; an unread one would go to the next borrower.
    Give(std::move(conn));
    return out;
}

RedisReply RedisPool::Command(const std::vector<std::string>& args) {
    auto replies = Pipeline({args});
    if (IsError(replies[0].get()))
        throw RedisError("Redis: " + std::string(replies[0].get()->str, replies[0].get()->len));
    return std::move(replies[0]);
}

std::vector<std::string> RedisPool::EvalArgs(const std::string& source,
                                             const std::vector<std::string>& keys,
                                             const std::vector<std::string>& args) {
    static std::mutex mu;
    // The cache compares addresses, not text, so `source` must be a string that stays alive and
    // unchanged for the whole process.
    static std::vector<std::pair<const std::string*, std::string>> digests;  // by address
    std::string sha;
    {
        std::lock_guard lock(mu);
        for (auto& [text, digest] : digests)
            if (text == &source) sha = digest;
        if (sha.empty()) {
            sha = Sha1Hex(source);
            digests.push_back({&source, sha});
        }
    }
    std::vector<std::string> out = {"EVALSHA", sha, std::to_string(keys.size())};
    out.insert(out.end(), keys.begin(), keys.end());
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

RedisReply RedisPool::Script(const std::string& source, const std::vector<std::string>& keys,
                             const std::vector<std::string>& args) {
    auto replies = Pipeline({EvalArgs(source, keys, args)});
    // NOSCRIPT means nothing was executed, so sending the script again cannot apply it twice. EVAL
    // also makes Redis remember the text for later EVALSHA calls.
    if (IsError(replies[0].get(), "NOSCRIPT")) {
        auto eval = EvalArgs(source, keys, args);
        eval[0] = "EVAL";
        eval[1] = source;
        replies = Pipeline({eval});
    }
    if (IsError(replies[0].get()))
        throw RedisError("Redis: " + std::string(replies[0].get()->str, replies[0].get()->len));
    return std::move(replies[0]);
}

}  // namespace dorvik::server
