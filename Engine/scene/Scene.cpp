/*
 * Builds a window-sized node positioned by its bottom-left corner, while scale and rotation still
 * pivot on its centre.
 */
#include "scene/Scene.h"

#include "core/Director.h"

namespace kite {

Scene* Scene::create() {
    auto* s = new Scene();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

bool Scene::init() {
    if (!Node::init()) return false;
    ignoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::get()->getWinSize());
    return true;
}

}  // namespace kite
