#pragma once
#include <string>

namespace svggen {

// Number of characters drawn by CharacterSvg (kinds 0 .. count-1).
int CharacterCount();
// One 128 x 128 SVG of a character: flying frame `frame` of `frames`, or its knocked-out pose.
std::string CharacterSvg(int kind, int frame, int frames, bool dead);

}  // namespace svggen
