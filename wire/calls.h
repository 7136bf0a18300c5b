#pragma once
// The calls of the wire format (calls.def): their names, once, and whether each is a login.
#include <string_view>

namespace dorvik::wire {

enum class Call : int {
#define DORVIK_WIRE_CALL(name, login) name,
#include "wire/calls.def"
#undef DORVIK_WIRE_CALL
};

inline constexpr int kCallCount = 0
#define DORVIK_WIRE_CALL(name, login) +1
#include "wire/calls.def"
#undef DORVIK_WIRE_CALL
    ;

// The call names as constants, for request records ("LoginWithCustomID").
namespace call {
#define DORVIK_WIRE_CALL(name, login) inline constexpr const char* name = #name;
#include "wire/calls.def"
#undef DORVIK_WIRE_CALL
}  // namespace call

struct CallInfo {
    Call call;
    std::string_view name;
    bool login;  // carries TitleId, no ticket
};

const CallInfo& Info(Call call);
// nullptr for a name that is not a call.
const CallInfo* FindCall(std::string_view name);

}  // namespace dorvik::wire
