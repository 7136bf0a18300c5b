#pragma once
// Marks an object made by a PoolManager: whether it is handed out, and the scale it was
// made with (given back at every hand-out, whatever its user did to it).
#include "engine/component.h"
#include "engine/math.h"

class PoolObject : public engine::Component {
public:
    bool isActive = false;
    engine::Vec3 scale{1, 1, 1};
    bool WantsUpdate() const override { return false; }
};
