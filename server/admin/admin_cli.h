#pragma once
// `dorvik-server admin --db URL VERB ...`: the operator's commands on a store, also the embedded
// service's backend.sqlite. Each prints what it did. Exit codes: 0 done, 1 the store could not
// be opened or the thing named does not exist, 2 bad arguments (the message names the problem).
#include <iosfwd>
#include <string>
#include <vector>

namespace dorvik::server::admin {

// `args` are the words after "admin". `title_json` is the title content of a fresh store.
int RunAdmin(const std::vector<std::string>& args, const std::string& title_json, std::ostream& out,
             std::ostream& err);

// A store URL as it may be shown: a password in it is never printed.
std::string RedactedUrl(const std::string& url);

// Usage text of the admin verbs.
const char* AdminUsage();

}  // namespace dorvik::server::admin
