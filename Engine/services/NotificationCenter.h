#pragma once
// Observers by name. post() calls them synchronously in registration order; an observer
// removed while a post is running is not called afterwards, and one added while a post is
// running first hears the next post. A target registers once per name.

#include <memory>
#include <string>

#include "base/Object.h"

namespace kite {

class NotificationCenter {
public:
    using Handler = void (Object::*)(Object* obj);
    static NotificationCenter* get();
    // target is not retained: observers remove themselves before they die.
    void addObserver(Object* target, Handler h, const std::string& name, Object* sender = nullptr);
    void removeObserver(Object* target, const std::string& name);
    void removeAllObservers(Object* target);
    // sender filter: observers registered with a sender only receive its posts.
    void post(const std::string& name, Object* obj = nullptr);
    std::size_t observerCount(const std::string& name) const;
    NotificationCenter();
    ~NotificationCenter();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

template <class T>
NotificationCenter::Handler notifyHandler(void (T::*f)(Object*)) {
    return static_cast<NotificationCenter::Handler>(f);
}

}  // namespace kite
