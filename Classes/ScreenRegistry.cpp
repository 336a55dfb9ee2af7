#include "Classes/ScreenRegistry.h"

#include <chrono>

#include "core/Director.h"

using namespace kite;

ScreenRegistry& ScreenRegistry::shared() {
    static ScreenRegistry registry;
    return registry;
}

ScreenRegistry::Handle ScreenRegistry::registerScreen(Object* screen) {
    if (!screen) return kNoHandle;
    if (next_ == 0) {
        // Handles start at a value of no obvious meaning, so one from an earlier run (or a
        // pointer) is unlikely to match; afterwards they only grow.
        auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        next_ = ((static_cast<Handle>(now) & 0xffffff) << 20) + 1;
    }
    if (!shutdownHooked_) {
        // When the director goes, the screens held for the host go with it.
        shutdownHooked_ = true;
        Director::get()->addShutdownTask("screen-registry", [] {
            ScreenRegistry& registry = ScreenRegistry::shared();
            registry.shutdownHooked_ = false;
            registry.clear();
        });
    }
    Handle h = next_++;
    screens_.emplace(h, Ptr<Object>(screen));
    return h;
}

Ptr<Object> ScreenRegistry::find(Handle handle) const {
    auto it = screens_.find(handle);
    return it == screens_.end() ? Ptr<Object>() : it->second;
}

Ptr<Object> ScreenRegistry::finish(Handle handle) {
    auto it = screens_.find(handle);
    if (it == screens_.end()) return {};
    Ptr<Object> screen = std::move(it->second);
    screens_.erase(it);
    return screen;
}

void ScreenRegistry::clear() {
    // Released outside the map, so a destructor that registers again finds a clean map.
    std::map<Handle, Ptr<Object>> old;
    old.swap(screens_);
    old.clear();
}
