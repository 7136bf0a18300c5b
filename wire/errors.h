#pragma once
// The error list of the wire format (errors.def) as an enumeration and a look-up table.
#include <string_view>

namespace dorvik::wire {

enum class Error : int {
#define DORVIK_WIRE_ERROR(name, code, status) name = code,
#include "wire/errors.def"
#undef DORVIK_WIRE_ERROR
};

struct ErrorInfo {
    Error error;
    std::string_view name;  // "CouponCodeNotFound"
    int code;               // 1016
    int status;             // the usual HTTP status: 400
};

const ErrorInfo& Info(Error error);
// nullptr for a code or a name that is not in the list.
const ErrorInfo* FindError(int code);
const ErrorInfo* FindError(std::string_view name);

inline std::string_view NameOf(Error error) {
    return Info(error).name;
}
inline int StatusOf(Error error) {
    return Info(error).status;
}

// The envelope's "status" text of an HTTP status ("BadRequest" for 400).
const char* StatusText(int http_status);

}  // namespace dorvik::wire
