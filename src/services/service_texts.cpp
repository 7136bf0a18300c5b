/*
 * Copies a text once from left to right, swapping numbered placeholders for values; inserted
 * values are not scanned again.
 */
#include "services/service_texts.h"

namespace services {

std::string FillIn(std::string text, const std::vector<std::string>& values) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            size_t close = text.find('}', i);
            // Allows one or two digits, so {12} may be filled but {123} stays as written, and the
            // number cannot overflow.
            if (close != std::string::npos && close > i + 1 && close - i <= 3) {
                const std::string digits = text.substr(i + 1, close - i - 1);
                if (digits.find_first_not_of("0123456789") == std::string::npos) {
                    const size_t n = std::stoul(digits);
                    if (n < values.size()) {
                        out += values[n];
                        i = close;
                        continue;
                    }
                }
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace services
