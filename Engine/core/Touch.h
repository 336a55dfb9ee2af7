#pragma once
// A finger (or mouse) contact and the handlers that receive it.

#include <vector>

#include "base/Object.h"
#include "base/Types.h"

namespace kite {

class Touch : public Object {
public:
    int getId() const { return id_; }
    // Locations in design points (world space, origin bottom left).
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    Vec2 getDelta() const { return location_ - previous_; }

    void setTouchInfo(int id, Vec2 location) {
        if (!started_) { start_ = location; previous_ = location; started_ = true; }
        else previous_ = location_;
        id_ = id;
        location_ = location;
    }

private:
    int id_ = 0;
    Vec2 location_, previous_, start_;
    bool started_ = false;
};

// A handler that gets each touch one by one; claiming it in began (returning true) makes
// moved/ended/cancelled of that touch go to this handler only.
class TargetedTouchDelegate {
public:
    virtual ~TargetedTouchDelegate() = default;
    virtual bool touchBegan(Touch*) { return false; }
    virtual void touchMoved(Touch*) {}
    virtual void touchEnded(Touch*) {}
    virtual void touchCancelled(Touch*) {}
};

// A handler that sees every touch, after the targeted handlers, in sets.
class StandardTouchDelegate {
public:
    virtual ~StandardTouchDelegate() = default;
    virtual void touchesBegan(const std::vector<Touch*>&) {}
    virtual void touchesMoved(const std::vector<Touch*>&) {}
    virtual void touchesEnded(const std::vector<Touch*>&) {}
    virtual void touchesCancelled(const std::vector<Touch*>&) {}
};

}  // namespace kite
