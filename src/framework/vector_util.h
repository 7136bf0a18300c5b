/*
 * Moves, turns and scales objects through static calls, so callers need no instance. The
 * single-axis zero helpers forward to the setters, which share the scratch vector declared here;
 * scale2D only builds a value.
 */
#pragma once
// One-coordinate edits of an object's position, rotation and scale; the other coordinates
// are kept. A null object is ignored.
#include "engine/math.h"

namespace engine {
// A forward declaration is enough, since only pointers to the class appear here; code that uses
// the object itself needs engine/object.h.
class GameObject;
}

class VectorUtil {
public:
    static inline engine::Vec3 vector{};  // the last vector built; no meaning between calls

    static void x(engine::GameObject* obj, float v);
    static void y(engine::GameObject* obj, float v);
    static void z(engine::GameObject* obj, float v);
    // The add variants are relative, so repeated calls accumulate.
    static void addx(engine::GameObject* obj, float v);
    static void addy(engine::GameObject* obj, float v);
    static void addz(engine::GameObject* obj, float v);
    static void localx(engine::GameObject* obj, float v);
    static void localy(engine::GameObject* obj, float v);
    static void localz(engine::GameObject* obj, float v);
    static void addlocalx(engine::GameObject* obj, float v);
    static void addlocaly(engine::GameObject* obj, float v);
    static void addlocalz(engine::GameObject* obj, float v);
    // Sets both coordinates with one SetPosition, where x followed by y would make two.
    static void position2D(engine::GameObject* obj, float x, float y);
    static void localPosition2D(engine::GameObject* obj, float x, float y);
    static void zero(engine::GameObject* obj);
    static void localZero(engine::GameObject* obj);
    // Only the named axis is cleared: (3, 4, 5) becomes (0, 4, 5).
    static void zeroX(engine::GameObject* obj) { x(obj, 0); }
    static void zeroY(engine::GameObject* obj) { y(obj, 0); }
    static void zeroZ(engine::GameObject* obj) { z(obj, 0); }
    static void localZeroX(engine::GameObject* obj) { localx(obj, 0); }
    static void localZeroY(engine::GameObject* obj) { localy(obj, 0); }
    static void localZeroZ(engine::GameObject* obj) { localz(obj, 0); }
    static void scaleX(engine::GameObject* obj, float v);
    static void scaleY(engine::GameObject* obj, float v);
    static void scaleZ(engine::GameObject* obj, float v);
    static void localEulerAnglesz(engine::GameObject* obj, float v);
    static void localEulerAnglesAddz(engine::GameObject* obj, float v);
    // Touches no object; z stays 1, so scale2D(2) gives (2, 2, 1).
    static engine::Vec3 scale2D(float v) { return {v, v, 1}; }
};
