#pragma once
// Compressed request bodies (Content-Encoding: gzip) and gzip answers for clients that take
// them (Accept-Encoding).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "server/http/front.h"

namespace dorvik::server::http {

// Answers smaller than this are sent as they are: a gzip header and trailer would eat the gain.
constexpr std::size_t kCompressFrom = 1024;

enum class Inflated { kOk, kCorrupt, kTooLarge };

// Inflates a gzip body (one member or several one after another) into `out`, never more than
// `limit` bytes: past that it stops and answers kTooLarge.
Inflated Gunzip(std::string_view in, std::size_t limit, std::string& out);
std::string Gzip(std::string_view in);

// Decodes a request body sent with this Content-Encoding, in place, to at most `limit` bytes.
// Nothing when the body is ready for the call; else the refusal: 415 for a coding this
// server does not read, 400 for a corrupt body, 413 for one that inflates past the limit.
std::optional<HttpResponse> DecodeRequestBody(std::string_view content_encoding, std::string& body,
                                              std::size_t limit);

// True when an Accept-Encoding header lets the answer be gzip ("gzip;q=0" refuses it, "*"
// stands for it when it is not named).
bool AcceptsGzip(std::string_view accept_encoding);

// Text large enough to gain from gzip (images and videos are compressed already).
bool WorthCompressing(std::string_view content_type, std::size_t size);

}  // namespace dorvik::server::http
