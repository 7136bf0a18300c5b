#include "backend/client/transport.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cctype>
#include <mutex>
#include <system_error>

#include "engine/log.h"
#include "server/core/service.h"

namespace backend::client {
namespace {

namespace fs = std::filesystem;

class NoneTransport final : public Transport {
public:
    WireResponse Send(const WireRequest&) override {
        return {0, "no backend in use (--backend none)", 0};
    }
    std::string Kind() const override { return "none"; }
    bool Immediate() const override { return true; }
};

class ServiceTransport : public Transport {
public:
    explicit ServiceTransport(std::shared_ptr<dorvik::server::Service> service)
        : service_(std::move(service)) {}
    WireResponse Send(const WireRequest& request) override {
        if (!service_) return {0, "the embedded service could not be opened", 0};
        dorvik::server::Request in;
        in.call = request.call;
        in.body = request.body;
        in.ticket = request.ticket;
        in.content_type = "application/json";
        try {
            dorvik::server::Response out = service_->Handle(in);
            return {out.status, std::move(out.body), out.retry_after_seconds};
        } catch (const std::exception& e) {
            // The core answers errors itself; an escape is a fault of the store underneath.
            return {0, fmt::format("the embedded service failed: {}", e.what()), 0};
        }
    }
    std::string Kind() const override { return "embedded"; }

protected:
    ServiceTransport() = default;
    std::shared_ptr<dorvik::server::Service> service_;
};

// Opens the store on the worker thread at the first call, so start-up never waits for it.
class EmbeddedTransport final : public ServiceTransport {
public:
    explicit EmbeddedTransport(EmbeddedOptions options) : options_(std::move(options)) {}
    WireResponse Send(const WireRequest& request) override {
        if (!tried_) {
            tried_ = true;
            service_ = Open();
        }
        return ServiceTransport::Send(request);
    }

private:
    std::shared_ptr<dorvik::server::Service> OpenOnce() {
        dorvik::server::Options o;
        o.db_url = "sqlite:" + options_.db_file.string();
        o.title_id = options_.title_id;
        o.title_json_path = options_.title_json.string();
        o.throttle = false;  // one player on their own store
        o.log = [](const std::string& line) { engine::LogInfo("backend store: {}", line); };
        return std::shared_ptr<dorvik::server::Service>(dorvik::server::Service::Open(o));
    }

    // A damaged store goes aside (with its journal files) under a free name; a fresh store
    // replaces it. What was in it stays on disk for the operator.
    fs::path KeepAside() {
        const fs::path& db = options_.db_file;
        fs::path aside;
        for (int n = 1;; ++n) {
            aside = db;
            aside += fmt::format(".corrupt-{}", n);
            std::error_code ec;
            if (!fs::exists(aside, ec)) break;
        }
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::path from = db, to = aside;
            from += suffix;
            to += suffix;
            std::error_code ec;
            if (fs::exists(from, ec)) fs::rename(from, to, ec);
            if (ec)
                engine::LogError("backend store: cannot move {} aside: {}", from.string(),
                                 ec.message());
        }
        return aside;
    }

    std::shared_ptr<dorvik::server::Service> Open() {
        try {
            return OpenOnce();
        } catch (const dorvik::server::StoreError& first) {
            std::error_code ec;
            if (!fs::exists(options_.db_file, ec)) {
                engine::LogError("backend store {} cannot be made: {}", options_.db_file.string(),
                                 first.what());
                return nullptr;
            }
            const fs::path aside = KeepAside();
            engine::LogError(
                "backend store {} is unreadable ({}); kept it as {} and made a new one",
                options_.db_file.string(), first.what(), aside.string());
            try {
                return OpenOnce();
            } catch (const std::exception& second) {
                engine::LogError("backend store {} cannot be made: {}", options_.db_file.string(),
                                 second.what());
                return nullptr;
            }
        } catch (const std::exception& other) {
            // Not the store's fault: leave the file alone and play on without a backend.
            engine::LogError("backend store {} cannot be opened: {}", options_.db_file.string(),
                             other.what());
            return nullptr;
        }
    }

    EmbeddedOptions options_;
    bool tried_ = false;
};

// ---- HTTP ------------------------------------------------------------------------------------

// Answers larger than this are no answer of the service: the call fails instead of filling
// memory.
constexpr size_t kMaxAnswerBytes = 8u << 20;

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (out->size() + n > kMaxAnswerBytes) return 0;  // aborts the transfer
    out->append(data, n);
    return n;
}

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

class HttpTransport final : public Transport {
public:
    HttpTransport(std::string base, std::chrono::milliseconds timeout)
        : base_(std::move(base)), timeout_(timeout) {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &retry_after);

        const CURLcode rc = curl_easy_perform(curl_);
        curl_slist_free_all(headers);
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
        if (rc != CURLE_OK) return {0, fmt::format("{} ({})", curl_easy_strerror(rc), base_), 0};
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        return {static_cast<int>(status), std::move(body), retry_after};
    }
    std::string Kind() const override { return "http"; }

private:
    std::string base_;
    std::chrono::milliseconds timeout_;
    CURL* curl_ = nullptr;
};

bool ValidHostPort(std::string_view rest) {
    // HOST[:PORT][/path]; the host is letters, digits, '.', '-' or a bracketed IPv6 address.
    if (rest.empty()) return false;
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (authority.empty()) return false;
    for (char c : authority)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
              c == '[' || c == ']'))
            return false;
    return true;
}

}  // namespace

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

std::optional<BackendChoice> ParseBackendFlag(const std::string& text, std::string& why) {
    BackendChoice choice;
    if (text.empty() || text == "embedded") return choice;
    if (text == "none") {
        choice.kind = BackendChoice::Kind::None;
        return choice;
    }
    for (std::string_view scheme : {"http://", "https://"}) {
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
