#pragma once
// The transport's refusals (a body it cannot read, an origin it does not serve), in the error
// envelope of the calls, so a client reads them as it reads any other error.
#include <string>

#include "server/http/front.h"

namespace dorvik::server::http {

inline HttpResponse Refusal(int status, const std::string& message) {
    return ErrorResponse(wire::Error::InvalidRequest, message, status);
}

}  // namespace dorvik::server::http
