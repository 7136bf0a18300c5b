#pragma once
// A small pool of hiredis connections to one Redis server, shared by the ranks and the
// throttling counters of a process. Every failure (refused, timed out, an error reply) is a
// RedisError; a connection that failed is dropped, never handed out again. After a failure the
// pool refuses at once for a short while, so a dead Redis costs callers no connect timeout each.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

struct redisContext;
struct redisReply;

namespace dorvik::server {

struct RedisError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One reply, freed with it.
class RedisReply {
public:
    explicit RedisReply(redisReply* r) : r_(r) {}
    RedisReply(RedisReply&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    RedisReply(const RedisReply&) = delete;
    ~RedisReply();
    const redisReply* get() const { return r_; }

private:
    redisReply* r_;
};

struct RedisAddress {
    std::string host;
    int port = 6379;
    int db = 0;
};
// "redis://HOST:PORT[/DB]"; throws RedisError naming the problem.
RedisAddress ParseRedisUrl(const std::string& url);

class RedisPool {
public:
    explicit RedisPool(RedisAddress address);
    ~RedisPool();
    RedisPool(const RedisPool&) = delete;
    RedisPool& operator=(const RedisPool&) = delete;

    // One command; the reply must not be an error (else RedisError).
    RedisReply Command(const std::vector<std::string>& args);
    // Several commands in one round trip; replies in order (error replies included).
    std::vector<RedisReply> Pipeline(const std::vector<std::vector<std::string>>& commands);
    // A Lua script by its digest, loading it when the server does not know it (a restarted
    // Redis forgets its scripts).
    RedisReply Script(const std::string& source, const std::vector<std::string>& keys,
                      const std::vector<std::string>& args);
    // Builds EVAL arguments of a script, for pipelines.
    static std::vector<std::string> EvalArgs(const std::string& source,
                                             const std::vector<std::string>& keys,
                                             const std::vector<std::string>& args);

private:
    struct Conn;
    std::unique_ptr<Conn> Take();
    void Give(std::unique_ptr<Conn> c);
    void Failed();

    RedisAddress address_;
    std::mutex mu_;
    std::vector<std::unique_ptr<Conn>> free_;
    std::atomic<int64_t> refuse_until_{0};  // steady ms
};

}  // namespace dorvik::server
