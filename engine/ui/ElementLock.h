// The lock every tree operation takes on an element: its recursive mutex,
// plus a per-thread count of element locks held, so that the UI stack can
// tell when it is called from inside a walk (and must not take its own
// mutex then, which would invert the lock order of input handling).
#pragma once

#include "engine/ui/UIElement.h"

namespace VQ {

class ElementLock {
public:
    explicit ElementLock(const UIElement& element);
    ~ElementLock();
    ElementLock(const ElementLock&) = delete;
    ElementLock& operator=(const ElementLock&) = delete;
    // Releases early (drawTree's empty clip, updateTree's early stop).
    void unlock();

private:
    std::recursive_mutex* mutex;
};

} // namespace VQ
