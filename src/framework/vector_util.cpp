/*
 * Edits an object's position or scale by reading the vector, changing it and writing it back
 * whole. The templates World, Local and Scale do the reading and writing, and the public methods
 * pass them a lambda that changes only the wanted coordinates. All three work in the shared
 * VectorUtil::vector, so an edit must finish before the next one starts. The two rotation methods
 * bypass it.
 */
#include "framework/vector_util.h"

#include "engine/object.h"

namespace {

using engine::GameObject;
using engine::Vec3;

// The edit gets the shared vector by reference, and what it leaves there is written back: at (2,
// 3, 4), addx with 5 writes (7, 3, 4).
template <typename Edit>
void World(GameObject* obj, Edit edit) {
    if (!obj) return;
    VectorUtil::vector = obj->position();
    edit(VectorUtil::vector);
    obj->SetPosition(VectorUtil::vector);
}

template <typename Edit>
void Local(GameObject* obj, Edit edit) {
    if (!obj) return;
    VectorUtil::vector = obj->localPosition();
    edit(VectorUtil::vector);
    obj->SetLocalPosition(VectorUtil::vector);
}

template <typename Edit>
void Scale(GameObject* obj, Edit edit) {
    if (!obj) return;
    VectorUtil::vector = obj->localScale();
    edit(VectorUtil::vector);
    obj->SetLocalScale(VectorUtil::vector);
}

}  // namespace

void VectorUtil::x(GameObject* obj, float v) {
    World(obj, [v](Vec3& p) { p.x = v; });
}
void VectorUtil::y(GameObject* obj, float v) {
    World(obj, [v](Vec3& p) { p.y = v; });
}
void VectorUtil::z(GameObject* obj, float v) {
    World(obj, [v](Vec3& p) { p.z = v; });
}
void VectorUtil::addx(GameObject* obj, float v) {
    World(obj, [v](Vec3& p) { p.x += v; });
}
void VectorUtil::addy(GameObject* obj, float v) {
    World(obj, [v](Vec3& p) { p.y += v; });
}
void VectorUtil::addz(GameObject* obj, float v) {
    World(obj, [v](Vec3& p) { p.z += v; });
}
void VectorUtil::localx(GameObject* obj, float v) {
    Local(obj, [v](Vec3& p) { p.x = v; });
}
void VectorUtil::localy(GameObject* obj, float v) {
    Local(obj, [v](Vec3& p) { p.y = v; });
}
void VectorUtil::localz(GameObject* obj, float v) {
    Local(obj, [v](Vec3& p) { p.z = v; });
}
void VectorUtil::addlocalx(GameObject* obj, float v) {
    Local(obj, [v](Vec3& p) { p.x += v; });
}
void VectorUtil::addlocaly(GameObject* obj, float v) {
    Local(obj, [v](Vec3& p) { p.y += v; });
}
void VectorUtil::addlocalz(GameObject* obj, float v) {
    Local(obj, [v](Vec3& p) { p.z += v; });
}
// Keeps z as it was read: (1, 2, 9) with x 4 and y 5 becomes (4, 5, 9).
void VectorUtil::position2D(GameObject* obj, float x, float y) {
    World(obj, [x, y](Vec3& p) { p.x = x, p.y = y; });
}
void VectorUtil::localPosition2D(GameObject* obj, float x, float y) {
    Local(obj, [x, y](Vec3& p) { p.x = x, p.y = y; });
}
// Clears z too, unlike position2D with 0 and 0.
void VectorUtil::zero(GameObject* obj) {
    World(obj, [](Vec3& p) { p = {}; });
}
void VectorUtil::localZero(GameObject* obj) {
    Local(obj, [](Vec3& p) { p = {}; });
}
void VectorUtil::scaleX(GameObject* obj, float v) {
    Scale(obj, [v](Vec3& s) { s.x = v; });
}
void VectorUtil::scaleY(GameObject* obj, float v) {
    Scale(obj, [v](Vec3& s) { s.y = v; });
}
void VectorUtil::scaleZ(GameObject* obj, float v) {
    Scale(obj, [v](Vec3& s) { s.z = v; });
}
void VectorUtil::localEulerAnglesz(GameObject* obj, float v) {
    if (obj) obj->SetLocalRotation(v);
}
// The sum is not wrapped here: 350 plus 20 passes 370 to SetLocalRotation.
void VectorUtil::localEulerAnglesAddz(GameObject* obj, float v) {
    if (obj) obj->SetLocalRotation(obj->localRotation() + v);
}
