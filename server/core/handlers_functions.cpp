// Server functions (ExecuteCloudScript): a failing function answers 200 with its error.
#include <time.h>

#include <chrono>

#include "server/core/functions.h"
#include "server/core/service_impl.h"

namespace dorvik::server {
namespace {

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

json ServiceImpl::ExecuteCloudScript(const Params& p, const std::string& player) {
    std::string name = p.NonEmpty("FunctionName", 256);
    const json* arg = p.Get("FunctionParameter");
    json out = {{"FunctionName", name}, {"Revision", 1}, {"Logs", json::array()}};
    FunctionContext ctx{player, NowMs(), *store_};
    const auto started = std::chrono::steady_clock::now();
    const double cpu_started = ThreadCpuSeconds();
    auto result = RunFunction(name, arg ? *arg : json(), ctx);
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
