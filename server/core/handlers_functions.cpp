// Server functions (ExecuteCloudScript): a failing function answers 200 with its error.
#include "server/core/functions.h"
#include "server/core/service_impl.h"

namespace dorvik::server {

json ServiceImpl::ExecuteCloudScript(const Params& p, const std::string& player) {
    std::string name = p.NonEmpty("FunctionName", 256);
    const json* arg = p.Get("FunctionParameter");
    json out = {{"FunctionName", name}, {"Revision", 1}, {"Logs", json::array()}};
    FunctionContext ctx{player, NowMs(), *store_};
    auto result = RunFunction(name, arg ? *arg : json(), ctx);
    if (result.error) {
        out["FunctionResult"] = nullptr;
        out["Error"] = {
            {"Error", result.error->first}, {"Message", result.error->second}, {"StackTrace", ""}};
    } else {
        out["FunctionResult"] = result.value;
    }
    return out;
}

}  // namespace dorvik::server
