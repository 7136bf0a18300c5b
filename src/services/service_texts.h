#pragma once
// Texts of the service screens: localisation keys with {0}, {1}, ... filled in. A table
// text is data, so a missing or stray placeholder shows as written instead of failing.
#include <string>
#include <vector>

namespace services {

std::string FillIn(std::string text, const std::vector<std::string>& values);

}  // namespace services
