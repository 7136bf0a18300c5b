/*
 * Carries a backend call to whatever answers it: nothing, a service object in this process, a
 * store opened on demand, or a server over HTTP. Send turns a failure to get an answer into status
 * 0 with the reason in the body, and Fetch turns it into nullopt, so callers test values instead
 * of catching exceptions. The embedded transport adds lazy opening and recovery of a damaged store
 * on top of the plain service transport, while the HTTP one keeps a single libcurl handle between
 * calls. The factories at the end build each kind, and ParseBackendFlag decides from text which
 * one is wanted.
 */
#include "backend/client/transport.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <mutex>
#include <system_error>
#include <vector>

#include "engine/log.h"
#include "server/core/admin.h"
#include "server/core/service.h"
#include "wire/text.h"

namespace backend::client {
namespace {

namespace fs = std::filesystem;

class NoneTransport final : public Transport {
public:
    WireResponse Send(const WireRequest&) override {
        return {0, "no backend in use (--backend none)", 0};
    }
    std::string Kind() const override { return "none"; }
    // Overrides the base download as well, so with this transport even a whole http(s) address
    // yields nothing.
    std::optional<std::string> Fetch(const std::string&) override { return std::nullopt; }
    bool Immediate() const override { return true; }
};

// Answers from a service object, which may be null: Send then gives status 0 and Fetch of a
// content key gives nullopt. EmbeddedTransport relies on this when its store could not be opened.
class ServiceTransport : public Transport {
public:
    explicit ServiceTransport(std::shared_ptr<dorvik::server::Service> service)
        : service_(std::move(service)) {}
    WireResponse Send(const WireRequest& request) override {
        if (!service_) return {0, "the embedded service could not be opened", 0};
        // A copy, because the request is const and the content type has to be set here; over HTTP
        // the same value goes out as a header.
        dorvik::wire::Request in = request;
        in.content_type = "application/json";
        try {
            return service_->Handle(in);
        } catch (const std::exception& e) {
            // The core answers errors itself; an escape is a fault of the store underneath.
            return {0, fmt::format("the embedded service failed: {}", e.what()), 0};
        }
    }
    std::string Kind() const override { return "embedded"; }
    std::optional<std::string> Fetch(const std::string& address) override {
        const std::string key = ContentKey(address);
        // An empty key means a whole address or a refused key. The base class downloads the first
        // and returns nullopt for the second, since it has no http scheme.
        if (key.empty()) return Transport::Fetch(address);
        if (!service_) return std::nullopt;
        try {
            auto content = service_->admin().GetContent(key);
            // A file of exactly kMaxFetchBytes (2,097,152 bytes) still passes; one byte more gives
            // nullopt, the same bound that OnFetchBody sets for downloads.
            if (!content || content->data.size() > kMaxFetchBytes) return std::nullopt;
            return std::move(content->data);
        } catch (const std::exception& e) {
            engine::LogWarning("backend: content {} unreadable: {}", key, e.what());
            return std::nullopt;
        }
    }

protected:
    // For the derived class, which starts with a null service_ and fills it at its first call.
    ServiceTransport() = default;
    std::shared_ptr<dorvik::server::Service> service_;
};

// Opens the store on the worker thread at the first call, so start-up never waits for it.
class EmbeddedTransport final : public ServiceTransport {
public:
    explicit EmbeddedTransport(EmbeddedOptions options) : options_(std::move(options)) {}
    WireResponse Send(const WireRequest& request) override {
        // tried_ is set before Open, so there is one attempt for the life of the object: after a
        // failure service_ stays null and later calls fail quickly instead of going through the
        // recovery again. The flag is a plain bool because calls come one at a time on the worker
        // thread.
        if (!tried_) {
            tried_ = true;
            service_ = Open();
        }
        return ServiceTransport::Send(request);
    }
    std::optional<std::string> Fetch(const std::string& address) override {
        // A fetch can be the first call too, so it has to open the store just as Send does.
        if (!tried_) {
            tried_ = true;
            service_ = Open();
        }
        return ServiceTransport::Fetch(address);
    }

private:
    // One plain attempt without any recovery. Errors leave it as exceptions, and Open tells a
    // StoreError from the rest to decide what happens to the file.
    std::shared_ptr<dorvik::server::Service> OpenOnce() {
        dorvik::server::Options o;
        o.db_url = "sqlite:" + options_.db_file.string();
        o.title_id = options_.title_id;
        o.title_json_path = options_.title_json.string();
        o.throttle = false;  // one player on their own store
        o.log = [](const std::string& line) { engine::LogInfo("backend store: {}", line); };
        return std::shared_ptr<dorvik::server::Service>(dorvik::server::Service::Open(o));
    }

    // The store's file and its journal files.
    std::array<fs::path, 3> Files() const {
        std::array<fs::path, 3> files;
        const char* suffixes[] = {"", "-wal", "-shm"};
        for (size_t i = 0; i < files.size(); ++i) {
            files[i] = options_.db_file;
            // += appends to the file name itself; /= would make the suffix a path component below
            // it.
            files[i] += suffixes[i];
        }
        return files;
    }
    std::array<bool, 3> Present() const {
        std::array<bool, 3> present{};
        const auto files = Files();
        for (size_t i = 0; i < files.size(); ++i) {
            std::error_code ec;
            // symlink_status looks at the link and not its target, so a dangling link counts as
            // present and RemoveMadeSince leaves it alone.
            present[i] = fs::exists(fs::symlink_status(files[i], ec));
        }
        return present;
    }
    // What a failed attempt made (and nothing that was there before it) goes again, so a full
    // disk does not lose its last free space to a store that never came to be.
    void RemoveMadeSince(const std::array<bool, 3>& before) {
        const auto files = Files();
        for (size_t i = 0; i < files.size(); ++i) {
            std::error_code ec;
            if (!before[i]) fs::remove(files[i], ec);
        }
    }

    // Another program (a second game, a database tool) holding a lock on the store: no damage.
    bool LockedElsewhere(const std::string& why) const {
        if (why.find("database is locked") != std::string::npos ||
            why.find("database table is locked") != std::string::npos)
            return true;
        for (const fs::path& file : Files()) {
            // Reading rights are enough for a lock query. O_NONBLOCK keeps the open from hanging
            // on a pipe of that name, and O_NOFOLLOW refuses a symbolic link. A file that does not
            // open is skipped.
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0) continue;
            struct flock probe {};
            // A write lock conflicts with shared and exclusive locks alike, so asking for one
            // finds both. The zeroed start and length cover the whole file, and F_GETLK sets
            // l_type to F_UNLCK when nothing is in the way; no lock is taken.
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
            ::close(fd);
            if (held) return true;
        }
        return false;
    }

    // How many stores were kept aside so far (their journal files not counted).
    size_t KeptCopies() const {
        const std::string prefix = options_.db_file.filename().string() + ".corrupt-";
        size_t kept = 0;
        std::error_code ec;
        // A bare file name has an empty parent path, which cannot be listed, so the current folder
        // stands in for it.
        fs::directory_iterator it(
            options_.db_file.parent_path().empty() ? fs::path(".") : options_.db_file.parent_path(),
            ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.size() > prefix.size() && name.rfind(prefix, 0) == 0 &&
                name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
                ++kept;
        }
        return kept;
    }

    // A damaged store goes aside (with its journal files) under a free name; a fresh store
    // replaces it. What was in it stays on disk for the operator. Empty when it could not move.
    fs::path KeepAside() {
        fs::path aside;
        // Takes the lowest free number: with 1 and 3 in use the store becomes 2. The check is
        // needed because rename replaces an existing file without asking.
        for (int n = 1;; ++n) {
            aside = options_.db_file;
            aside += fmt::format(".corrupt-{}", n);
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(aside, ec))) break;
        }
        bool moved = true;
        // The database goes first, so if it cannot move, nothing has moved yet. The journals
        // follow under the matching name, since SQLite finds them by the database's name and a log
        // left behind would lie beside the fresh store.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::path from = options_.db_file, to = aside;
            from += suffix;
            to += suffix;
            std::error_code ec;
            if (fs::exists(fs::symlink_status(from, ec))) fs::rename(from, to, ec);
            // A journal file the closing store removed meanwhile needs no moving.
            if (ec == std::errc::no_such_file_or_directory && *suffix != '\0') ec.clear();
            if (ec) {
                engine::LogError("backend store: cannot move {} aside: {}", from.string(),
                                 ec.message());
                moved = false;
                if (*suffix == '\0') return {};  // the store itself stayed: nothing was kept
            }
        }
        // A journal that could not move also gives an empty path, though the database has moved by
        // then; Open then makes no new store next to the old journal.
        return moved ? aside : fs::path();
    }

    // Tries once, and on a StoreError works out the mildest explanation first: never made, locked,
    // too many kept copies, and only then damaged and moved aside for a second try. A null result
    // means playing without the backend, with the reason in the log.
    std::shared_ptr<dorvik::server::Service> Open() {
        const std::string db = options_.db_file.string();
        // Taken before the attempt, because opening may itself create files and only those may be
        // deleted afterwards.
        const auto before = Present();
        try {
            return OpenOnce();
        } catch (const dorvik::server::StoreError& first) {
            // Without a database file beforehand the failure is one of making a store, not of
            // reading one, so there is nothing to keep aside.
            if (!before[0]) {
                RemoveMadeSince(before);
                engine::LogError("backend store {} cannot be made: {}", db, first.what());
                return nullptr;
            }
            // Has to come before KeepAside: renaming a store that another program has open would
            // take a healthy file away from under it.
            if (LockedElsewhere(first.what())) {
                engine::LogError(
                    "backend store {} is in use by another program ({}); left it as it is and "
                    "playing without the backend",
                    db, first.what());
                return nullptr;
            }
            if (KeptCopies() >= static_cast<size_t>(kMaxKeptStores)) {
                // Each kept copy may be someone's account: none is deleted to make room.
                engine::LogError(
                    "backend store {} is unreadable ({}), and {} damaged stores are kept "
                    "already; left it as it is and playing without the backend",
                    db, first.what(), kMaxKeptStores);
                return nullptr;
            }
            const fs::path aside = KeepAside();
            if (aside.empty()) {
                engine::LogError(
                    "backend store {} is unreadable ({}) and could not be kept "
                    "aside; playing without the backend",
                    db, first.what());
                return nullptr;
            }
            // Set before the second attempt, so the player hears about the move even when the new
            // store then fails.
            set_aside_.store(true);
            engine::LogError(
                "backend store {} is unreadable ({}); kept it as {} and made a new one", db,
                first.what(), aside.string());
            // A second snapshot is needed since the move changed what is there. The first one has
            // before[0] true and would leave a half-made new database in place.
            const auto fresh = Present();
            try {
                return OpenOnce();
            } catch (const std::exception& second) {
                RemoveMadeSince(fresh);
                engine::LogError("backend store {} cannot be made: {}", db, second.what());
                return nullptr;
            }
        } catch (const std::exception& other) {
            // Not the store's fault: leave the file alone and play on without a backend.
            RemoveMadeSince(before);
            engine::LogError("backend store {} cannot be opened: {}", db, other.what());
            return nullptr;
        }
    }

public:
    std::string TakeNotice() override {
        // exchange reads and clears the flag in one step, so a notice is handed out once even if
        // the worker sets the flag at the same moment.
        return set_aside_.exchange(false) ? std::string(kStoreSetAsideNotice) : std::string();
    }

private:
    EmbeddedOptions options_;
    bool tried_ = false;
    std::atomic<bool> set_aside_{false};  // set on the worker, taken on the main thread
};

// ---- HTTP ------------------------------------------------------------------------------------

// Answers larger than this are no answer of the service: the call fails instead of filling
// memory.
constexpr size_t kMaxAnswerBytes = 8u << 20;

// libcurl calls this for each piece of the body, which has no terminating zero, so the length
// decides. Returning fewer bytes than were given makes the transfer fail, and Send then reports
// status 0. An answer of exactly 8 MiB still fits.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (out->size() + n > kMaxAnswerBytes) return 0;  // aborts the transfer
    out->append(data, n);
    return n;
}

// Called by libcurl with one header line at a time, line end included. Header names ignore case,
// hence the tolower. For "Retry-After: 30" the digits build 3 and then 30; without such a line the
// caller's int stays as it was. It returns the full length every time, as anything less would
// abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    const size_t n = size * count;
    std::string_view line(data, n);
    constexpr std::string_view kRetry = "retry-after:";
    if (line.size() > kRetry.size()) {
        bool match = true;
        for (size_t i = 0; i < kRetry.size() && match; ++i)
            match = std::tolower(static_cast<unsigned char>(line[i])) == kRetry[i];
        if (match) {
            int seconds = 0;
            for (char c : line.substr(kRetry.size()))
                if (std::isdigit(static_cast<unsigned char>(c)) && seconds < 1'000'000)
                    seconds = seconds * 10 + (c - '0');
            *static_cast<int*>(user) = seconds;
        }
    }
    return n;
}

size_t OnFetchBody(char* data, size_t size, size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (out->size() + n > kMaxFetchBytes) return 0;
    out->append(data, n);
    return n;
}

// One GET on a handle of its own: no redirects, http(s) only, bounded in time and size.
std::optional<std::string> HttpGet(const std::string& url, std::chrono::milliseconds timeout) {
    static std::once_flag once;
    // Transport::Fetch can get here without any HttpTransport having been made, so libcurl is
    // initialised here as well.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return std::nullopt;
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect therefore ends as a 3xx status, which the check for 200 below turns into nullopt.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which do not go together with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnFetchBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // The status belongs to the handle, so it has to be read before the cleanup.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK || status != 200) return std::nullopt;
    return body;
}

bool IsHttpAddress(const std::string& address) {
    return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

// For whole addresses fetched by the base class, which has no timeout of its own; HttpTransport
// uses its timeout_ for the service's own files.
constexpr auto kFetchTimeout = std::chrono::seconds(10);

// Holds one libcurl handle for its whole life. A handle serves one thread at a time, so Send must
// not run twice at once; Fetch uses a separate handle.
class HttpTransport final : public Transport {
public:
    HttpTransport(std::string base, std::chrono::milliseconds timeout)
        : base_(std::move(base)), timeout_(timeout) {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        // May be null on failure; Send checks for that and reports it as no answer.
        curl_ = curl_easy_init();
    }
    ~HttpTransport() override {
        if (curl_) curl_easy_cleanup(curl_);
    }

    WireResponse Send(const WireRequest& request) override {
        if (!curl_) return {0, "the HTTP client could not start", 0};
        const std::string url = base_ + "/Client/" + request.call;
        std::string body;
        int retry_after = 0;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        // An empty value removes the header, so libcurl does not wait for a "100 Continue" before
        // it sends a larger body.
        headers = curl_slist_append(headers, "Expect:");
        if (!request.ticket.empty())
            headers = curl_slist_append(headers, ("X-Authorization: " + request.ticket).c_str());

        // The handle keeps its connection between calls; only the per-call options change.
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_.count()));
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl_, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer, so request.body must stay unchanged until the transfer
        // is over. The size is given separately, so the body need not end at a zero byte.
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &retry_after);

        const CURLcode rc = curl_easy_perform(curl_);
        // The list must live until the transfer ends. After it is freed, the handle's pointer to
        // it is cleared, as the handle outlives this call.
        curl_slist_free_all(headers);
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
        // Only a failed transfer becomes status 0. An HTTP error such as 404 or 503 is an answer
        // and goes back with its status and body.
        if (rc != CURLE_OK) return {0, fmt::format("{} ({})", curl_easy_strerror(rc), base_), 0};
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        return {static_cast<int>(status), std::move(body), retry_after};
    }
    std::string Kind() const override { return "http"; }
    std::optional<std::string> Fetch(const std::string& address) override {
        // The address begins with '/' and the base has none at its end, so they join directly.
        // HttpGet sends no session ticket and leaves the POST options of curl_ untouched.
        if (!ContentKey(address).empty()) return HttpGet(base_ + address, timeout_);
        return Transport::Fetch(address);
    }

private:
    std::string base_;
    std::chrono::milliseconds timeout_;
    CURL* curl_ = nullptr;
};

bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

// HOST[:PORT][/path]: HOST is a name of letters, digits, '.' and '-', or an IPv6 address in
// brackets; PORT, when given, is 1 to 65535. Anything else would only fail at the first call,
// long after the command line said nothing.
bool ValidHostPort(std::string_view rest) {
    // Without a '/' find gives npos and substr takes everything. What follows the first '/' is not
    // checked.
    const std::string_view authority = rest.substr(0, rest.find('/'));
    std::string_view host = authority, port;
    if (authority.rfind('[', 0) == 0) {
        const size_t close = authority.find(']');
        // Refuses a missing bracket and the empty "[]".
        if (close == std::string_view::npos || close == 1) return false;
        for (char c : authority.substr(1, close - 1))
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'))
                return false;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        // Only a port may follow the bracket: "[::1]:80" passes, "[::1]80" and "[::1]:" do not.
        if (!after.empty() && after.front() != ':') return false;
        port = after.empty() ? after : after.substr(1);
        if (!after.empty() && port.empty()) return false;
    } else {
        // The first colon ends the host, so in "HOST:80:90" the port is "80:90" and fails the
        // digit test below.
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (host.empty()) return false;
        for (char c : host)
            if (!IsHostChar(c)) return false;
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            if (port.empty()) return false;
        }
    }
    if (port.empty()) return true;
    // At most five digits keep stoi from throwing: the largest value it can meet is 99999, which
    // the range check then refuses, as it does 0.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const int number = std::stoi(std::string(port));
    return number >= 1 && number <= 65535;
}

}  // namespace

std::optional<std::string> Transport::Fetch(const std::string& address) {
    if (!IsHttpAddress(address)) return std::nullopt;
    return HttpGet(address, kFetchTimeout);
}

// "/content/icon" gives "icon" if ValidContentKey accepts it. Callers read an empty result as "not
// a file of the service", so a refused key and a foreign address look the same.
std::string ContentKey(const std::string& address) {
    constexpr std::string_view kPrefix = "/content/";
    if (address.rfind(kPrefix, 0) != 0) return {};
    std::string key = address.substr(kPrefix.size());
    return dorvik::wire::ValidContentKey(key) ? key : std::string();
}

std::unique_ptr<Transport> MakeNoneTransport() {
    return std::make_unique<NoneTransport>();
}

std::unique_ptr<Transport> MakeHttpTransport(std::string base_url,
                                             std::chrono::milliseconds timeout) {
    return std::make_unique<HttpTransport>(std::move(base_url), timeout);
}

std::unique_ptr<Transport> MakeServiceTransport(std::shared_ptr<dorvik::server::Service> service) {
    return std::make_unique<ServiceTransport>(std::move(service));
}

std::unique_ptr<Transport> MakeEmbeddedTransport(EmbeddedOptions options) {
    return std::make_unique<EmbeddedTransport>(std::move(options));
}

// `why` is written only when nullopt is returned; on success it keeps its old content.
std::optional<BackendChoice> ParseBackendFlag(const std::string& text, std::string& why) {
    BackendChoice choice;
    // A fresh BackendChoice already has the kind Embedded.
    if (text == "embedded") return choice;
    if (text == "none") {
        choice.kind = BackendChoice::Kind::None;
        return choice;
    }
    for (std::string_view scheme : {"http://", "https://"}) {
        // A right scheme with a bad host or port matches neither round and ends at the message
        // below.
        if (text.rfind(scheme, 0) == 0 &&
            ValidHostPort(std::string_view(text).substr(scheme.size()))) {
            choice.kind = BackendChoice::Kind::Http;
            choice.url = text;
            while (!choice.url.empty() && choice.url.back() == '/') choice.url.pop_back();
            return choice;
        }
    }
    why = fmt::format("expected embedded, none or http://HOST:PORT, got '{}'", text);
    return std::nullopt;
}

}  // namespace backend::client
