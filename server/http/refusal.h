#pragma once
// The transport's refusals (a body it cannot read, an origin it does not serve), in the error
// envelope of the calls, so a client reads them as it reads any other error.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "server/http/front.h"

namespace dorvik::server::http {

inline HttpResponse Refusal(int status, std::string_view status_name, const std::string& message) {
    HttpResponse response;
    response.status = status;
    response.body = nlohmann::json{
        {"code", status},
        {"status", status_name},
        {"error", "InvalidRequest"},
        {"errorCode", 1071},
        {"errorMessage",
         message}}.dump();
    return response;
}

}  // namespace dorvik::server::http
