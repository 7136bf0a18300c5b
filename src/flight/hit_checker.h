#pragma once
// HitChecker: forwards the trigger contacts of its object to callbacks, so the flyer and
// the cage can react to contacts of a child collider.
#include <functional>

#include "engine/component.h"

class HitChecker : public engine::Component {
public:
    std::function<void(engine::Collider2D&)> ActionTriggerEnter;
    std::function<void(engine::Collider2D&)> ActionTriggerStay;
    std::function<void(engine::Collider2D&)> ActionTriggerExit;

    void OnTriggerEnter2D(engine::Collider2D& other) override {
        if (ActionTriggerEnter) ActionTriggerEnter(other);
    }
    void OnTriggerStay2D(engine::Collider2D& other) override {
        if (ActionTriggerStay) ActionTriggerStay(other);
    }
    void OnTriggerExit2D(engine::Collider2D& other) override {
        if (ActionTriggerExit) ActionTriggerExit(other);
    }
    bool WantsUpdate() const override { return false; }
};
