/*
 * Tracks fingers by id and hands each batch of touches to the registered handlers. The entry
 * points turn ids into Touch objects; dispatch offers them to targeted handlers in order and
 * passes what was not swallowed to the standard ones. A targeted handler that accepts a touch in
 * Began gets it in its claimed list, which decides who receives the later phases. While
 * dispatching is non-zero, add and remove queue their changes in pending, to be applied when the
 * outermost pass ends.
 */
#include "core/TouchDispatcher.h"

#include <algorithm>
#include <map>

namespace kite {

namespace {
enum class Phase { Began, Moved, Ended, Cancelled };

// One registration. Exactly one of targeted and standard is set, and insert picks the list by it.
// The owner reference lasts as long as a list, a pass copy or a queued op holds this Handler.
struct Handler {
    const void* key = nullptr;  // the delegate pointer as registered
    TargetedTouchDelegate* targeted = nullptr;
    StandardTouchDelegate* standard = nullptr;
    Ptr<Object> owner;
    int priority = 0;
    bool swallows = false;
    std::uint64_t order = 0;  // registration counter: higher is newer
    bool removed = false;
    // Raw pointers, used only for identity. An entry has to go before its Touch is freed, or a new
    // Touch at the same address would look claimed.
    std::vector<Touch*> claimed;

    bool hasClaimed(Touch* t) const { return std::find(claimed.begin(), claimed.end(), t) != claimed.end(); }
    void unclaim(Touch* t) {
        auto it = std::find(claimed.begin(), claimed.end(), t);
        if (it != claimed.end()) claimed.erase(it);
    }
};

// Lower priority first; at equal priority the newest registration first.
bool before(const std::shared_ptr<Handler>& a, const std::shared_ptr<Handler>& b) {
    // Priorities 0, 0, -1 registered in that order sort as third, second, first.
    return a->priority != b->priority ? a->priority < b->priority : a->order > b->order;
}

// A change asked for during a pass. Ops are replayed in request order, so a remove followed by an
// add of one key leaves it registered.
struct PendingOp {
    bool add = false;
    std::shared_ptr<Handler> handler;  // add
    const void* key = nullptr;         // remove
};
}  // namespace

struct TouchDispatcher::Impl {
    std::vector<std::shared_ptr<Handler>> targeted, standard;
    std::map<int, Ptr<Touch>> touches;  // fingers down, by id
    std::uint64_t nextOrder = 1;
    int dispatching = 0;
    std::vector<PendingOp> pending;
    bool resortPending = false;

    void insert(std::shared_ptr<Handler> h) {
        auto& v = h->targeted ? targeted : standard;
        // A fresh handler has the highest order, so upper_bound puts it ahead of those with its
        // own priority.
        auto pos = std::upper_bound(v.begin(), v.end(), h, before);
        v.insert(pos, std::move(h));
    }
    void erase(const void* key) {
        for (auto* v : {&targeted, &standard})
            v->erase(std::remove_if(v->begin(), v->end(), [key](const std::shared_ptr<Handler>& h) { return h->key == key; }),
                     v->end());
    }
    // Sets the flag at once while the list entry stays: passes run on copies of the lists and
    // learn of a removal only through the shared Handler.
    void markRemoved(const void* key) {
        for (auto* v : {&targeted, &standard})
            for (auto& h : *v)
                if (h->key == key) h->removed = true;
    }
    void add(std::shared_ptr<Handler> h) {
        if (dispatching) {
            pending.push_back(PendingOp{true, std::move(h), nullptr});
            return;
        }
        erase(h->key);
        insert(std::move(h));
    }
    void remove(const void* key) {
        markRemoved(key);
        if (dispatching) {
            pending.push_back(PendingOp{false, nullptr, key});
            return;
        }
        erase(key);
    }
    void applyPending() {
        // Owners released here may run destructors that register or remove handlers.
        auto ops = std::move(pending);
        pending.clear();
        for (auto& op : ops) {
            if (op.add) {
                erase(op.handler->key);
                insert(op.handler);
            } else {
                erase(op.key);
            }
        }
        if (resortPending) {
            resortPending = false;
            std::stable_sort(targeted.begin(), targeted.end(), before);
            std::stable_sort(standard.begin(), standard.end(), before);
        }
    }

    void dispatch(Phase phase, const std::vector<Touch*>& set) {
        ++dispatching;
        std::vector<Touch*> unswallowed = set;
        auto targetedPass = targeted;
        for (Touch* touch : set) {
            for (auto& h : targetedPass) {
                if (h->removed) continue;
                bool claimed = false;
                if (phase == Phase::Began) {
                    claimed = h->targeted->touchBegan(touch);
                    // touchBegan may have unregistered the handler. Its claim is then not
                    // recorded, yet a swallowing handler still consumes the touch below.
                    if (claimed && !h->removed) h->claimed.push_back(touch);
                } else if (h->hasClaimed(touch)) {
                    claimed = true;
                    if (phase == Phase::Moved) {
                        h->targeted->touchMoved(touch);
                    } else {
                        h->unclaim(touch);
                        if (phase == Phase::Ended)
                            h->targeted->touchEnded(touch);
                        else
                            h->targeted->touchCancelled(touch);
                    }
                }
                // With touches A and B and a swallowing handler that claims A, later handlers and
                // the standard ones see only B. Without swallows, several handlers can claim the
                // same touch.
                if (claimed && h->swallows) {
                    unswallowed.erase(std::remove(unswallowed.begin(), unswallowed.end(), touch), unswallowed.end());
                    break;
                }
            }
        }
        if (!unswallowed.empty()) {
            auto standardPass = standard;
            for (auto& h : standardPass) {
                if (h->removed) continue;
                switch (phase) {
                    case Phase::Began: h->standard->touchesBegan(unswallowed); break;
                    case Phase::Moved: h->standard->touchesMoved(unswallowed); break;
                    case Phase::Ended: h->standard->touchesEnded(unswallowed); break;
                    case Phase::Cancelled: h->standard->touchesCancelled(unswallowed); break;
                }
            }
        }
        if (--dispatching == 0) applyPending();
    }

    void finish(bool enabled, Phase phase, const std::vector<std::pair<int, Vec2>>& list) {
        // Holds a reference to each touch after it leaves the map, so the raw pointers in set stay
        // valid through the callbacks.
        std::vector<Ptr<Touch>> keep;
        std::vector<Touch*> set;
        for (auto& [id, loc] : list) {
            auto it = touches.find(id);
            if (it == touches.end()) continue;
            it->second->setTouchInfo(id, loc);
            keep.push_back(it->second);
            set.push_back(it->second.get());
            touches.erase(it);
        }
        if (!set.empty()) {
            if (enabled)
                dispatch(phase, set);
            else
                cancelClaims(set);
        }
        for (Touch* t : set) forgetTouch(t);
    }

    // A touch claimed before dispatch was turned off (a transition began meanwhile) ends as
    // cancelled for its claimers, so their tracking state resets without activating anything.
    void cancelClaims(const std::vector<Touch*>& set) {
        // Counted as a pass too, since touchCancelled may register or remove handlers. Standard
        // handlers are not told, as they never hold claims.
        ++dispatching;
        auto targetedPass = targeted;
        for (Touch* touch : set)
            for (auto& h : targetedPass)
                if (!h->removed && h->hasClaimed(touch)) {
                    h->unclaim(touch);
                    h->targeted->touchCancelled(touch);
                }
        if (--dispatching == 0) applyPending();
    }

    void forgetTouch(Touch* t) {
        for (auto* v : {&targeted, &standard})
            for (auto& h : *v) h->unclaim(t);
    }
};

TouchDispatcher::TouchDispatcher() : impl_(std::make_unique<Impl>()) {}

// Runs while impl_ still exists, so an owner's destructor can call remove on this dispatcher.
TouchDispatcher::~TouchDispatcher() { removeAll(); }

// The key is the address of the delegate base. With multiple inheritance the object's own address
// can differ, so remove, isRegistered and setPriority need the delegate pointer itself.
void TouchDispatcher::addTargeted(TargetedTouchDelegate* d, Object* owner, int priority, bool swallows) {
    if (!d) return;
    auto h = std::make_shared<Handler>();
    h->key = d;
    h->targeted = d;
    h->owner = owner;
    h->priority = priority;
    h->swallows = swallows;
    h->order = impl_->nextOrder++;
    impl_->add(std::move(h));
}

void TouchDispatcher::addStandard(StandardTouchDelegate* d, Object* owner, int priority) {
    if (!d) return;
    auto h = std::make_shared<Handler>();
    h->key = d;
    h->standard = d;
    h->owner = owner;
    h->priority = priority;
    h->order = impl_->nextOrder++;
    impl_->add(std::move(h));
}

void TouchDispatcher::remove(const void* delegate) {
    if (delegate) impl_->remove(delegate);
}

// Moves the lists into locals first, so owners' destructors that call back find empty lists. The
// removed flags stop a pass in progress from calling these handlers.
void TouchDispatcher::removeAll() {
    auto targeted = std::move(impl_->targeted);
    auto standard = std::move(impl_->standard);
    impl_->targeted.clear();
    impl_->standard.clear();
    for (auto* v : {&targeted, &standard})
        for (auto& h : *v) h->removed = true;
    impl_->pending.clear();
    impl_->touches.clear();
    // The owners are released as the locals go.
}

bool TouchDispatcher::isRegistered(const void* delegate) const {
    bool registered = false;
    for (auto* v : {&impl_->targeted, &impl_->standard})
        for (auto& h : *v)
            if (h->key == delegate && !h->removed) registered = true;
    // Queued ops override the lists, the last one winning: a handler removed and added again
    // within a pass counts as registered.
    for (auto& op : impl_->pending) {
        if (op.add && op.handler->key == delegate) registered = true;
        if (!op.add && op.key == delegate) registered = false;
    }
    return registered;
}

void TouchDispatcher::setPriority(const void* delegate, int priority) {
    bool changed = false;
    for (auto* v : {&impl_->targeted, &impl_->standard})
        for (auto& h : *v)
            if (h->key == delegate && h->priority != priority) {
                h->priority = priority;
                changed = true;
            }
    for (auto& op : impl_->pending)
        if (op.add && op.handler->key == delegate) op.handler->priority = priority;
    if (!changed) return;
    if (impl_->dispatching) {
        // Only the numbers change for now; the pass in progress keeps the order it copied, and
        // applyPending sorts later.
        impl_->resortPending = true;
    } else {
        std::stable_sort(impl_->targeted.begin(), impl_->targeted.end(), before);
        std::stable_sort(impl_->standard.begin(), impl_->standard.end(), before);
    }
}

void TouchDispatcher::touchesBegan(const std::vector<std::pair<int, Vec2>>& touches) {
    std::vector<Touch*> set;
    for (auto& [id, loc] : touches) {
        auto& slot = impl_->touches[id];
        if (slot) impl_->forgetTouch(slot.get());  // a finger that never ended: start afresh
        slot = Ptr<Touch>::adopt(new Touch());
        slot->setTouchInfo(id, loc);
        set.push_back(slot.get());
    }
    // Touches are tracked even while disabled, so moves after re-enabling still find their id.
    // Targeted handlers get none of those, having claimed nothing.
    if (enabled_ && !set.empty()) impl_->dispatch(Phase::Began, set);
}

void TouchDispatcher::touchesMoved(const std::vector<std::pair<int, Vec2>>& touches) {
    std::vector<Touch*> set;
    for (auto& [id, loc] : touches) {
        auto it = impl_->touches.find(id);
        if (it == impl_->touches.end()) continue;
        // Updated before the enabled_ check, so getDelta after re-enabling spans one move rather
        // than the whole disabled time.
        it->second->setTouchInfo(id, loc);
        set.push_back(it->second.get());
    }
    if (enabled_ && !set.empty()) impl_->dispatch(Phase::Moved, set);
}


// While disabled, the phase goes unused: claimers get touchCancelled even for a finger that lifted
// normally.
void TouchDispatcher::touchesEnded(const std::vector<std::pair<int, Vec2>>& touches) {
    impl_->finish(enabled_, Phase::Ended, touches);
}

void TouchDispatcher::touchesCancelled(const std::vector<std::pair<int, Vec2>>& touches) {
    impl_->finish(enabled_, Phase::Cancelled, touches);
}

}  // namespace kite
