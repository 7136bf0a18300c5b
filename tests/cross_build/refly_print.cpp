// Prints how each run record of a folder ends when flown again, one line per record in name
// order, in the same form as refly_bench --outcomes: built in Release by the cross-build check
// so its lines can be compared with the sanitizer build's.
//
//   refly_print DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flight/core/refly.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: refly_print DIR\n");
        return 2;
    }
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(argv[1], ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".run") files.push_back(it->path());
    if (ec || files.empty()) {
        std::fprintf(stderr, "refly_print: no records in %s\n", argv[1]);
        return 1;
    }
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(files[i], std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        const flight::ReFlyResult r = flight::Verify(bytes);
        std::printf("%zu %s %d %d %d %lld %08x\n", i + 1,
                    std::string(flight::RefusalName(r.refusal)).c_str(), r.outcome.score,
                    r.outcome.coins, r.outcome.rescues, static_cast<long long>(r.outcome.end_step),
                    r.outcome.end_check);
    }
    return 0;
}
