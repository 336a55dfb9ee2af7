/*
 * Delivers named events to registered member-function handlers, within the posting call itself.
 * Registrations sit in one vector of shared records; post copies the matching ones and walks the
 * copy, so a handler may add or remove observers without disturbing the loop. Removal both erases
 * a record and flags it, and that flag tells a running post to skip it.
 */
#include "services/NotificationCenter.h"

#include <functional>
#include <vector>

namespace kite {

namespace {

struct Observer {
    Object* target;
    NotificationCenter::Handler handler;
    std::string name;
    Object* sender;
    bool removed = false;
};

}  // namespace

struct NotificationCenter::Impl {
    // Shared with running posts: a post walks the observers that existed when it began, and
    // skips any of them removed meanwhile.
    std::vector<std::shared_ptr<Observer>> observers;

    // Sets the flag before erasing because a running post may still hold the same record through
    // its own shared_ptr.
    void removeIf(const std::function<bool(const Observer&)>& match) {
        for (auto it = observers.begin(); it != observers.end();) {
            if (match(**it)) {
                (*it)->removed = true;
                it = observers.erase(it);
            } else {
                ++it;
            }
        }
    }
};

NotificationCenter::NotificationCenter() : impl_(std::make_unique<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter* NotificationCenter::get() {
    static NotificationCenter instance;
    return &instance;
}

void NotificationCenter::addObserver(Object* target, Handler h, const std::string& name, Object* sender) {
    if (!target || !h) return;
    // A repeat call keeps the first handler and sender, even when the new ones differ.
    for (const auto& o : impl_->observers)
        if (o->target == target && o->name == name) return;  // one registration per target and name
    impl_->observers.push_back(std::make_shared<Observer>(Observer{target, h, name, sender}));
}

void NotificationCenter::removeObserver(Object* target, const std::string& name) {
    impl_->removeIf([&](const Observer& o) { return o.target == target && o.name == name; });
}

void NotificationCenter::removeAllObservers(Object* target) {
    impl_->removeIf([&](const Observer& o) { return o.target == target; });
}

void NotificationCenter::post(const std::string& name, Object* obj) {
    std::vector<std::shared_ptr<Observer>> pass;
    // An observer without a sender hears every post of its name; one with a sender needs the same
    // obj pointer.
    for (const auto& o : impl_->observers)
        if (o->name == name && (!o->sender || o->sender == obj)) pass.push_back(o);
    for (const auto& o : pass)
        if (!o->removed) (o->target->*(o->handler))(obj);
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    std::size_t n = 0;
    for (const auto& o : impl_->observers)
        if (o->name == name) ++n;
    return n;
}

}  // namespace kite
