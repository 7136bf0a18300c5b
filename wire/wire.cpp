/*
 * Holds the error and call tables, built at compile time from the .def lists, and the lookups over
 * them. Searches by name or code walk a table and give a null pointer when nothing matches, while
 * lookups by enum give a reference. The tables are constant, so returned pointers and references
 * stay valid for the whole run.
 */
#include <array>

#include "wire/calls.h"
#include "wire/errors.h"

namespace dorvik::wire {
namespace {

constexpr ErrorInfo kErrors[] = {
#define DORVIK_WIRE_ERROR(name, code, status) {Error::name, #name, code, status},
#include "wire/errors.def"
#undef DORVIK_WIRE_ERROR
};

constexpr CallInfo kCalls[] = {
#define DORVIK_WIRE_CALL(name, login, members) {Call::name, #name, login, members},
#include "wire/calls.def"
#undef DORVIK_WIRE_CALL
};
// Checks the number of rows only, not their order, which the lookup by Call also relies on.
static_assert(std::size(kCalls) == static_cast<std::size_t>(kCallCount));

// Two errors with one code would make the client read one as the other.
constexpr bool CodesUnique() {
    for (std::size_t i = 0; i < std::size(kErrors); ++i)
        for (std::size_t j = i + 1; j < std::size(kErrors); ++j)
            if (kErrors[i].code == kErrors[j].code) return false;
    return true;
}
static_assert(CodesUnique(), "every error code is used once");

}  // namespace

const ErrorInfo& Info(Error error) {
    for (const ErrorInfo& e : kErrors)
        if (e.error == error) return e;
    // An error without a row is answered as ServiceUnavailable. That row must stay in errors.def,
    // or this call would recurse without end.
    return Info(Error::ServiceUnavailable);
}

const ErrorInfo* FindError(int code) {
    for (const ErrorInfo& e : kErrors)
        if (e.code == code) return &e;
    return nullptr;
}

const ErrorInfo* FindError(std::string_view name) {
    for (const ErrorInfo& e : kErrors)
        if (e.name == name) return &e;
    return nullptr;
}

const char* StatusText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "BadRequest";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "NotFound";
        case 405:
            return "MethodNotAllowed";
        case 413:
            return "RequestEntityTooLarge";
        case 415:
            return "UnsupportedMediaType";
        case 429:
            return "TooManyRequests";
        case 431:
            return "RequestHeaderFieldsTooLarge";
        case 500:
            return "InternalServerError";
        case 503:
            return "ServiceUnavailable";
        default:
            return "Error";
    }
}

const CallInfo& Info(Call call) {
    // Indexes directly, so row order in calls.def must match the values of Call, and the argument
    // must be a real call below kCallCount.
    return kCalls[static_cast<int>(call)];
}

bool TakesMember(const CallInfo& call, std::string_view name) {
    std::string_view rest = call.members;
    while (!rest.empty()) {
        auto space = rest.find(' ');
        // Members are separated by single spaces and compared as whole words, case included: in
        // "Foo Bar", "Bar" matches but "Ba" does not. For the last word space is npos, and substr
        // then takes all that is left.
        if (rest.substr(0, space) == name) return true;
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return false;
}

const CallInfo* FindCall(std::string_view name) {
    for (const CallInfo& c : kCalls)
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace dorvik::wire
