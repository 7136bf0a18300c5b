#pragma once
// The calls of the wire format (calls.def): their names, once, and whether each is a login.
#include <string_view>

namespace dorvik::wire {

enum class Call : int {
#define DORVIK_WIRE_CALL(name, login, members) name,
#include "wire/calls.def"
#undef DORVIK_WIRE_CALL
};

inline constexpr int kCallCount = 0
#define DORVIK_WIRE_CALL(name, login, members) +1
#include "wire/calls.def"
#undef DORVIK_WIRE_CALL
    ;

// The call names as constants, for request records ("LoginWithCustomID").
namespace call {
#define DORVIK_WIRE_CALL(name, login, members) inline constexpr const char* name = #name;
#include "wire/calls.def"
#undef DORVIK_WIRE_CALL
}  // namespace call

struct CallInfo {
    Call call;
    std::string_view name;
    bool login;                // carries TitleId, no ticket
    std::string_view members;  // the request members it reads, space-separated
};

// True when `call` reads the request member `name`.
bool TakesMember(const CallInfo& call, std::string_view name);

const CallInfo& Info(Call call);
// nullptr for a name that is not a call.
const CallInfo* FindCall(std::string_view name);

}  // namespace dorvik::wire
