#pragma once
// Reads back a trace the game wrote: one JSON object a line. A line that is no JSON (one cut
// short by a test that stopped mid-write) is skipped.
//
//   for (const auto& e : test_support::ReadTrace(dir / "trace.jsonl", "save")) ...
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace test_support {

// The events called ev, in order (every event for an empty ev).
std::vector<nlohmann::json> ReadTrace(const std::filesystem::path& trace, std::string_view ev = {});

}  // namespace test_support
