#pragma once
// The base of every menu (a full-screen page): shown while its object is active. Scene
// controllers find a menu by its object's name.
#include "engine/component.h"

class MenuBase : public engine::Component {
public:
    virtual void Open();   // activates the menu's object
    virtual void Close();  // deactivates it
    bool isActive() const;
    bool WantsUpdate() const override { return false; }
};
