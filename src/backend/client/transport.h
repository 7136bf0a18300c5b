#pragma once
// How a call travels. A transport takes one call (name, JSON body, session ticket) and
// returns the HTTP status and JSON body of the answer; it blocks, and is only ever called on
// the client's worker thread, one call at a time.
//
//   | kind       | what answers                                          |
//   |------------|-------------------------------------------------------|
//   | embedded   | the service core in this process (SQLite in the data  |
//   |            | folder), opened on the worker thread at the first call |
//   | http://... | a server speaking the same format (libcurl, 10 s)      |
//   | none       | nobody: every call fails at once                       |
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "wire/message.h"

namespace dorvik::server {
class Service;
}

namespace backend::client {

// A call as it travels (the ticket empty for the logins), and its answer: status 0 when there
// was none at all, the body then says why.
using WireRequest = dorvik::wire::Request;
using WireResponse = dorvik::wire::Response;

class Transport {
public:
    virtual ~Transport() = default;
    virtual WireResponse Send(const WireRequest& request) = 0;
    virtual std::string Kind() const = 0;
    // A file the service hands out (an icon): "/content/KEY" from the service itself, or a
    // whole http(s) address. The bytes, or nullopt when there are none (missing, refused,
    // larger than kMaxFetchBytes, any other scheme).
    virtual std::optional<std::string> Fetch(const std::string& address);
    // True when Send answers at once without work worth a thread (none).
    virtual bool Immediate() const { return false; }
    // The localisation key of something the player should hear about the transport (once;
    // "" when there is nothing). Called on the main thread while Send may run on the worker.
    virtual std::string TakeNotice() { return {}; }
};

// The notice of an embedded store that was set aside and replaced by a new one.
inline constexpr const char* kStoreSetAsideNotice = "Base_StoreSetAside";

// Files larger than this are no icon of ours: the fetch fails instead of filling memory.
inline constexpr size_t kMaxFetchBytes = 2u << 20;
// The key of a "/content/KEY" address; empty for anything else (a key holds no "..").
std::string ContentKey(const std::string& address);

// Every call fails at once with no answer.
std::unique_ptr<Transport> MakeNoneTransport();

// POST {base}/Client/{call}; one connection reused; `timeout` for the whole call.
std::unique_ptr<Transport> MakeHttpTransport(
    std::string base_url, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A service object answering in this process (tests hand in their own or a shared core).
std::unique_ptr<Transport> MakeServiceTransport(std::shared_ptr<dorvik::server::Service> service);

struct EmbeddedOptions {
    std::filesystem::path db_file;     // backend.sqlite in the data folder
    std::filesystem::path title_json;  // title content of a fresh store
    std::string title_id;
};
// The service core on backend.sqlite. A store that cannot be read is kept aside under a name
// of its own (at most kMaxKeptStores of them) and a fresh one is made, which TakeNotice then
// tells once. A store locked by another program is no damaged one: it is left alone, as is a
// damaged one when the kept copies are at their bound. A store that could not be made is
// removed again. In all those cases every call is ServiceUnavailable; the player's local
// record is never touched.
inline constexpr int kMaxKeptStores = 3;
std::unique_ptr<Transport> MakeEmbeddedTransport(EmbeddedOptions options);

// The --backend flag: "embedded", "none" or "http://HOST:PORT" (https too).
struct BackendChoice {
    enum class Kind { Embedded, None, Http } kind = Kind::Embedded;
    std::string url;  // Http: the base, without a trailing '/'
};
std::optional<BackendChoice> ParseBackendFlag(const std::string& text, std::string& why);

}  // namespace backend::client
