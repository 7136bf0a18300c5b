// Server functions (ExecuteCloudScript): a failing function answers 200 with its error.
// submitRun is the service's own: it needs the boards.
#include <time.h>

#include <chrono>
#include <span>

#include "server/core/daily_board.h"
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
// A run of a day's course (`Day`) also goes to that day's board when the record flew that day's
// course.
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
    if (statistic == kDailyStatistic)
        return refuse("UnknownStatistic", "the day's board takes runs sent with their Day");
    // Checked before the flight: a day that cannot count costs no re-fly.
    std::optional<int64_t> day;
    std::string day_name;
    if (arg->contains("Day")) {
        const json& d = (*arg)["Day"];
        const DailyCourseRule& rule = DailyCourse();
        if (d.is_string() && rule.day_number)
            day = rule.day_number(d.get_ref<const std::string&>());
        if (!day) return refuse("BadDay", "FunctionParameter.Day must be a date YYYY-MM-DD");
        day_name = d.get<std::string>();
        const int64_t today = DayNumberOfMs(NowMs());
        if (*day > today)
            return refuse("FutureDay", day_name + " is still to come on the service's clock");
        if (*day < today - kDailyDaysKept)
            return refuse("DayClosed", day_name + "'s board is closed: a day's run counts for " +
                                           std::to_string(kDailyDaysKept) + " days");
        if (!title->config.aggregations.count(kDailyStatistic))
            return refuse("UnknownStatistic", "this title has no day's board");
    }
    if (title->banned.count(player)) throw Failure{Error::AccountBanned, "The account is banned"};
    const RunVerdict v =
        CheckRun(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    if (!v.accepted) return refuse(v.reason, v.message);
    if (day && v.run_seed != DailyCourse().seed(day_name))
        return refuse("OtherCourse", "the record flew another course than " + day_name + "'s");
    std::vector<StatUpdate> updates{{statistic, v.score, title->config.AggregationOf(statistic)}};
    if (day)
        updates.push_back(
            {DailyBoardName(*day), v.score, title->config.AggregationOf(kDailyStatistic)});
    bool best = false, day_best = false;
    auto id = ParsePlayerId(player);
    for (auto& r : store_->UpdateStatistics(player, updates, NowMs()))
        if (r.changed) {
            (r.name == statistic ? best : day_best) = true;
            if (id) ranks_->Set(r.name, *id, r.value, r.seq);
        }
    if (best) {
        UserDataWrite w;
        w.set[kBestRunKey] = text;
        w.permission = Permission::Public;
        store_->UpdateReadOnlyData(player, w, NowMs());
    }
    json out = {{"Accepted", true},     {"Score", v.score},           {"Coins", v.coins},
                {"Rescues", v.rescues}, {"StatisticName", statistic}, {"Best", best}};
    if (day) {
        out["Day"] = day_name;
        out["DayVersion"] = *day;
        out["DayBest"] = day_best;
    }
    return out;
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
