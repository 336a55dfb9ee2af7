#pragma once
// Runs actions per target node. Targets are retained while they have actions.
// Changes during update (an action that stops others or removes its own target) are safe.

#include <cstddef>
#include <memory>

namespace kite {

class Action;
class Node;

class ActionManager {
public:
    ActionManager();
    ~ActionManager();

    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t numberOfRunningActionsInTarget(const Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    // Steps every running action; stepping one asks for a redraw.
    void update(float dt);
    // Whether the next update() will step an action (a target that is not paused has one).
    bool hasRunningActions() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kite
