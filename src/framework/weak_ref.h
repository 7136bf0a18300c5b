#pragma once
// A reference to a scene object or component that reads as empty once its target has been
// destroyed, for anything kept from one frame to the next. It pairs the pointer with the
// target's LifetimeWatch, so the target itself is never touched after it died.
//
//   WeakRef<ui::Widget> followed = widget;
//   if (ui::Widget* w = followed.get()) w->depth;   // nullptr once the widget is gone
#include "engine/lifetime.h"

template <typename T>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* target) { *this = target; }  // NOLINT: implicit, reads like the raw pointer
    WeakRef& operator=(T* target) {
        target_ = target;
        watch_ = target ? target->Watch() : engine::LifetimeWatch{};
        return *this;
    }
    T* get() const { return target_ && watch_.Alive() ? target_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* target_ = nullptr;
    engine::LifetimeWatch watch_;
};
