#include "actions/ActionManager.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "actions/Action.h"
#include "base/Ptr.h"
#include "core/Redraw.h"
#include "scene/Node.h"

namespace kite {

namespace {
struct Slot {
    Ptr<Action> action;
    bool removed = false;
};

struct Entry {
    Ptr<Node> target;  // retained while it has actions
    std::vector<Slot> actions;
    bool paused = false;
    bool removed = false;  // left the manager; a running pass may still hold it
    bool locked = false;   // its actions are being stepped: only mark removals
};
}  // namespace

struct ActionManager::Impl {
    std::vector<std::shared_ptr<Entry>> order;  // targets in the order they got their first action
    std::unordered_map<const Node*, std::shared_ptr<Entry>> byTarget;
    // Reused every frame so a pass allocates nothing.
    std::vector<std::shared_ptr<Entry>> pass;
    std::vector<Ptr<Action>> trash;

    Entry* find(const Node* t) const {
        auto it = byTarget.find(t);
        return it == byTarget.end() ? nullptr : it->second.get();
    }
    // Takes the entry out of the containers. The caller lets the returned reference go
    // after it has finished touching the containers (the target may die then).
    std::shared_ptr<Entry> detach(const Node* t) {
        auto it = byTarget.find(t);
        if (it == byTarget.end()) return nullptr;
        std::shared_ptr<Entry> e = std::move(it->second);
        byTarget.erase(it);
        auto pos = std::find(order.begin(), order.end(), e);
        if (pos != order.end()) order.erase(pos);
        e->removed = true;
        return e;
    }
    void compact(Entry& e) {
        for (auto& s : e.actions)
            if (s.removed) trash.push_back(std::move(s.action));
        e.actions.erase(std::remove_if(e.actions.begin(), e.actions.end(), [](const Slot& s) { return s.removed; }),
                        e.actions.end());
    }
    void removeSlot(Entry& e, std::size_t i) {
        Slot& s = e.actions[i];
        if (s.removed) return;
        s.removed = true;
        Ptr<Action> a = s.action;
        a->stop();
    }
    // After a removal outside a pass: drop removed slots, and the entry when it is empty.
    void settle(Entry* e) {
        if (!e || e->locked) return;
        compact(*e);
        std::shared_ptr<Entry> gone;
        if (e->actions.empty() && !e->removed) gone = detach(e->target.get());
        // trash and gone are released here, after the containers are consistent.
        auto t = std::move(trash);
        trash.clear();
    }
};

ActionManager::ActionManager() : impl_(std::make_unique<Impl>()) {}

ActionManager::~ActionManager() { removeAllActions(); }

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Ptr<Action> keep(action);
    auto& slot = impl_->byTarget[target];
    if (!slot) {
        slot = std::make_shared<Entry>();
        slot->target = target;
        slot->paused = paused;
        impl_->order.push_back(slot);
    }
    Entry* e = slot.get();
    for (auto& s : e->actions)
        if (!s.removed && s.action.get() == action) return;  // already running
    e->actions.push_back(Slot{keep, false});
    action->startWithTarget(target);
}

void ActionManager::removeAllActions() {
    auto entries = impl_->order;
    for (auto& e : entries) removeAllActionsFromTarget(e->target.get());
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Entry* e = impl_->find(target);
    if (!e) return;
    std::shared_ptr<Entry> keep = impl_->byTarget[target];
    for (std::size_t i = 0; i < e->actions.size(); ++i) impl_->removeSlot(*e, i);
    std::shared_ptr<Entry> gone = impl_->detach(target);
    if (!e->locked) impl_->compact(*e);
    auto t = std::move(impl_->trash);
    impl_->trash.clear();
    // keep, gone and t go here: the target may be released last.
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Node* t = action->getOriginalTarget();
    Entry* e = t ? impl_->find(t) : nullptr;
    if (!e) {
        // Fall back to a search (an action whose target was never set).
        for (auto& cand : impl_->order)
            for (auto& s : cand->actions)
                if (!s.removed && s.action.get() == action) e = cand.get();
        if (!e) return;
    }
    std::shared_ptr<Entry> keep = impl_->byTarget[e->target.get()];
    for (std::size_t i = 0; i < e->actions.size(); ++i)
        if (!e->actions[i].removed && e->actions[i].action.get() == action) {
            impl_->removeSlot(*e, i);
            break;
        }
    impl_->settle(e);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Entry* e = impl_->find(target);
    if (!e) return;
    std::shared_ptr<Entry> keep = impl_->byTarget[target];
    for (std::size_t i = 0; i < e->actions.size(); ++i)
        if (!e->actions[i].removed && e->actions[i].action->getTag() == tag) {
            impl_->removeSlot(*e, i);
            break;
        }
    impl_->settle(e);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Entry* e = impl_->find(target);
    if (!e) return nullptr;
    for (auto& s : e->actions)
        if (!s.removed && s.action->getTag() == tag) return s.action.get();
    return nullptr;
}

std::size_t ActionManager::numberOfRunningActionsInTarget(const Node* target) const {
    Entry* e = impl_->find(target);
    if (!e) return 0;
    std::size_t n = 0;
    for (auto& s : e->actions)
        if (!s.removed) ++n;
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    if (Entry* e = impl_->find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Entry* e = impl_->find(target)) e->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    Entry* e = impl_->find(target);
    return e && e->paused;
}

bool ActionManager::hasRunningActions() const {
    for (const auto& e : impl_->order) {
        if (e->removed || e->paused) continue;
        for (const auto& s : e->actions)
            if (!s.removed) return true;
    }
    return false;
}

void ActionManager::update(float dt) {
    Impl& m = *impl_;
    // Targets that got their first action during this pass start at the next one.
    m.pass.assign(m.order.begin(), m.order.end());
    for (auto& ep : m.pass) {
        Entry& e = *ep;
        if (e.removed || e.paused) continue;
        e.locked = true;
        // Actions started during the pass (appended) wait for the next pass as well.
        std::size_t n = e.actions.size();
        for (std::size_t i = 0; i < n && i < e.actions.size() && !e.paused; ++i) {
            if (e.actions[i].removed) continue;
            Action* a = e.actions[i].action.get();  // the slot keeps it alive until compaction
            Redraw::request();
            a->step(dt);
            if (e.actions[i].removed) continue;  // stopped by its own step
            if (a->isDone()) {
                e.actions[i].removed = true;
                a->stop();
            }
        }
        e.locked = false;
        m.compact(e);
        if (e.actions.empty() && !e.removed) {
            std::shared_ptr<Entry> gone = m.detach(e.target.get());
            (void)gone;  // still held by the pass; released below
        }
    }
    // Releasing may destroy actions and targets, whose destructors may call back in.
    m.pass.clear();
    m.trash.clear();
}

}  // namespace kite
