/*
 * Builds a PostgreSQL server in a temporary folder and hands out connection URLs for new databases
 * on it. The first Get() runs the constructor, which finds the programs, clears leftovers, runs
 * initdb and starts the server. A non-empty url_ marks success; otherwise why_ holds the reason,
 * and callers check ok() before NewDatabase.
 */
#pragma once
// A throwaway PostgreSQL cluster for the core's tests: started once per test process on a free
// loopback port (as the postgres user when the tests run as root), one database per test,
// stopped and removed at exit. Tests skip with a clear line when the server programs are not
// installed.
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace core_test {

namespace fs = std::filesystem;

inline std::string PgBin() {
    // Checked first because directory_iterator throws on a missing folder.
    if (!fs::exists("/usr/lib/postgresql")) return "";
    for (auto& v : fs::directory_iterator("/usr/lib/postgresql"))
        if (fs::exists(v.path() / "bin" / "initdb")) return (v.path() / "bin").string();
    return "";
}

// Binding to port 0 makes the kernel pick a free port, which getsockname reads back. The socket is
// closed so the server can take that port; 0 means failure.
inline int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// One cluster for the whole suite; each test gets a database of its own.
class PgCluster {
public:
    static PgCluster& Get() {
        static PgCluster cluster;
        return cluster;
    }
    bool ok() const { return !url_.empty(); }
    const std::string& why() const { return why_; }
    // Connects to the "postgres" database, since one cannot be dropped or created from inside
    // itself. The name goes into the SQL unquoted, so it must be a plain lower-case identifier to
    // match the URL. Returns "" on failure, a failed connection included.
    std::string NewDatabase(const std::string& name) {
        PGconn* c = PQconnectdb((url_ + "/postgres").c_str());
        // Silences the notice DROP ... IF EXISTS gives when there is nothing to drop.
        PQsetNoticeProcessor(
            c, [](void*, const char*) {}, nullptr);
        PQclear(PQexec(c, ("DROP DATABASE IF EXISTS " + name).c_str()));
        PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
        bool made = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        PQfinish(c);
        return made ? url_ + "/" + name : "";
    }
    ~PgCluster() {
        if (!dir_.empty()) {
            // An immediate stop skips the clean shutdown, which is fine for data deleted next.
            Run(As() + bin_ + "/pg_ctl -D " + (dir_ / "data").string() + " -m immediate stop");
            fs::remove_all(dir_);
        }
    }

private:
    PgCluster() {
        bin_ = PgBin();
        if (bin_.empty()) {
            why_ = "the PostgreSQL server programs are not installed (postgresql)";
            return;
        }
        // Needs bin_, and runs before this process has a folder of its own.
        StopOrphans();
        dir_ = fs::temp_directory_path() / ("dorvik_pg_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The server programs refuse to run as root, so the postgres user must own the folder they
        // write to.
        if (geteuid() == 0 && std::system(("chown postgres " + dir_.string()).c_str()) != 0) {
            why_ = "cannot hand the cluster folder to the postgres user";
            return;
        }
        int port = FreePort();
        std::string data = (dir_ / "data").string();
        // Trust authentication lets the URL go without a password, and -w waits until the server
        // is ready. The Unix socket goes into the cluster's own folder; syncing is off for speed.
        if (Run(As() + bin_ + "/initdb -D " + data + " -A trust -U dorvik --no-sync") != 0 ||
            Run(As() + bin_ + "/pg_ctl -D " + data + " -l " + (dir_ / "log").string() +
                " -w -o \"-p " + std::to_string(port) + " -k " + dir_.string() +
                " -c listen_addresses=127.0.0.1 -c fsync=off\" start") != 0) {
            why_ = "the throwaway PostgreSQL cluster did not start (see " + dir_.string() + "/log)";
            return;
        }
        url_ = "postgresql://dorvik@127.0.0.1:" + std::to_string(port);
    }
    // Clusters of test processes that died without stopping theirs.
    void StopOrphans() {
        for (auto& e : fs::directory_iterator(fs::temp_directory_path())) {
            std::string name = e.path().filename().string();
            if (name.rfind("dorvik_pg_", 0) != 0) continue;
            // Skips the 10 characters of the prefix: "dorvik_pg_4321" gives 4321, and a name
            // without a number gives 0 and is passed over.
            int pid = std::atoi(name.c_str() + 10);
            // Signal 0 only tests for existence. Only ESRCH proves the process gone; EPERM means
            // it lives under another user, so its cluster is left alone.
            if (pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH) continue;
            Run(As() + bin_ + "/pg_ctl -D " + (e.path() / "data").string() + " -m immediate stop");
            std::error_code ignored;
            // The error_code overload keeps a folder that cannot be removed from throwing out of
            // the constructor.
            fs::remove_all(e.path(), ignored);
        }
    }
    static std::string As() { return geteuid() == 0 ? "runuser -u postgres -- " : ""; }
    static int Run(const std::string& cmd) {
        return std::system((cmd + " >/dev/null 2>&1").c_str());
    }

    std::string bin_, url_, why_;
    fs::path dir_;
};

}  // namespace core_test
