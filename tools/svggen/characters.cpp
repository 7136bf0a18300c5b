// The twenty flyers, char_0 ... char_19. Each draws one pose on a 128 x 128 canvas,
// facing right (the direction of flight). Frames only move wings, flames, tails and
// lights, so the body stays put and the animation reads as flapping, not jittering.
#include "characters.h"

#include <cmath>
#include <numbers>

#include "parts.h"

namespace svggen {
namespace {

constexpr double kPi = std::numbers::pi;

// 0 — Miso, the astronaut cat: bubble helmet, white suit, jetpack.
void AstroCat(Svg& s, const Pose& p) {
    s.Rect(26, 70, 18, 30, 6, "#8d99ae");
    s.Rect(29, 66, 12, 8, 3, "#5c677d");
    Flame(s, 35, 101, 105, 20 * p.flame, 6);
    // The tail root at (46,100) is fixed and only the bend and the tip move, driven by sine while
    // wings use cosine, so it lags a quarter cycle. Y grows downwards: with sin = 1 the tip drops
    // from 98 to 104. In the knocked-out pose phase is 0, so the tail rests at 98.
    Limb(s,
         Fmt("M46,100 Q%.1f,%.1f %.1f,%.1f", 30.0, 110 + 4 * std::sin(p.phase), 24.0,
             98 + 6 * std::sin(p.phase)),
         7, "#ff9f43");
    s.Ellipse(64, 94, 21, 17, "#f4f4fb");
    s.Rect(56, 86, 16, 10, 4, "#ff5d73", 2.5);
    s.Circle(82, 96, 6, "#ff9f43");
    s.Path("M44,40 L46,18 L62,32 Z", "#ff9f43");
    s.Path("M72,30 L90,18 L90,42 Z", "#ff9f43");
    s.Path("M48,34 L49,25 L56,31 Z", "#ffc2d1", -1);
    s.Path("M78,29 L86,24 L86,34 Z", "#ffc2d1", -1);
    s.Circle(67, 52, 26, "#ff9f43");
    s.Line("M60,28 L61,35 M67,27 L67,34 M74,28 L73,35", 3, "#d9741f");
    s.Ellipse(74, 60, 14, 10, "#ffe3c4", -1);
    Eye(s, 60, 50, 7, p.dead);
    Eye(s, 82, 50, 7, p.dead);
    s.Path("M75,58 L80,58 L77.5,61 Z", "#ff6f91", 1.5);
    Smile(s, 77.5, 63, 4, p.dead);
    Blush(s, 53, 62);
    Blush(s, 92, 60, 0.8);
    s.Line("M88,62 L100,60 M88,66 L100,67", 1.8);
    // Comes last because the dome has to lie over the ears, face and whiskers already drawn.
    Helmet(s, 67, 50, 38);
}

// 1 — Bolt, the robot: boxy head, visor eyes, blinking antenna, foot thruster.
void Robot(Svg& s, const Pose& p) {
    Flame(s, 64, 106, 95, 18 * p.flame, 8);
    s.Rect(52, 92, 24, 14, 4, "#5c677d");
    s.Rect(40, 74, 48, 24, 8, "#9bb7d4");
    s.Circle(64, 86, 5, p.frame % 2 ? "#ffd166" : "#ff9f1c", 2);
    // Arm waving forward and back.
    Limb(s, Fmt("M88,82 L%.1f,%.1f", 100.0, 80 - 8 * p.flap), 6, "#7e9cbf");
    // The rear arm uses the opposite sign to the front one. At flap = 1 the front hand is at y 72
    // and the rear at 96; at flap = -1 they are at 88 and 80.
    Limb(s, Fmt("M40,82 L%.1f,%.1f", 28.0, 88 + 8 * p.flap), 6, "#7e9cbf");
    // The bent and straight stems end at different points, so the ball in the next call picks its
    // centre by the same test. Change both together or the ball comes off the stem.
    s.Line(p.dead ? "M64,28 Q70,18 80,20" : "M64,28 L64,14", 3.5);
    s.Circle(p.dead ? 82 : 64, p.dead ? 20 : 12, 5.5,
             (p.frame % 2 == 0 && !p.dead) ? "#ff4d6d" : "#ffb3c1", 2.5);
    s.Rect(34, 26, 64, 50, 14, "#b8cde3");
    s.Rect(28, 42, 8, 16, 3, "#7e9cbf");
    s.Rect(96, 42, 8, 16, 3, "#7e9cbf");
    s.Rect(42, 36, 50, 26, 11, "#263248");
    if (p.dead) {
        s.Line("M54,43 L64,55 M54,55 L64,43 M74,43 L84,55 M74,55 L84,43", 3.5, "#6ef3ff");
    } else {
        // Frame 2 squeezes the eye to a slit for one blink per loop. The command line insists on
        // at least three frames, so that frame exists in every set it writes.
        s.Ellipse(59, 49, 6, p.frame == 2 ? 1.5 : 7, "#6ef3ff", -1);
        s.Ellipse(79, 49, 6, p.frame == 2 ? 1.5 : 7, "#6ef3ff", -1);
        s.Circle(61, 46, 2, "#ffffff", -1);
        s.Circle(81, 46, 2, "#ffffff", -1);
    }
    s.Line(p.dead ? "M58,69 L62,67 L66,69 L70,67 L74,69" : "M58,67 Q66,72 74,67", 3);
    Blush(s, 46, 68, 0.8);
    Blush(s, 88, 68, 0.8);
    s.Line("M40,31 Q44,28 50,28", 3, "#ffffff");
}

// 2 — Gloop, the alien blob: one huge eye, wobbling jelly, springy antennae.
void AlienBlob(Svg& s, const Pose& p) {
    // One value drives the antennae and the jelly. It runs from -4 to 4 and is 0 when knocked out,
    // because phase is then 0.
    double w = std::sin(p.phase) * 4;
    Limb(s, Fmt("M52,40 Q%.1f,22 %.1f,16", 46 - w, 40 - w), 4, "#a3e048");
    Limb(s, Fmt("M78,40 Q%.1f,22 %.1f,14", 84 + w, 92 + w), 4, "#a3e048");
    // The balls repeat the x expressions of the stem tips above, 40 - w and 92 + w, so they stay
    // attached while the antennae spread and close.
    s.Circle(40 - w, 16, 6, "#ff6fb5", 2.5);
    s.Circle(92 + w, 14, 6, "#ff6fb5", 2.5);
    // The curve joints along the bottom stay at y 100 and only control points move, so the outline
    // never opens. The two middle lobes move against each other: at w = 4 the right one is pulled
    // to 112 and the left one to 104, which reads as a wobble.
    s.Path(Fmt("M30,84 C24,50 42,34 64,34 C88,34 104,50 98,84 C96,98 %.1f,%.1f 82,100 C76,%.1f "
               "70,%.1f 64,100 "
               "C58,%.1f 52,%.1f 46,100 C%.1f,%.1f 32,98 30,84 Z",
               92 + w, 104 - w, 108 + w, 108 + w, 108 - w, 108 - w, 36 - w, 104 + w),
           "#a3e048");
    s.Line("M40,60 Q44,46 56,41", 4, "#d4f59b");
    s.Ellipse(46, 88, 5, 3, "#7fbf2e", -1);
    s.Ellipse(88, 80, 4, 2.5, "#7fbf2e", -1);
    Eye(s, 68, 62, 16, p.dead, "#6a2fbf");
    // The knocked-out mouth is a wavy line; each t segment mirrors the previous curve's control
    // point, so the wave alternates up and down.
    if (p.dead)
        s.Line("M54,88 q4,-4 8,0 t8,0 t8,0", 3);
    else
        OpenSmile(s, 70, 84, 7, false);
    Blush(s, 46, 76);
    Blush(s, 94, 74, 0.8);
}

// 3 — Inky, the octopus: round dome, five waving tentacles, a tiny sailor hat.
void Octopus(Svg& s, const Pose& p) {
    // Tentacles come before the dome so that it hides their roots at y 76.
    for (int i = 0; i < 5; ++i) {
        double x0 = 40 + i * 12;
        // The 1.1 radian step per tentacle makes the motion travel along the row instead of moving
        // all five together. When knocked out the phase is 0 but the step remains, so they still
        // hang with slightly different bends.
        double sway = std::sin(p.phase + i * 1.1) * (p.dead ? 2 : 7);
        Limb(s,
             Fmt("M%.1f,76 Q%.1f,96 %.1f,%.1f", x0, x0 - 10 + sway, x0 - 14 + sway * 1.6,
                 110.0 - (i % 2) * 4),
             8, "#9b6bff");
    }
    s.Path("M28,74 C24,38 44,22 64,22 C86,22 104,38 100,74 C100,84 28,84 28,74 Z", "#9b6bff");
    s.Circle(44, 42, 3, "#c6a8ff", -1);
    s.Circle(52, 34, 2, "#c6a8ff", -1);
    s.Circle(40, 54, 2.5, "#c6a8ff", -1);
    s.Path("M50,24 L50,16 Q64,10 78,16 L78,24 Z", "#ffffff", 3);
    s.Rect(48, 22, 32, 6, 3, "#3a86ff", 2.5);
    Eye(s, 60, 54, 9, p.dead);
    Eye(s, 84, 54, 9, p.dead);
    Smile(s, 74, 68, 5, p.dead);
    Blush(s, 52, 67);
    Blush(s, 94, 66, 0.8);
}

// 4 — Biscuit, the rocket pup: a beagle astride a red rocket, goggles and flapping ears.
void RocketPup(Svg& s, const Pose& p) {
    // The flicker scales the flame: 24, 18, 27.6 and 20.4 over four frames, and 0 when knocked
    // out.
    Flame(s, 16, 90, 180, 24 * p.flame, 8);
    s.Path("M20,80 L108,80 Q124,90 108,100 L20,100 Z", "#ff5d5d");
    s.Path("M24,80 L14,70 L30,80 Z M24,100 L14,110 L30,100 Z", "#ffd166", 3);
    s.Rect(14, 79, 10, 22, 3, "#5c677d", 3);
    s.Circle(96, 90, 5, "#c8f0ff", 2.5);
    s.Line("M30,85 L80,85", 3, "#ffa3a3");
    s.Ellipse(58, 76, 18, 10, "#e8b27d");
    // A floppy ear streaming back in the wind, and a scarf.
    Limb(s, Fmt("M50,66 Q%.1f,%.1f %.1f,%.1f", 34.0, 66 + 4 * p.flap, 22.0, 60 + 8 * p.flap), 9,
         "#3a86ff");
    // The ear starts at (52,40), inside the head circle drawn next, so its root is hidden and only
    // the loose end shows. The tip swings between y 46 and 62.
    Limb(s, Fmt("M52,40 Q%.1f,%.1f %.1f,%.1f", 40.0, 42 + 6 * p.flap, 34.0, 54 + 8 * p.flap), 11,
         "#8a5a3b");
    s.Circle(64, 48, 22, "#e8b27d");
    s.Path("M60,27 Q72,22 82,32 Q74,36 66,40 Z", "#ffffff", -1, 0.9);
    s.Ellipse(86, 58, 13, 10, "#fff1dc");
    s.Ellipse(97, 53, 5, 4, kOutline, -1);
    s.Circle(98, 52, 1.3, "#ffffff", -1);
    // Flying goggles pushed up on the forehead.
    s.Line("M44,36 Q62,26 84,34", 4, "#8a5a3b");
    s.Circle(62, 30, 6, "#8fd8ff", 2.5);
    s.Circle(76, 31, 6, "#8fd8ff", 2.5);
    Eye(s, 74, 46, 7, p.dead);
    Smile(s, 86, 63, 4, p.dead);
    if (!p.dead) s.Path("M85,65.5 Q87.5,73 90,65.5 Z", "#ff7d9c", 2);
    Blush(s, 68, 58, 0.8);
    // The leg is drawn after the hull and the body, which puts it in front and makes the pup look
    // astride the rocket.
    Limb(s, "M60,84 L76,86", 6, "#e8b27d");
}

// 5 — Boo, the ghost: a soft sheet with a wavy tail and tiny waving arms.
void Ghost(Svg& s, const Pose& p) {
    // Ranges from -1 to 1 and is 0 when knocked out, which leaves the tail in its middle position.
    double w = std::sin(p.phase);
    s.Circle(64, 60, 44, "#e9e3ff", -1, 0.35);
    // Only the lower left part of the outline depends on w; the head keeps its shape so the face
    // still fits. The tail tip stays at x 20 and moves from y 100 to 116. Arguments fill the
    // placeholders strictly in path order, so a new point needs its value at the matching place.
    s.Path(Fmt("M36,60 C36,30 54,20 70,20 C90,20 100,36 100,58 C100,78 92,90 84,96 "
               "C70,104 %.1f,%.1f 48,106 C%.1f,%.1f %.1f,%.1f 20,%.1f C30,%.1f 36,80 36,60 Z",
               58 + 4 * w, 96 - 2 * w, 38 + 6 * w, 112 + 4 * w, 30 - 4 * w, 100 - 6 * w,
               108 + 8 * w, 96 + 4 * w),
           "#f6f3ff");
    s.Line("M44,44 Q48,30 60,26", 4, "#ffffff");
    // Both arms keep their two shoulder points fixed, and the signs differ so that they wave in
    // opposition: at flap = 1 this hand is at y 46 and the other at 70.
    s.Path(Fmt("M96,66 Q108,%.1f 110,%.1f Q104,%.1f 96,76 Z", 58 - 6 * p.flap, 54 - 8 * p.flap,
               66 - 4 * p.flap),
           "#f6f3ff", 3);
    s.Path(Fmt("M40,70 Q28,%.1f 26,%.1f Q34,%.1f 42,80 Z", 66 + 6 * p.flap, 62 + 8 * p.flap,
               74 + 4 * p.flap),
           "#f6f3ff", 3);
    if (p.dead) {
        DotEye(s, 68, 52, 6, true);
        DotEye(s, 88, 52, 6, true);
        OpenSmile(s, 78, 68, 6, true);
    } else {
        s.Ellipse(68, 52, 6, 9, kOutline, -1);
        s.Ellipse(88, 52, 6, 9, kOutline, -1);
        s.Circle(70, 48, 2.5, "#ffffff", -1);
        s.Circle(90, 48, 2.5, "#ffffff", -1);
        s.Ellipse(78, 68, 5, 6, "#7a2848", 2.5);
    }
    Blush(s, 60, 64, 0.9);
    Blush(s, 96, 63, 0.7);
}

// 6 — Zip, the UFO: silver saucer with chasing rim lights and a tiny pilot.
void Ufo(Svg& s, const Pose& p) {
    // The beam goes first so the saucer covers its upper end, and it is switched off when knocked
    // out.
    if (!p.dead) s.Path("M50,88 L38,122 L90,122 L78,88 Z", "#e6fbff", -1, 0.3);
    s.Line("M64,34 L70,20", 3);
    s.Circle(71, 19, 4, "#ff6fb5", 2);
    s.Circle(64, 56, 24, "#c8f0ff", 3, 0.5);
    s.Circle(64, 58, 14, "#7ee081", 3);
    Eye(s, 68, 54, 7, p.dead);
    Smile(s, 68, 64, 3, p.dead);
    // Second pass over the same dome, with no fill: the pilot was drawn over the tinted one, and
    // this puts the glass rim back in front.
    s.Circle(64, 56, 24, "none", 3);
    s.Line("M48,44 A20,20 0 0 1 60,34", 3.5, "#ffffff");
    s.Ellipse(64, 76, 54, 14, "#cfd8e3");
    s.Ellipse(64, 72, 40, 6, "#eef3f8", -1);
    s.Ellipse(64, 84, 30, 6, "#ff7ac6");
    for (int i = 0; i < 5; ++i) {
        // Five lamps share a four-step cycle, so lamps 0 and 4 have the same slot and light
        // together at both ends of the rim. Frame 1 lights the lamp at x 46.
        bool lit = !p.dead && (i % 4) == p.frame % 4;
        // The two end lamps sit 2 units higher to follow the curve of the rim.
        s.Circle(28 + i * 18, 78 + (i == 0 || i == 4 ? -2 : 0), 4.5, lit ? "#fff176" : "#8ecae6",
                 2);
    }
}

// 7 — Pip, the penguin: round and navy with a red scarf fluttering behind.
void Penguin(Svg& s, const Pose& p) {
    // The scarf is made of two pieces: this loose end goes behind the body, and the band further
    // down goes across its front.
    Limb(s, Fmt("M52,62 Q40,%.1f 24,%.1f", 60 + 4 * p.flap, 58 + 10 * p.flap), 9, "#ff4d6d");
    s.Ellipse(50, 104, 8, 4, "#ffa62b", 2.5);
    s.Ellipse(70, 104, 8, 4, "#ffa62b", 2.5);
    s.Ellipse(62, 70, 32, 36, "#3a4a6b");
    s.Ellipse(68, 78, 20, 25, "#ffffff", -1);
    s.Ellipse(66, 52, 24, 18, "#ffffff", -1);
    // The angle runs from -20 at flap = 1 to 60 at flap = -1, and is 36 when knocked out.
    Wing(s, 40, 74, 20 - 40 * p.flap, 26, 10, "#2c3a57", "#4b5f86");
    s.Rect(44, 60, 40, 9, 4.5, "#ff4d6d", 2.5);
    Eye(s, 62, 48, 7, p.dead);
    Eye(s, 80, 48, 7, p.dead);
    s.Path("M76,56 L92,58 L76,62 Z", "#ffa62b", 2.5);
    Blush(s, 56, 57, 0.8);
    Blush(s, 88, 55, 0.6);
    s.Line("M44,40 Q48,34 56,32", 3, "#61759c");
}

// 8 — Buzz, the bee: fuzzy stripes, fast see-through wings, curly antennae.
void Bee(Svg& s, const Pose& p) {
    // Swings from -70 to 10 degrees. The second wing adds 20, so the pair stays fanned out by a
    // constant amount.
    double a = -30 - 40 * p.flap;
    s.Group(Fmt("rotate(%.1f 56 50)", a));
    s.Ellipse(40, 46, 22, 12, "#dff6ff", 2.5, 0, 0.85);
    // Each rotation has to be closed before the next shape, or the second wing and the body would
    // turn with this one.
    s.End();
    s.Group(Fmt("rotate(%.1f 62 48)", a + 20));
    s.Ellipse(48, 40, 18, 10, "#dff6ff", 2.5, 0, 0.85);
    s.End();
    s.Path("M26,78 L16,82 L26,86 Z", kOutline, 2);
    s.Ellipse(58, 78, 34, 28, "#ffd43b");
    s.Path("M44,54 Q38,78 44,102 L54,104 Q48,78 54,51 Z", kOutline, -1);
    s.Path("M64,50 Q58,78 64,106 L72,104 Q66,78 72,51 Z", kOutline, -1);
    // Outline only, drawn again because the stripes reach the body's edge and cover the first one.
    s.Ellipse(58, 78, 34, 28, "none");
    s.Line("M76,40 Q78,24 90,24", 3);
    s.Line("M84,44 Q92,30 102,34", 3);
    s.Circle(90, 24, 3.5, kOutline, -1);
    s.Circle(102, 34, 3.5, kOutline, -1);
    s.Circle(84, 68, 18, "#ffd43b");
    Eye(s, 80, 64, 6, p.dead);
    Eye(s, 96, 64, 5.5, p.dead);
    Smile(s, 90, 75, 4, p.dead);
    Blush(s, 78, 76, 0.7);
}

// 9 — Churro, the afro chihuahua: huge bouncy afro, big satellite ears, tiny wings.
void AfroChihuahua(Svg& s, const Pose& p) {
    Wing(s, 42, 84, 10 - 45 * p.flap, 28, 12, "#ffffff", "#d6e4ff");
    s.Ellipse(60, 96, 18, 13, "#f2c48d");
    s.Path("M42,60 L14,50 L40,74 Z", "#f2c48d");
    s.Path("M86,56 L114,42 L92,70 Z", "#f2c48d");
    s.Path("M38,62 L22,54 L38,68 Z", "#ffb3c6", -1);
    s.Path("M90,58 L106,50 L93,64 Z", "#ffb3c6", -1);
    s.Ellipse(64, 66, 26, 22, "#f2c48d");
    s.Ellipse(80, 76, 13, 9, "#fff1dc", -1);
    s.Ellipse(91, 72, 4, 3.5, kOutline, -1);
    // The afro: a cloud of curls, bouncing a little with the wings.
    double b = p.dead ? 2 : -p.flap * 2;
    // Only one point on the top edge bounces, between y 8 and 12, and it sits at 12 when knocked
    // out. The rest is fixed, so the curl highlights need no movement. The afro goes over the head
    // and ears but before the eyes, which it would otherwise overlap.
    s.Path(Fmt("M34,54 C20,50 20,32 32,28 C28,12 46,4 56,%.1f C64,2 80,2 86,10 C98,8 108,22 102,32 "
               "C112,42 104,56 94,54 C88,60 80,52 74,56 C68,50 58,50 54,56 C46,52 40,60 34,54 Z",
               10.0 + b),
           "#4a2e22");
    s.Circle(38, 36, 4.5, "#6b4534", -1);
    s.Circle(54, 20, 5, "#6b4534", -1);
    s.Circle(74, 14, 4.5, "#6b4534", -1);
    s.Circle(92, 26, 5, "#6b4534", -1);
    s.Circle(66, 34, 4, "#6b4534", -1);
    Eye(s, 60, 64, 8, p.dead);
    Eye(s, 82, 62, 7.5, p.dead);
    Smile(s, 84, 83, 4, p.dead);
    Blush(s, 50, 76);
    Blush(s, 96, 80, 0.7);
}

// 10 — Hoot, the owl: round, ear tufts, big disc eyes, broad flapping wings.
void Owl(Svg& s, const Pose& p) {
    // The widest swing of the bird wings: -25 to 85 degrees. It is drawn before the body, which
    // covers the shoulder.
    Wing(s, 46, 66, 30 - 55 * p.flap, 40, 16, "#8a5a3b", "#b07d56");
    s.Path("M40,40 L36,18 L54,32 Z", "#a8744f");
    s.Path("M84,32 L98,16 L96,40 Z", "#a8744f");
    s.Ellipse(66, 68, 34, 38, "#a8744f");
    s.Ellipse(68, 84, 20, 20, "#f3d9b1", -1);
    s.Line("M60,80 l3,3 l3,-3 M70,84 l3,3 l3,-3 M62,92 l3,3 l3,-3", 2, "#c99a6b");
    s.Circle(56, 54, 13, "#fff3d6", 2.5);
    s.Circle(82, 54, 13, "#fff3d6", 2.5);
    Eye(s, 57, 54, 7.5, p.dead);
    Eye(s, 83, 54, 7.5, p.dead);
    s.Path("M66,60 L74,60 L70,70 Z", "#ffa62b", 2.5);
    s.Ellipse(56, 106, 6, 3.5, "#ffa62b", 2.5);
    s.Ellipse(74, 106, 6, 3.5, "#ffa62b", 2.5);
    if (p.dead) s.Line("M62,76 q4,-3 8,0", 2.5);
}

// 11 — Bubbles, the goldfish in a water helmet with a little propeller pack.
void Goldfish(Svg& s, const Pose& p) {
    s.Rect(18, 58, 14, 26, 5, "#8d99ae");
    double blade = std::cos(p.phase) * 10;
    // A spinning blade seen from the side is an ellipse whose height changes. The absolute value
    // is needed because a radius cannot be negative, and the added 2 keeps the blade visible when
    // the cosine is 0: four frames give 12, 2, 12, 2.
    if (!p.dead) s.Ellipse(14, 71, 3, std::abs(blade) + 2, "#d9e2ec", 2);
    s.Circle(64, 66, 42, "#8fd8ff", -1, 0.55);
    // Opens and closes the tail fin. At t = 8 its tips are at y 46 and 86, at t = -8 they almost
    // meet at 62 and 70. The belly fin follows with a fraction of the same value.
    double t = std::sin(p.phase) * (p.dead ? 1 : 8);
    s.Path(Fmt("M44,66 L30,%.1f L34,66 L30,%.1f Z", 54 - t, 78 + t), "#ff9a5c", 3);
    s.Path("M56,52 Q64,40 76,52 Z", "#ff9a5c", 3);
    s.Ellipse(66, 68, 24, 18, "#ff6f3c");
    s.Path(Fmt("M62,80 Q60,%.1f 68,%.1f Z", 92 + t * 0.4, 90 + t * 0.3), "#ff9a5c", 2.5);
    s.Line("M56,62 Q58,70 56,78", 2.5, "#e0542a");
    Eye(s, 78, 62, 8, p.dead);
    if (p.dead)
        s.Ellipse(88, 74, 2.5, 3, "#7a2848", 2);
    else
        s.Ellipse(88, 74, 3, 4, "#7a2848", 2);
    Blush(s, 74, 76, 0.7);
    for (int i = 0; i < 3; ++i) {
        // Bubbles rise 8 units a frame and wrap inside a 56-unit column that starts at y 28.
        // Bubble 0 goes from 162 mod 56 + 28 = 78 to 70 in the next frame. The 112 is two full
        // columns, so it does not shift the result; it keeps the dividend from going negative,
        // where fmod would return a negative remainder, for frames up to 16.
        double y = std::fmod(50 - p.frame * 8 - i * 14 + 112, 56) + 28;
        s.Circle(92 + (i % 2) * 6, y, 3 - i * 0.5, "#ffffff", 1.5, 0.9);
    }
    // The rim goes over the fish and bubbles, while the water tint was laid down behind them.
    s.Circle(64, 66, 42, "none", 3.5);
    s.Line("M34,46 A36,36 0 0 1 56,28", 5, "#ffffff");
    s.Rect(46, 104, 36, 10, 5, "#5c677d");
}

// 12 — Hop, the bunny: long ears streaming back, rocket boots.
void Bunny(Svg& s, const Pose& p) {
    // Added to both ear angles. The rear ear swings between -56 and -44 degrees and the front one
    // between -41 and -29; the knocked-out value of 14 makes both stand more upright.
    double e = p.dead ? 14 : -p.flap * 6;
    Flame(s, 50, 110, 100, 14 * p.flame, 5);
    Flame(s, 72, 110, 95, 14 * p.flame, 5);
    s.Rect(42, 96, 16, 14, 5, "#ff5d73");
    s.Rect(64, 96, 16, 14, 5, "#ff5d73");
    // The ears are drawn upright and turned about a point near their base, so they lean back
    // without leaving the head, which is drawn later and hides the bases.
    s.Group(Fmt("rotate(%.1f 58 36)", -50 + e));
    s.Ellipse(58, 17, 9, 21, "#ffe3ef");
    s.Ellipse(58, 19, 4, 14, "#ff9ec4", -1);
    s.End();
    s.Group(Fmt("rotate(%.1f 70 36)", -35 + e));
    s.Ellipse(70, 15, 9, 21, "#ffe3ef");
    s.Ellipse(70, 17, 4, 14, "#ff9ec4", -1);
    s.End();
    s.Circle(34, 82, 8, "#ffffff");
    s.Ellipse(62, 86, 24, 18, "#ffe3ef");
    s.Circle(66, 56, 26, "#ffe3ef");
    Eye(s, 64, 54, 7.5, p.dead);
    Eye(s, 84, 54, 7, p.dead);
    s.Ellipse(80, 64, 3, 2, "#ff6f91", 1.5);
    Smile(s, 80, 68, 3.5, p.dead);
    if (!p.dead) s.Rect(77, 69, 6, 5, 1, "#ffffff", 1.5);
    Blush(s, 56, 66);
    Blush(s, 92, 64, 0.7);
}

// 13 — Ember, the baby dragon: bat wings, belly plates, a puff of smoke.
void Dragon(Svg& s, const Pose& p) {
    double a = 20 - 50 * p.flap;
    // The wing's points are relative to the shoulder at the origin. The order matters: the
    // rotation acts on the wing first and the translation then carries it to (54,66). Swapped, the
    // shoulder itself would swing about the canvas corner.
    s.Group(Fmt("translate(54 66) rotate(%.1f)", a));
    s.Path("M0,0 L-20,-34 L-30,-20 L-44,-28 L-46,-8 L-58,-6 Q-34,4 0,6 Z", "#ffb347");
    s.Line("M0,0 L-20,-34 M0,2 L-44,-28 M0,4 L-58,-6", 2, "#e07b1a");
    s.End();
    Limb(s, "M42,90 Q24,98 18,84", 9, "#ef476f");
    s.Path("M16,84 L10,76 L22,80 Z", "#ffd166", 2.5);
    s.Ellipse(58, 84, 24, 20, "#ef476f");
    s.Ellipse(64, 88, 13, 14, "#ffd166", -1);
    s.Line("M56,82 L72,82 M56,90 L72,90", 2, "#f4a340");
    s.Path("M58,40 L54,24 L66,34 Z", "#fff1dc");
    s.Path("M76,36 L80,20 L86,34 Z", "#fff1dc");
    s.Ellipse(72, 54, 26, 22, "#ef476f");
    s.Ellipse(90, 62, 12, 9, "#f7789a", -1);
    s.Circle(94, 58, 1.8, kOutline, -1);
    s.Circle(99, 60, 1.8, kOutline, -1);
    s.Path("M52,44 L46,40 L50,50 Z M50,54 L42,54 L48,60 Z", "#ffd166", 2);
    Eye(s, 72, 50, 8, p.dead);
    Smile(s, 88, 68, 4, p.dead);
    Blush(s, 64, 64);
    // Smoke shows on even frames only, so it puffs on and off.
    if (!p.dead && p.frame % 2 == 0) {
        s.Circle(108, 56, 4, "#e5e5e5", 2, 0.9);
        s.Circle(115, 52, 3, "#e5e5e5", 2, 0.9);
    }
}

// 14 — Twinkle, the star: a plump five-pointed star that spins a touch and sparkles.
void StarKid(Svg& s, const Pose& p) {
    // The knocked-out 18 degrees add to the 12 of the whole-figure tilt, so the star's body ends
    // up at 30 while its face turns by 12 only.
    double spin = p.dead ? 18 : std::sin(p.phase) * 6;
    if (!p.dead) {
        // Is 0 or 1 and makes each sparkle jump between two spots: the first between (20,30) and
        // (20,90), the second between (24,104) and (104,34).
        double k = p.frame % 2;
        s.Path(StarPath(20, 30 + k * 60, 6, 2, 4, 0), "#fff7c2", -1);
        s.Path(StarPath(24 + k * 80, 104 - k * 70, 4, 1.5, 4, 0), "#fff7c2", -1);
    }
    s.Group(Fmt("rotate(%.1f 64 66)", spin));
    s.Path(StarPath(64, 66, 50, 26), "#ffe066", 4);
    s.Path(StarPath(64, 66, 38, 18), "#fff3a3", -1);
    // The rotation ends before the face, so the eyes and mouth stay level while the points rock.
    s.End();
    Eye(s, 56, 62, 7, p.dead);
    Eye(s, 76, 62, 7, p.dead);
    OpenSmile(s, 67, 74, 5, p.dead);
    Blush(s, 48, 74, 0.8);
    Blush(s, 86, 74, 0.8);
}

// 15 — Jelly, the jellyfish: glowing bell with dots and long trailing ribbons.
void Jellyfish(Svg& s, const Pose& p) {
    s.Circle(64, 56, 44, "#9ff3f5", -1, 0.3);
    for (int i = 0; i < 4; ++i) {
        double x0 = 42 + i * 14;
        double sway = std::sin(p.phase + i * 1.4) * (p.dead ? 2 : 6);
        // All segments are relative. The sway is added to the first half and taken away in the
        // second, so the end stays at x0 - 22 whatever the sway, and only the middle of the ribbon
        // swings, between x0 - 18 and x0 - 6.
        Limb(s, Fmt("M%.1f,74 q%.1f,10 %.1f,20 t%.1f,20", x0, -6 + sway, -12 + sway, -10 - sway), 5,
             "#8eeef2");
    }
    // Positive values stretch the bell and negative ones flatten it: at 3 the top is at y 15 and
    // the sides at 73, at -3 they are at 21 and 67.
    double squash = p.dead ? 0 : std::cos(p.phase) * 3;
    // The first and last values must be the same, because the path starts and ends at the left
    // edge. The scallop joints reach y 79 at most, still above their fixed control points at 80
    // and 82, so the scallops keep bulging downwards.
    s.Path(Fmt("M26,%.1f C26,%.1f 44,%.1f 64,%.1f C84,%.1f 102,%.1f 102,%.1f "
               "Q96,80 90,%.1f Q82,82 76,%.1f Q70,82 64,%.1f Q58,82 52,%.1f Q46,82 40,%.1f Q32,80 "
               "26,%.1f Z",
               70 + squash, 34 - squash, 18 - squash, 18 - squash, 18 - squash, 34 - squash,
               70 + squash, 76 + squash, 76 + squash, 76 + squash, 76 + squash, 76 + squash,
               70 + squash),
           "#5ce1e6");
    s.Line("M38,48 Q42,30 58,24", 4.5, "#c9fbfc");
    s.Circle(46, 36, 3, "#ffffff", -1, 0.8);
    s.Circle(86, 40, 4, "#2fb5bd", -1);
    s.Circle(92, 54, 3, "#2fb5bd", -1);
    Eye(s, 60, 52, 7, p.dead);
    Eye(s, 80, 52, 7, p.dead);
    Smile(s, 70, 62, 3.5, p.dead);
    Blush(s, 52, 62, 0.8);
    Blush(s, 90, 62, 0.8);
}

// 16 — Ribbit, the frog with a spinning propeller cap.
void Frog(Svg& s, const Pose& p) {
    // Unlike the goldfish's blade, this one remains when knocked out, stopped at a half width of
    // 23. In flight four frames give 25, 3, 25, 3.
    double blade = p.dead ? 20 : std::cos(p.phase) * 22;
    s.Line("M64,34 L64,24", 3);
    s.Ellipse(64, 22, std::abs(blade) + 3, 4, "#ff4d6d", 2.5);
    s.Circle(64, 22, 3, "#ffd166", 2);
    s.Path("M46,40 Q64,24 82,40 Z", "#3a86ff", 3);
    s.Ellipse(44, 104, 12, 5, "#3fae5b");
    s.Ellipse(82, 104, 12, 5, "#3fae5b");
    s.Ellipse(64, 74, 38, 30, "#4cc46b");
    s.Ellipse(66, 86, 24, 16, "#d8f5c2", -1);
    s.Circle(48, 46, 13, "#4cc46b");
    s.Circle(80, 46, 13, "#4cc46b");
    Eye(s, 49, 46, 8, p.dead);
    Eye(s, 81, 46, 8, p.dead);
    OpenSmile(s, 66, 70, 14, p.dead);
    Blush(s, 36, 66);
    Blush(s, 94, 66);
}

// 17 — Bamboo, the panda on a jet hoverboard.
void Panda(Svg& s, const Pose& p) {
    Flame(s, 26, 108, 170, 18 * p.flame, 5);
    s.Path("M22,102 L106,102 Q112,108 104,114 L24,114 Q18,108 22,102 Z", "#00bbf9");
    s.Line("M34,108 L92,108", 2.5, "#9be7ff");
    s.Ellipse(50, 100, 9, 6, kOutline, -1);
    s.Ellipse(78, 100, 9, 6, kOutline, -1);
    s.Ellipse(64, 84, 26, 20, "#ffffff");
    // The arms balance in opposition: at flap = 1 this hand is at y 62 and the other at 84. They
    // go before the head so it overlaps the shoulders.
    Limb(s, Fmt("M46,82 L%.1f,%.1f", 32.0, 72 - 10 * p.flap), 9, kOutline);
    Limb(s, Fmt("M82,82 L%.1f,%.1f", 98.0, 76 + 8 * p.flap), 9, kOutline);
    s.Circle(44, 30, 10, kOutline);
    s.Circle(86, 30, 10, kOutline);
    s.Circle(65, 50, 28, "#ffffff");
    s.Ellipse(55, 50, 8, 10, kOutline, -1, -25);
    s.Ellipse(79, 50, 8, 10, kOutline, -1, 25);
    // The eyes are drawn by hand here because they sit on patches in the outline colour: the
    // crosses and eyeballs have to be white to show up.
    if (p.dead) {
        s.Line("M51,46 L59,54 M51,54 L59,46 M75,46 L83,54 M75,54 L83,46", 3, "#ffffff");
    } else {
        s.Circle(56, 49, 4, "#ffffff", -1);
        s.Circle(80, 49, 4, "#ffffff", -1);
        s.Circle(57, 50, 2.2, kOutline, -1);
        s.Circle(81, 50, 2.2, kOutline, -1);
    }
    s.Ellipse(67, 60, 4, 3, kOutline, -1);
    Smile(s, 67, 65, 4, p.dead);
    Blush(s, 48, 62);
    Blush(s, 86, 62);
}

// 18 — Nibs, the bat: big ears, leathery wings, a tiny fang.
void Bat(Svg& s, const Pose& p) {
    // Runs from -35 to 55 degrees and is 28 when knocked out.
    double a = 10 - 45 * p.flap;
    for (int side = 0; side < 2; ++side) {
        double dir = side == 0 ? 1 : -1;
        // One wing shape serves both sides. For the second, the scale of -1 mirrors it at x 82,
        // and because the rotation is inside the scale the same angle lifts both wings together.
        // The body drawn afterwards covers the two joints.
        s.Group(Fmt("translate(%d 66) scale(%.0f 1) rotate(%.1f)", side == 0 ? 46 : 82, dir, a));
        s.Path(
            "M0,0 L-16,-30 L-26,-16 L-38,-24 L-40,-4 L-52,2 Q-40,4 -34,10 Q-26,4 -20,12 Q-12,6 "
            "0,10 Z",
            "#7b5cbf");
        s.Line("M0,2 L-16,-30 M0,4 L-38,-24 M0,6 L-52,2", 2, "#5b3f8c");
        s.End();
    }
    s.Path("M48,50 L44,22 L60,40 Z", "#5b3f8c");
    s.Path("M70,40 L86,22 L82,50 Z", "#5b3f8c");
    s.Path("M50,44 L48,30 L56,40 Z M74,40 L82,30 L80,44 Z", "#ff9ec4", -1);
    s.Ellipse(64, 66, 26, 26, "#5b3f8c");
    s.Ellipse(68, 74, 14, 12, "#8f74d1", -1);
    Eye(s, 58, 60, 8, p.dead, "#ff4d6d");
    Eye(s, 78, 60, 8, p.dead, "#ff4d6d");
    Smile(s, 70, 74, 4, p.dead);
    if (!p.dead) s.Path("M72,76 L74,81 L76,75.5 Z", "#ffffff", 1.5);
    Blush(s, 50, 72, 0.8);
    Blush(s, 86, 72, 0.8);
}

// 19 — Blaze, the blue fire sprite: a flickering flame of a body with a cheeky grin.
void FireSprite(Svg& s, const Pose& p) {
    double f = p.dead ? 0.3 : 1;
    // Uneven steps instead of a sine, so the flame jumps rather than sways. Knocked out, they
    // shrink to 0.3 of their size.
    double k[4] = {0, 5, 2, 7};
    double w = k[p.frame % 4] * f;
    s.Circle(64, 70, 40, "#a0c4ff", -1, p.dead ? 0.1 : 0.3);
    // The base at y 108 stays put while the tongues get different factors and signs, so some rise
    // as others sink. At w = 7 the main tip moves from (62,8) to (69,16.4), while the tongue at x
    // 38 rises from y 40 to 33.
    s.Path(
        Fmt("M64,108 C36,108 26,88 30,70 C32,58 40,52 38,%.1f C48,46 50,40 50,%.1f C58,34 62,30 "
            "%.1f,%.1f "
            "C74,30 78,40 74,%.1f C84,40 90,46 88,%.1f C98,60 102,74 98,86 C94,100 82,108 64,108 Z",
            40 - w, 22 + w * 0.5, 62 + w, 8 + w * 1.2, 36 - w * 0.6, 30 + w),
        p.dead ? "#8aa0c8" : "#4d96ff");
    // The inner flame's tip rises as the outer one sinks: at w = 7 it is at y 39 against 16.4, so
    // it stays inside.
    s.Path(Fmt("M64,102 C48,102 40,92 42,80 C44,70 52,66 54,%.1f C60,62 62,56 %.1f,%.1f C72,54 "
               "78,64 78,70 "
               "C88,74 90,84 86,92 C82,100 74,102 64,102 Z",
               58 - w * 0.4, 64 + w * 0.4, 46 - w),
           p.dead ? "#c5d3ea" : "#9bdcff", -1);
    Eye(s, 58, 78, 7, p.dead);
    Eye(s, 78, 78, 7, p.dead);
    OpenSmile(s, 69, 89, 5, p.dead);
    Blush(s, 50, 88, 0.8);
    Blush(s, 88, 88, 0.8);
    if (p.dead) {
        s.Circle(40, 30, 5, "#c5c5c5", 2, 0.8);
        s.Circle(50, 20, 4, "#c5c5c5", 2, 0.8);
    }
}

using DrawFn = void (*)(Svg&, const Pose&);
// The position in this table is the kind number, and so the N in the written file names. Append
// new characters at the end; inserting or reordering would give existing numbers other art.
constexpr DrawFn kCharacters[] = {
    AstroCat, Robot,    AlienBlob, Octopus, RocketPup, Ghost,     Ufo,  Penguin, Bee, AfroChihuahua,
    Owl,      Goldfish, Bunny,     Dragon,  StarKid,   Jellyfish, Frog, Panda,   Bat, FireSprite};

}  // namespace

// Taken from the table, so the command line's range check and usage text follow when a character
// is added.
int CharacterCount() {
    return static_cast<int>(std::size(kCharacters));
}

// Turns the frame number into one set of motion values, then lets the character's function draw
// with them inside a group that moves the whole figure. The drawing functions keep no state, so
// frames can be made in any order. The index is not checked here: kind must be within 0 ..
// count-1, frame must not be negative, and frames must be above 0 for a flying pose.
std::string CharacterSvg(int kind, int frame, int frames, bool dead) {
    Pose p;
    p.frame = frame;
    p.frames = frames;
    p.dead = dead;
    // A full turn spread over the frames, in floating point because the product starts with kPi.
    // Four frames give 0, 90, 180 and 270 degrees; the fifth would equal the first, so the loop
    // closes without a repeated frame.
    p.phase = dead ? 0 : 2 * kPi * frame / frames;
    // Goes 1, 0, -1, 0 over four frames. The knocked-out -0.4 leaves wings and arms a little past
    // the middle of their stroke.
    p.flap = dead ? -0.4 : std::cos(p.phase);
    // Four uneven strengths, reused in turn when there are more frames.
    static constexpr double kFlicker[] = {1.0, 0.75, 1.15, 0.85};
    p.flame = dead ? 0 : kFlicker[frame % 4];
    // A quarter cycle away from the flap: with four frames the figure is 1.5 units higher in frame
    // 1 and 1.5 lower in frame 3.
    p.bob = dead ? 0 : -std::sin(p.phase) * 1.5;
    Svg s(128, 128);
    // Knocked out: tilted nose-down with stars circling the head.
    s.Group(dead ? std::string("rotate(12 64 70)") : Fmt("translate(0 %.1f)", p.bob));
    kCharacters[kind](s, p);
    // Closes the figure's group first, so the stars circling the head are not tilted with it.
    s.End();
    if (dead) DizzyStars(s, 66, 16);
    return s.Text();
}

}  // namespace svggen
