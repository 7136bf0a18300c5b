#pragma once
// Shared body parts of the characters: eyes, mouths, flames, wings, helmets.
#include <cmath>
#include <numbers>
#include <string>

#include "svg.h"

namespace svggen {

// How one frame of a character looks: `flap` swings wings between up (+1) and down (-1),
// `flame` scales exhaust length (0 when dead), `phase` drives waves and blinking lights.
struct Pose {
    int frame = 0;
    int frames = 4;
    bool dead = false;
    double flap = 0;
    double flame = 1;
    double phase = 0;  // radians, frame / frames * 2 pi
    double bob = 0;    // vertical offset of the body, layout units
};

inline std::string StarPath(double cx, double cy, double r_out, double r_in, int points = 5,
                            double rotate_deg = -90) {
    std::string d;
    for (int i = 0; i < points * 2; ++i) {
        double r = (i % 2 == 0) ? r_out : r_in;
        double a = (rotate_deg + i * 180.0 / points) * std::numbers::pi / 180.0;
        d += Fmt("%s%.1f,%.1f ", i == 0 ? "M" : "L", cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return d + "Z";
}

// A big friendly eye looking ahead (to the right); dead: an X.
inline void Eye(Svg& s, double x, double y, double r, bool dead,
                const std::string& iris = kOutline) {
    if (dead) {
        double k = r * 0.7;
        s.Line(Fmt("M%.1f,%.1f L%.1f,%.1f M%.1f,%.1f L%.1f,%.1f", x - k, y - k, x + k, y + k, x - k,
                   y + k, x + k, y - k),
               3.8);
        return;
    }
    s.Circle(x, y, r, "#ffffff", 2.5);
    s.Circle(x + r * 0.28, y + r * 0.08, r * 0.62, iris, -1);
    s.Circle(x + r * 0.12, y - r * 0.28, r * 0.26, "#ffffff", -1);
    s.Circle(x + r * 0.55, y + r * 0.35, r * 0.12, "#ffffff", -1);
}

// A small shiny bead eye; dead: an X.
inline void DotEye(Svg& s, double x, double y, double r, bool dead) {
    if (dead) {
        double k = r * 0.9;
        s.Line(Fmt("M%.1f,%.1f L%.1f,%.1f M%.1f,%.1f L%.1f,%.1f", x - k, y - k, x + k, y + k, x - k,
                   y + k, x + k, y - k),
               3.4);
        return;
    }
    s.Ellipse(x, y, r * 0.8, r, kOutline, -1);
    s.Circle(x + r * 0.2, y - r * 0.4, r * 0.35, "#ffffff", -1);
}

// A smile; dead: a little round "oh".
inline void Smile(Svg& s, double x, double y, double w, bool dead) {
    if (dead) {
        s.Ellipse(x, y + 2, w * 0.35, w * 0.45, "#7a2848", 2.5);
        return;
    }
    s.Line(Fmt("M%.1f,%.1f Q%.1f,%.1f %.1f,%.1f", x - w, y, x, y + w * 1.1, x + w, y), 3);
}

// An open happy mouth with a tongue; dead: a wobbly line.
inline void OpenSmile(Svg& s, double x, double y, double w, bool dead) {
    if (dead) {
        s.Line(Fmt("M%.1f,%.1f q%.1f,-%.1f %.1f,0 t%.1f,0", x - w, y + 2, w * 0.5, w * 0.5, w, w),
               3);
        return;
    }
    s.Path(Fmt("M%.1f,%.1f Q%.1f,%.1f %.1f,%.1f Z", x - w, y, x, y + w * 1.6, x + w, y), "#7a2848",
           2.5);
    s.Path(
        Fmt("M%.1f,%.1f Q%.1f,%.1f %.1f,%.1f Q%.1f,%.1f %.1f,%.1f Z", x - w * 0.45, y + w * 0.55, x,
            y + w * 0.2, x + w * 0.45, y + w * 0.55, x, y + w * 0.95, x - w * 0.45, y + w * 0.55),
        "#ff7d9c", -1);
}

inline void Blush(Svg& s, double x, double y, double size = 1) {
    s.Ellipse(x, y, 6 * size, 3.5 * size, "#ff7fa8", -1, 0, 0.6);
}

// Exhaust flame from (x, y), its tip pointing along `angle_deg` (0 = right, 90 = down).
inline void Flame(Svg& s, double x, double y, double angle_deg, double len, double width) {
    if (len <= 0) return;
    s.Group(Fmt("translate(%.1f %.1f) rotate(%.1f)", x, y, angle_deg));
    s.Path(Fmt("M0,%.1f Q%.1f,%.1f %.1f,0 Q%.1f,%.1f 0,%.1f Z", -width, len * 0.45, -width * 1.15,
               len, len * 0.45, width * 1.15, width),
           "#ff7b39", 2.5);
    s.Path(Fmt("M0,%.1f Q%.1f,%.1f %.1f,0 Q%.1f,%.1f 0,%.1f Z", -width * 0.55, len * 0.35,
               -width * 0.6, len * 0.65, len * 0.35, width * 0.6, width * 0.55),
           "#ffe45c", -1);
    s.End();
}

// Dizzy stars circling above a knocked-out head.
inline void DizzyStars(Svg& s, double cx, double cy) {
    s.Ellipse(cx, cy, 22, 6, "none", -1);
    s.Line(Fmt("M%.1f,%.1f A22,6 0 1 0 %.1f,%.1f", cx - 22, cy, cx + 22, cy), 2, "#ffffff");
    s.Path(StarPath(cx - 20, cy + 1, 6.5, 2.8), "#ffe14d", 2);
    s.Path(StarPath(cx + 3, cy - 6, 5.5, 2.4), "#ffe14d", 2);
    s.Path(StarPath(cx + 21, cy + 2, 6.5, 2.8), "#ffe14d", 2);
}

// A rounded feathered wing hinged at (x, y), swung by `angle_deg`; it extends to the left-up.
inline void Wing(Svg& s, double x, double y, double angle_deg, double len, double width,
                 const std::string& fill, const std::string& shade) {
    s.Group(Fmt("translate(%.1f %.1f) rotate(%.1f)", x, y, angle_deg));
    s.Path(Fmt("M0,0 C%.1f,%.1f %.1f,%.1f %.1f,%.1f C%.1f,%.1f %.1f,%.1f 0,%.1f Z", -len * 0.3,
               -width * 1.2, -len * 0.9, -width, -len, -width * 0.2, -len * 0.8, width * 0.3,
               -len * 0.4, width * 0.6, width * 0.35),
           fill);
    s.Line(Fmt("M%.1f,%.1f Q%.1f,%.1f %.1f,%.1f", -len * 0.25, -width * 0.1, -len * 0.55,
               -width * 0.2, -len * 0.8, -width * 0.05),
           2.5, shade);
    s.End();
}

// A glass bubble helmet over a head at (cx, cy).
inline void Helmet(Svg& s, double cx, double cy, double r) {
    s.Circle(cx, cy, r, "#c8f0ff", 3, 0.28);
    s.Circle(cx, cy, r, "none", 3);
    s.Line(Fmt("M%.1f,%.1f A%.1f,%.1f 0 0 1 %.1f,%.1f", cx - r * 0.72, cy - r * 0.2, r * 0.75,
               r * 0.75, cx - r * 0.2, cy - r * 0.72),
           4, "#ffffff");
    s.Circle(cx + r * 0.45, cy - r * 0.55, 2.5, "#ffffff", -1);
}

// A thick coloured stroke with a dark rim (tails, tentacles, ears drawn as lines).
inline void Limb(Svg& s, const std::string& d, double width, const std::string& colour) {
    s.Line(d, width + 2 * kStroke * 0.8, kOutline);
    s.Line(d, width, colour);
}

}  // namespace svggen
