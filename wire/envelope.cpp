#include "wire/envelope.h"

namespace dorvik::wire {

using nlohmann::json;

Failure Invalid(const std::string& member, const std::string& why) {
    return {Error::InvalidParams, "Invalid input parameters", json{{member, {why}}}};
}

std::string JsonText(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

Response Success(const json& data) {
    // Written around the data's own text: no copy of the data into an envelope object.
    return SuccessText(JsonText(data));
}

Response SuccessText(std::string_view data_text) {
    std::string body;
    body.reserve(data_text.size() + 40);
    // The members in the order the serialiser writes them.
    body.append(R"({"code":200,"data":)").append(data_text).append(R"(,"status":"OK"})");
    return {200, std::move(body)};
}

Response ErrorAnswer(const Failure& f) {
    const ErrorInfo& info = Info(f.error);
    const int status = f.Status();
    json body = {{"code", status},
                 {"status", StatusText(status)},
                 {"error", info.name},
                 {"errorCode", info.code},
                 {"errorMessage", f.message}};
    if (!f.details.is_null()) body["errorDetails"] = f.details;
    if (f.retry_after > 0) body["retryAfterSeconds"] = f.retry_after;
    return {status, JsonText(body), f.retry_after};
}

}  // namespace dorvik::wire
