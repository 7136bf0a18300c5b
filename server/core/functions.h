#pragma once
// Server functions (ExecuteCloudScript): a few written in C++ and registered by name. A function
// that fails, or a name nobody registered, answers with an error record rather than an error
// status, as the call's callers expect.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "server/core/store.h"

namespace dorvik::server {

struct FunctionContext {
    const std::string& player;
    int64_t now_ms;
    Store& store;
};

struct FunctionResult {
    nlohmann::json value;
    std::optional<std::pair<std::string, std::string>> error;  // (error name, message)
};

FunctionResult RunFunction(const std::string& name, const nlohmann::json& argument,
                           FunctionContext& ctx);

}  // namespace dorvik::server
