#include "wire/envelope.h"

#include <cstring>

namespace dorvik::wire {

using nlohmann::json;

Failure Invalid(const std::string& member, const std::string& why) {
    return {Error::InvalidParams, "Invalid input parameters", json{{member, {why}}}};
}

std::string JsonText(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Plain ASCII is escaped here (most strings in answers are); anything else goes through the
// serialiser, which also replaces invalid UTF-8.
void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned char c : text)
        if (c >= 0x80) {
            out += JsonText(json(std::string(text)));
            return;
        }
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    size_t plain = 0;  // start of the run of bytes that need no escape
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        out.push_back('\\');
        // The short escapes the serialiser writes, as pairs of a byte and its letter; any other
        // control byte as \u00XX.
        const char* shortcut = std::strchr("\"\"\\\\\bb\ff\nn\rr\tt", static_cast<char>(c));
        if (c != 0 && shortcut != nullptr) {
            out.push_back(shortcut[1]);
        } else {
            out.append("u00").push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out.push_back('"');
}

Response Success(const json& data) {
    // Written around the data's own text: no copy of the data into an envelope object.
    return SuccessText(JsonText(data));
}

Response SuccessText(std::string_view data_text) {
    std::string body;
    body.reserve(data_text.size() + 40);
    // The members in the order the serialiser writes them.
    body.append(R"({"code":200,"data":)").append(data_text).append(R"(,"status":"OK"})");
    return {200, std::move(body)};
}

Response ErrorAnswer(const Failure& f) {
    const ErrorInfo& info = Info(f.error);
    const int status = f.Status();
    json body = {{"code", status},
                 {"status", StatusText(status)},
                 {"error", info.name},
                 {"errorCode", info.code},
                 {"errorMessage", f.message}};
    if (!f.details.is_null()) body["errorDetails"] = f.details;
    if (f.retry_after > 0) body["retryAfterSeconds"] = f.retry_after;
    return {status, JsonText(body), f.retry_after};
}

}  // namespace dorvik::wire
