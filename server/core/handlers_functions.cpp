// Server functions (ExecuteCloudScript): a failing function answers 200 with its error.
// submitRun is the service's own: it needs the boards.
#include <time.h>

#include <chrono>
#include <span>

#include "server/core/functions.h"
#include "server/core/run_check.h"
#include "server/core/service_impl.h"
#include "server/core/util.h"

namespace dorvik::server {
namespace {
constexpr const char* kSubmitRun = "submitRun";  // the server function of verified runs
constexpr const char* kBestRunKey = "BestRun";   // public read-only data: the best run's record
constexpr size_t kMaxRunRecordBytes = 64 * 1024;
constexpr size_t kMaxRunRecordBase64 = (kMaxRunRecordBytes + 2) / 3 * 4;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
}  // namespace

// A run's record, flown again before its score counts: posted only when the run ends where the
// record says; the answer says accepted or why not. The record of a new best is kept as the
// player's public read-only "BestRun", so others can watch it and only a verified run sets it.
json ServiceImpl::SubmitRun(const json* arg, const std::string& player) {
    auto refuse = [](const std::string& reason, const std::string& message) {
        return json{{"Accepted", false}, {"Reason", reason}, {"Message", message}};
    };
    const json* record =
        arg && arg->is_object() && arg->contains("Record") ? &(*arg)["Record"] : nullptr;
    if (!record || !record->is_string())
        return refuse("Damaged", "FunctionParameter.Record must be the run record in base64");
    const std::string& text = record->get_ref<const std::string&>();
    if (text.size() > kMaxRunRecordBase64)
        return refuse("TooLarge", "a run record has at most 65536 bytes");
    const auto bytes = Base64Decode(text);
    if (!bytes) return refuse("Damaged", "FunctionParameter.Record is not base64");
    std::string statistic = "TopScore";
    if (arg->contains("StatisticName")) {
        const json& s = (*arg)["StatisticName"];
        if (!s.is_string()) return refuse("UnknownStatistic", "StatisticName must be a text");
        statistic = s.get<std::string>();
    }
    auto title = Title();
    if (!title->config.aggregations.count(statistic))
        return refuse("UnknownStatistic", "not a statistic of this title");
    if (title->banned.count(player)) throw Failure{Error::AccountBanned, "The account is banned"};
    const RunVerdict v =
        CheckRun(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    if (!v.accepted) return refuse(v.reason, v.message);
    bool best = false;
    auto id = ParsePlayerId(player);
    for (auto& r : store_->UpdateStatistics(
             player, {{statistic, v.score, title->config.AggregationOf(statistic)}}, NowMs()))
        if (r.changed) {
            best = true;
            if (id) ranks_->Set(r.name, *id, r.value, r.seq);
        }
    if (best) {
        UserDataWrite w;
        w.set[kBestRunKey] = text;
        w.permission = Permission::Public;
        store_->UpdateReadOnlyData(player, w, NowMs());
    }
    return {{"Accepted", true},     {"Score", v.score},           {"Coins", v.coins},
            {"Rescues", v.rescues}, {"StatisticName", statistic}, {"Best", best}};
}

json ServiceImpl::ExecuteCloudScript(const Params& p, const std::string& player) {
    std::string name = p.NonEmpty("FunctionName", 256);
    const json* arg = p.Get("FunctionParameter");
    json out = {{"FunctionName", name}, {"Revision", 1}, {"Logs", json::array()}};
    FunctionContext ctx{player, NowMs(), *store_};
    const auto started = std::chrono::steady_clock::now();
    const double cpu_started = ThreadCpuSeconds();
    auto result = name == kSubmitRun ? FunctionResult{SubmitRun(arg, player), std::nullopt}
                                     : RunFunction(name, arg ? *arg : json(), ctx);
    const double cpu = ThreadCpuSeconds() - cpu_started;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (result.error) {
        out["FunctionResult"] = nullptr;
        out["Error"] = {
            {"Error", result.error->first}, {"Message", result.error->second}, {"StackTrace", ""}};
    } else {
        out["FunctionResult"] = result.value;
    }
    // What the run cost. Our functions are compiled in and call the store directly: they issue
    // no API or HTTP requests. The memory is what the function was handed and gave back.
    out["ExecutionTimeSeconds"] = wall;
    out["ProcessorTimeSeconds"] = cpu;
    out["APIRequestsIssued"] = 0;
    out["HttpRequestsIssued"] = 0;
    out["MemoryConsumedBytes"] =
        (arg ? arg->dump().size() : 0) + (result.error ? 0 : result.value.dump().size());
    return out;
}

}  // namespace dorvik::server
