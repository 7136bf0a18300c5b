/*
 * Runs redis-server as a child process and gives out the URL on which it listens. The binary and
 * the port are chosen once, in the constructor, so a Stop followed by a Start brings up a new
 * process under the same URL. Callers check available() first, then Start(), and the destructor
 * stops whatever still runs.
 */
#pragma once
// A throwaway Redis for the core's tests: redis-server on a free loopback port, nothing saved to
// disk, stopped (and restartable, empty, on the same port) by the test. Tests skip with a clear
// line when redis-server is not installed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "server/core/pg_cluster.h"
#include "server/remote/redis_client.h"

extern char** environ;

namespace core_test {

class RedisServer {
public:
    RedisServer() {
        // The loop doesn't stop at a match, so the last directory holding the binary wins; no
        // match leaves bin_ empty.
        for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/sbin"})
            if (std::filesystem::exists(std::string(dir) + "/redis-server"))
                bin_ = std::string(dir) + "/redis-server";
        port_ = FreePort();
    }
    ~RedisServer() { Stop(); }
    bool available() const { return !bin_.empty(); }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

    bool Start() {
        std::vector<std::string> args = {bin_,     "--port",       std::to_string(port_),
                                         "--bind", "127.0.0.1",    "--save",
                                         "",       "--appendonly", "no",
                                         "--dir",  "/tmp",         "--loglevel",
                                         "warning"};
        std::vector<char*> argv;
        // argv points into the strings of args, which must stay unchanged until the spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawn(&pid_, bin_.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        dorvik::server::RedisPool pool(dorvik::server::ParseRedisUrl(url()));
        // The spawn returns before the server listens, so PING is retried, with about 5 seconds of
        // sleeping in all.
        for (int i = 0; i < 100; ++i) {
            try {
                pool.Command({"PING"});
                return true;
            } catch (const dorvik::server::RedisError&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return false;
    }
    void Stop() {
        // Also keeps kill() from getting -1, which would signal many processes.
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        // Reaps the child, so it is gone before a restart takes the port.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::string bin_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace core_test
