/*
 * Checks and measures request text by scanning it in place, without parsing it or keeping state
 * between calls. The functions are independent, so a caller may use them in any order. The
 * validators answer with a plain bool and stop at the first thing that breaks a rule.
 */
#include "wire/text.h"

#include <cstring>

#include "wire/limits.h"

namespace dorvik::wire {

std::size_t Utf8Length(std::string_view text) {
    std::size_t n = 0;
    // Continuation bytes look like 10xxxxxx and are skipped, so the two bytes C3 A9 count as one.
    // Malformed text is counted the same way, not rejected.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool JsonDepthWithin(std::string_view text, int limit) {
    int depth = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            // A string runs to the next quote not escaped by an odd run of backslashes (a
            // string's text is most of a body: found a quote at a time, not a byte at a time).
            for (;;) {
                const void* q = std::memchr(p, '"', static_cast<size_t>(end - p));
                // An unterminated string swallows the rest of the text, so no bracket outside a
                // string can follow.
                if (!q) return true;
                const char* quote = static_cast<const char*>(q);
                size_t slashes = 0;
                // Counting stops at p, so a backslash before the string's opening is never taken
                // for an escape. In \\" two slashes leave the quote closing; in \" one keeps the
                // string open.
                while (quote - slashes > p &&
                       quote[-1 - static_cast<std::ptrdiff_t>(slashes)] == '\\')
                    ++slashes;
                p = quote + 1;
                if (slashes % 2 == 0) break;
            }
        } else if (c == '{' || c == '[') {
            // With limit 2, "[[" passes and the third "[" fails at once.
            if (++depth > limit) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

bool IsJsonContentType(std::string_view type) {
    std::string t;
    for (char c : type) {
        if (c == ';') break;
        if (c == ' ' || c == '\t') continue;
        t.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return t == "application/json";
}

bool ValidCallName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool ValidContentKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxContentKey) return false;
    std::size_t segment_start = 0;
    // Runs one past the end so that the last segment is checked too: "a/" fails there on its empty
    // tail.
    for (std::size_t i = 0; i <= key.size(); ++i) {
        if (i == key.size() || key[i] == '/') {
            std::string_view segment = key.substr(segment_start, i - segment_start);
            if (segment.empty() || segment == "." || segment == "..") return false;
            segment_start = i + 1;
            continue;
        }
        char c = key[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace dorvik::wire
