#pragma once
// The text rules of the wire format.
#include <cstddef>
#include <string>
#include <string_view>

namespace dorvik::wire {

// The game's title, on a store made from assets/backend/title.json (a store or the options may
// name another).
inline constexpr const char* kGameTitleId = "D0RV1K";

// Characters of a UTF-8 text (code points).
std::size_t Utf8Length(std::string_view text);

// True when a JSON text nests objects and arrays no deeper than `limit`, measured before it is
// parsed. Only brackets outside strings count; the text need not be valid JSON.
bool JsonDepthWithin(std::string_view text, int limit);

// "application/json", with any parameters and letter case.
bool IsJsonContentType(std::string_view type);

// A call name as it may appear in a path: an identifier of at most 64 characters.
bool ValidCallName(std::string_view name);

// Content keys: letters, digits and "._-/", at most kMaxContentKey bytes, no empty or dot-only
// part (so a key never climbs out of where content lives).
bool ValidContentKey(std::string_view key);

}  // namespace dorvik::wire
