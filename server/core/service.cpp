// The core's answer to every call of the wire format. A request passes, in order: the call name,
// the content type, throttling by address, the body (size of nesting, JSON, an object), the
// ticket (every call but the logins), throttling by player, then the call's own checks. Any
// failure on the way is one wire::Failure, answered with the wire format's status and code.
// The calls themselves are in handlers_*.cpp, one file per area.
#include <iostream>

#include "server/core/call_threads.h"
#include "server/core/service_impl.h"
#include "server/core/util.h"
#include "wire/calls.h"
#include "wire/limits.h"
#include "wire/text.h"

namespace dorvik::server {
namespace {

constexpr int64_t kRevisionPollMs = 2000;
constexpr int64_t kNameCacheMs = 30000;

// The handler of every call, in the order of wire/calls.def: a call without its method does
// not build.
constexpr ServiceImpl::Handler kHandlers[] = {
#define DORVIK_WIRE_CALL(name, login, members) &ServiceImpl::name,
#include "wire/calls.def"
#undef DORVIK_WIRE_CALL
};
static_assert(std::size(kHandlers) == static_cast<size_t>(wire::kCallCount));

Response Answer(json data) {
    if (data.is_string()) return wire::SuccessText(data.get_ref<const std::string&>());
    return wire::Success(data);
}

// Call names reach the log only when they are ours; anything else could be anything.
std::string SafeName(const std::string& call) {
    return wire::FindCall(call) ? call : std::string("an unknown call");
}

}  // namespace

// ---- request members ----

const json* Params::Get(const char* name) const {
    auto it = body.find(name);
    if (it == body.end() || it->is_null()) return nullptr;
    return &*it;
}
std::optional<std::string> Params::OptString(const char* name) const {
    const json* v = Get(name);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw Invalid(name, "must be a string");
    return v->get<std::string>();
}
std::string Params::String(const char* name) const {
    auto v = OptString(name);
    if (!v) throw Invalid(name, "is required");
    return *v;
}
std::string Params::NonEmpty(const char* name, size_t max_bytes) const {
    auto v = String(name);
    if (v.empty()) throw Invalid(name, "must not be empty");
    if (v.size() > max_bytes)
        throw Invalid(name, "must be at most " + std::to_string(max_bytes) + " bytes");
    return v;
}
bool Params::Bool(const char* name, bool fallback) const {
    const json* v = Get(name);
    if (!v) return fallback;
    if (!v->is_boolean()) throw Invalid(name, "must be true or false");
    return v->get<bool>();
}
int64_t Params::Int(const char* name, int64_t fallback, int64_t lo, int64_t hi) const {
    const json* v = Get(name);
    if (!v) return fallback;
    if (!v->is_number_integer()) throw Invalid(name, "must be a whole number");
    if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX))
        throw Invalid(name, "is out of range");
    int64_t n = v->get<int64_t>();
    if (n < lo || n > hi)
        throw Invalid(name, "must be from " + std::to_string(lo) + " to " + std::to_string(hi));
    return n;
}
std::optional<std::vector<std::string>> Params::OptStrings(const char* name,
                                                           size_t max_count) const {
    const json* v = Get(name);
    if (!v) return std::nullopt;
    if (!v->is_array()) throw Invalid(name, "must be an array of strings");
    if (v->size() > max_count)
        throw Invalid(name, "must have at most " + std::to_string(max_count) + " entries");
    std::vector<std::string> out;
    for (auto& e : *v) {
        if (!e.is_string()) throw Invalid(name, "must be an array of strings");
        out.push_back(e.get<std::string>());
    }
    return out;
}

bool PlayerIdShape(const std::string& id) {
    if (id.size() != 16) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Any id of the right shape is taken (one that names nobody is AccountNotFound further on,
// "0000000000000000" too).
std::string PlayerIdParam(const Params& p, const char* name, const std::string& self) {
    auto id = p.OptString(name);
    if (!id || id->empty()) return self;
    if (!PlayerIdShape(*id)) throw Invalid(name, "must be 16 upper-case hex digits");
    return *id;
}

bool ShowFlag(const json& object, const std::string& where, const std::string& member) {
    auto it = object.find(member);
    if (it == object.end() || it->is_null()) return false;
    if (!it->is_boolean()) throw Invalid(where + "." + member, "must be true or false");
    return it->get<bool>();
}

ProfileConstraints ReadProfileConstraints(const json* value, const std::string& where) {
    ProfileConstraints c;
    if (!value) return c;
    if (!value->is_object()) throw Invalid(where, "must be an object");
    c.given = true;
    for (auto it = value->begin(); it != value->end(); ++it) {
        const std::string& key = it.key();
        if (key == "ShowDisplayName")
            c.display_name = ShowFlag(*value, where, key);
        else if (key == "ShowCreated")
            c.created = ShowFlag(*value, where, key);
        else if (key == "ShowLastLogin")
            c.last_login = ShowFlag(*value, where, key);
        else if (ShowFlag(*value, where, key))  // asking for nothing is no request
            throw Invalid(where + "." + key, "is not supported by this server");
    }
    return c;
}

// ---- opening ----

// Each step in turn, each needing only the ones before it.
ServiceImpl::ServiceImpl(const Options& options) : options_(options) {
    name_cache_ms_ = kNameCacheMs;
    store_ = OpenStore(options_.db_url);
    if (options_.hold_write_answers) store_->SetWriteReturn(WriteReturn::Committed);
    ranks_ = MakeRanks();
    admin_ = std::make_unique<AdminImpl>(
        *store_, [this] { return NowMs(); }, [this] { Invalidate(); });
    admin_->SeedIfFresh(options_.title_json_path, [this](const std::string& l) { Log(l); });
    title_id_ = !options_.title_id.empty()         ? options_.title_id
                : !admin_->StoredTitleId().empty() ? admin_->StoredTitleId()
                                                   : wire::kGameTitleId;
    ranks_->Load(*store_);
    LoadNames();
    cache_pages_ = all_names_ && !remote_;
    RefreshTitle(true);
}

// Ranks: Redis when given (with the store's own ranks, or memory, while it is down), the store's
// when it is shared, else memory. A shared store also keeps no display names in memory, since
// another server may rename a player at any moment.
std::unique_ptr<RankIndex> ServiceImpl::MakeRanks() {
    auto shared = store_->SharedRanks();
    if (shared) name_cache_ms_ = 0;
    remote_ = shared != nullptr || !options_.redis_url.empty();
    if (!options_.redis_url.empty()) {
        auto make = FindSharedRanks();
        if (!make) throw StoreError("this program has no shared ranks (dorvik-server does)");
        auto made = make(options_.redis_url, shared ? std::move(shared) : MakeMemoryRanks(),
                         [this](const std::string& line) { Log(line); });
        shared_hit_ = std::move(made.hit);
        return std::move(made.ranks);
    }
    return shared ? std::move(shared) : MakeMemoryRanks();
}

// ---- dispatch ----

Response ServiceImpl::Handle(const Request& request) {
    Response answer;
    try {
        answer = Dispatch(request);
    } catch (const Failure& e) {
        answer = wire::ErrorAnswer(e);
    } catch (const StoreError& e) {
        Log("store failure in " + SafeName(request.call) + ": " + e.what());
        answer = wire::ErrorAnswer({Error::ServiceUnavailable, "The store is unavailable"});
    } catch (const std::exception& e) {
        Log("failure in " + SafeName(request.call) + ": " + e.what());
        answer = wire::ErrorAnswer(
            {Error::ServiceUnavailable, "Internal error", nullptr, 0, /*status=*/500});
    }
    // A writing call's answer (an error too: it may follow a write) waits for every commit made
    // so far, its own among them.
    if (options_.hold_write_answers && answer.status != 503) {
        const wire::CallInfo* call = wire::FindCall(request.call);
        if (call && Writes(call->call)) answer.durable_mark = store_->CommitMark();
    }
    return answer;
}

Response ServiceImpl::Dispatch(const Request& request) {
    const wire::CallInfo* call = wire::FindCall(request.call);
    if (!call) throw Failure{Error::InvalidAPIEndpoint, "No such call"};
    if (!wire::IsJsonContentType(request.content_type))
        throw Failure{Error::InvalidContentType, "Content-Type must be application/json"};
    RefreshTitle(false);
    auto title = Title();
    int64_t now = NowMs();
    if (options_.throttle && !request.remote.empty())
        CheckThrottle("a:" + request.remote, title->config.address, now);

    if (!wire::JsonDepthWithin(request.body, wire::kMaxJsonDepth))
        throw Invalid("body",
                      "is nested deeper than " + std::to_string(wire::kMaxJsonDepth) + " levels");
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded()) throw Invalid("body", "is not valid JSON");
    if (!body.is_object()) throw Invalid("body", "must be a JSON object");
    // A member this server does not read is refused by name: answered as if honoured, it would
    // be an answer the caller cannot tell from a true one.
    for (auto it = body.begin(); it != body.end(); ++it)
        if (!it->is_null() && !wire::TakesMember(*call, it.key()))
            throw Invalid(it.key(), "is not supported by this server");

    std::string player;
    int64_t expires = 0;
    if (!call->login) {
        player = Authenticate(request.ticket, now, &expires);
        if (options_.throttle) CheckThrottle("p:" + player, title->config.player, now);
    }
    json data = (this->*kHandlers[static_cast<int>(call->call)])(Params{body}, player);
    if (call->call == wire::Call::GetEntityToken)
        data = EntityToken(request.ticket, player, expires);
    return Answer(std::move(data));
}

void ServiceImpl::CheckThrottle(const std::string& key, const TitleConfig::Limit& limit,
                                int64_t now) {
    int retry = shared_hit_ ? shared_hit_(key, limit.requests, limit.seconds, now)
                            : throttle_.Hit(key, limit.requests, limit.seconds, now);
    if (retry > 0)
        throw Failure{Error::APIClientRequestRateLimitExceeded,
                      "Too many requests; try again later", nullptr, retry};
}

// ---- tickets ----

std::string ServiceImpl::Authenticate(const std::string& ticket, int64_t now, int64_t* expires) {
    if (ticket.empty()) throw Failure{Error::NotAuthenticated, "This call needs a session ticket"};
    std::string hash = Sha256(ticket);
    std::optional<TicketRow> row = CachedTicket(hash);
    if (!row) {
        row = store_->FindTicket(hash);
        if (row) CacheTicket(hash, *row);
    }
    if (!row) throw Failure{Error::InvalidSessionTicket, "The session ticket is not valid"};
    if (row->expires <= now)
        throw Failure{Error::ExpiredAuthToken, "The session ticket has expired"};
    if (expires) *expires = row->expires;
    return row->player_id;
}

ServiceImpl::TicketShard& ServiceImpl::ShardOf(const std::string& hash) {
    return tickets_[static_cast<unsigned char>(hash[0]) % tickets_.size()];
}
std::optional<TicketRow> ServiceImpl::CachedTicket(const std::string& hash) {
    auto& s = ShardOf(hash);
    std::lock_guard lock(s.mu);
    auto it = s.rows.find(hash);
    if (it == s.rows.end()) return std::nullopt;
    return it->second;
}
// Tickets a login ended stop working here at once (a server sharing the store may still take
// them from its cache until they expire), and hold no memory.
void ServiceImpl::ForgetTickets(const std::vector<std::string>& hashes) {
    for (auto& hash : hashes) {
        auto& s = ShardOf(hash);
        std::lock_guard lock(s.mu);
        s.rows.erase(hash);
    }
}
void ServiceImpl::CacheTicket(const std::string& hash, const TicketRow& row) {
    auto& s = ShardOf(hash);
    std::lock_guard lock(s.mu);
    if (s.rows.size() > 65536) s.rows.clear();  // the store still knows them all
    s.rows[hash] = row;
}

// ---- title state, clock, log ----

std::shared_ptr<const TitleState> ServiceImpl::Title() {
    std::lock_guard lock(title_mu_);
    return title_;
}

void ServiceImpl::RefreshTitle(bool force) {
    int64_t now = SteadyMs();
    if (!force && !force_refresh_ && now - last_poll_.load() < kRevisionPollMs) return;
    std::lock_guard refresh(refresh_mu_);
    if (!force && !force_refresh_ && now - last_poll_.load() < kRevisionPollMs) return;
    last_poll_ = now;
    force_refresh_ = false;
    int64_t revision = store_->Revision();
    if (!force && title_ && title_->revision == revision) return;
    LoadTitle(revision);
}

void ServiceImpl::LoadTitle(int64_t revision) {
    auto state = std::make_shared<TitleState>();
    state->revision = revision;
    state->config = admin_->Config();
    state->data = store_->TitleData({});
    state->data_answer = wire::JsonText(json{{"Data", state->data}});
    for (auto& n : store_->News(wire::kMaxPage))
        state->news_items.push_back(wire::JsonText({{"NewsId", std::to_string(n.id)},
                                                    {"Timestamp", IsoTime(n.timestamp)},
                                                    {"Title", n.title},
                                                    {"Body", n.body}}));
    if (auto bans = state->data.find("BanList"); bans != state->data.end()) {
        if (auto ids = ReadBanList(bans->second))
            state->banned.insert(ids->begin(), ids->end());
        else
            Log("the BanList title data cannot be read; no player is treated as banned");
    }
    std::lock_guard lock(title_mu_);
    title_ = std::move(state);
}

// The title state as the store has it now: one look at the revision, and a reload only when it
// moved, so an operator's change shows at once as it did when these calls read the store.
std::shared_ptr<const TitleState> ServiceImpl::CurrentTitle() {
    auto title = Title();
    if (title->revision == store_->Revision()) return title;
    {
        std::lock_guard refresh(refresh_mu_);
        Reload();
    }
    return Title();
}

void ServiceImpl::Reload() {
    int64_t revision = store_->Revision();
    auto current = Title();
    if (current && current->revision == revision) return;
    LoadTitle(revision);
}

int64_t ServiceImpl::NowMs() const {
    auto t = options_.now ? options_.now() : std::chrono::system_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
int64_t ServiceImpl::SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ServiceImpl::Log(const std::string& line) {
    if (options_.log)
        options_.log(line);
    else
        std::cerr << "backend: " << line << "\n";
}

std::unique_ptr<Service> Service::Open(const Options& options) {
    return std::make_unique<ServiceImpl>(options);
}

}  // namespace dorvik::server
