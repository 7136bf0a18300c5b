#pragma once
// The answer envelope: {"code":200,"status":"OK","data":{...}} for a success, and
// {"code","status","error","errorCode","errorMessage","errorDetails"?,"retryAfterSeconds"?}
// for an error.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "wire/errors.h"
#include "wire/message.h"

namespace dorvik::wire {

// An error answer on its way out; `status` 0 takes the error's usual one.
struct Failure {
    Error error = Error::ServiceUnavailable;
    std::string message;
    nlohmann::json details = nullptr;  // {"Member":["why"]}
    int retry_after = 0;
    int status = 0;

    int Status() const { return status ? status : StatusOf(error); }
};

// InvalidParams naming the member at fault.
Failure Invalid(const std::string& member, const std::string& why);

// The text of a JSON value as the envelope writes it (invalid UTF-8 replaced, never thrown).
std::string JsonText(const nlohmann::json& value);
// Appends a string's JSON text to `out`, the same bytes as JsonText of that string.
void AppendJsonString(std::string& out, std::string_view text);

// A success around `data`; SuccessText puts a data text already written in place.
Response Success(const nlohmann::json& data);
Response SuccessText(std::string_view data_text);
Response ErrorAnswer(const Failure& failure);

}  // namespace dorvik::wire
