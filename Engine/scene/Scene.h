#pragma once
// Scene: the root of what the director runs. Full-window, anchor (0.5, 0.5) ignored.

#include "scene/Node.h"

namespace kite {

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
    // True for transition scenes (the director and game lookups test it).
    virtual bool isTransition() const { return false; }
};

}  // namespace kite
