/*
 * Looks a function up by name in a fixed table and runs it with the caller's argument and context.
 * The functions reach the player, the clock and the store through that context alone. Failure
 * comes back as an error pair beside a null value.
 */
#include "server/core/functions.h"

#include <functional>
#include <map>

#include "server/core/util.h"

namespace dorvik::server {
namespace {

using nlohmann::json;
using Function = std::function<json(const json&, FunctionContext&)>;

// Thrown by a function to refuse its argument; RunFunction turns it into the error record.
struct ScriptError {
    std::string message;
};

const std::map<std::string, Function>& Registry() {
    // Built once at first use and const from then on, so lookups need no lock.
    static const std::map<std::string, Function> functions = {
        {"helloWorld",
         [](const json&, FunctionContext& c) {
             return json{{"messageValue", "Hello " + c.player + "!"}};
         }},
        // Hands back what it was given; handy to check a client's encoding end to end.
        {"echo", [](const json& arg, FunctionContext&) { return arg; }},
        {"serverTime",
         [](const json&, FunctionContext& c) {
             return json{{"Time", IsoTime(c.now_ms)}};
         }},
        {"getPlayerStatistics",
         [](const json&, FunctionContext& c) {
             // Starts as an object so that a player without statistics gets {} and not null.
             json stats = json::object();
             for (auto& s : c.store.PlayerStatistics(c.player)) stats[s.name] = s.value;
             return stats;
         }},
        {"addNumbers",
         [](const json& arg, FunctionContext&) {
             // is_object comes first because value() throws on anything else. A missing member
             // defaults to null and so fails the number test, which keeps the reads below on
             // members that exist.
             if (!arg.is_object() || !arg.value("a", json()).is_number() ||
                 !arg.value("b", json()).is_number())
                 throw ScriptError{"addNumbers needs numbers a and b"};
             return json{{"sum", arg["a"].get<double>() + arg["b"].get<double>()}};
         }},
    };
    return functions;
}

}  // namespace

FunctionResult RunFunction(const std::string& name, const json& argument, FunctionContext& ctx) {
    auto it = Registry().find(name);
    if (it == Registry().end())
        return {nullptr, std::pair{std::string("CloudScriptNotFound"),
                                   "No function named " + name + " was found to execute"}};
    try {
        return {it->second(argument, ctx), std::nullopt};
    } catch (const ScriptError& e) {
        return {nullptr, std::pair{std::string("JavascriptException"), e.message}};
    }
}

}  // namespace dorvik::server
