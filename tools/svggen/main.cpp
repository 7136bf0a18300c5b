// dorvik_svggen: writes the SVG sources of one character, char_N_fly_0 ... char_N_fly_{F-1}
// and char_N_die, into a folder; they are then rasterised and packed like hand-written art.
//
//   dorvik_svggen --kind N --frames F --out DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "characters.h"

int main(int argc, char** argv) {
    int kind = -1, frames = 4;
    std::filesystem::path out;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        if (key == "--kind")
            kind = std::stoi(argv[i + 1]);
        else if (key == "--frames")
            frames = std::stoi(argv[i + 1]);
        else if (key == "--out")
            out = argv[i + 1];
        else {
            std::fprintf(stderr, "dorvik_svggen: unknown option %s\n", key.c_str());
            return 2;
        }
    }
    if (kind < 0 || kind >= svggen::CharacterCount() || frames < 3 || out.empty()) {
        std::fprintf(stderr, "usage: dorvik_svggen --kind 0..%d --frames F(>=3) --out DIR\n",
                     svggen::CharacterCount() - 1);
        return 2;
    }
    std::filesystem::create_directories(out);
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream file(out / (name + ".svg"));
        file << text;
        if (!file) {
            std::fprintf(stderr, "dorvik_svggen: cannot write %s\n", (out / name).string().c_str());
            std::exit(1);
        }
    };
    std::string prefix = "char_" + std::to_string(kind);
    for (int f = 0; f < frames; ++f)
        write(prefix + "_fly_" + std::to_string(f), svggen::CharacterSvg(kind, f, frames, false));
    write(prefix + "_die", svggen::CharacterSvg(kind, 0, frames, true));
    return 0;
}
