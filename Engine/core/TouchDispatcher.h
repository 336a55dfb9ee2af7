#pragma once
// Routes touches to handlers: targeted handlers by priority (lower first; at equal priority
// the newest registration first), then standard handlers.
//
// Registration changes made by a handler during dispatch take effect after the current
// pass; a handler removed during the pass is not called again in it.

#include <memory>
#include <vector>

#include "base/Object.h"
#include "base/Ptr.h"
#include "core/Touch.h"

namespace kite {

class TouchDispatcher {
public:
    TouchDispatcher();
    ~TouchDispatcher();

    // owner is retained while registered (the object that implements the delegate).
    void addTargeted(TargetedTouchDelegate* d, Object* owner, int priority, bool swallows);
    void addStandard(StandardTouchDelegate* d, Object* owner, int priority);
    void remove(const void* delegate);
    void removeAll();
    bool isRegistered(const void* delegate) const;
    void setPriority(const void* delegate, int priority);

    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }

    // Backend entry points. ids identify fingers; locations in design points.
    void touchesBegan(const std::vector<std::pair<int, Vec2>>& touches);
    void touchesMoved(const std::vector<std::pair<int, Vec2>>& touches);
    void touchesEnded(const std::vector<std::pair<int, Vec2>>& touches);
    void touchesCancelled(const std::vector<std::pair<int, Vec2>>& touches);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool enabled_ = true;
};

}  // namespace kite
