/*
 * Wraps the base visit in one scissor push and pop, so a hidden node must return before the push
 * to keep the two balanced.
 */
#include "render/ClippingNode.h"

#include "render/Renderer.h"

namespace kite {

ClippingNode* ClippingNode::create(Size size) {
    auto* n = new ClippingNode();
    n->init();
    n->setContentSize(size);
    n->autorelease();
    return n;
}

void ClippingNode::visit(Renderer& r, const Affine& parentTransform, std::uint8_t parentOpacity) {
    if (!visible_) return;
    Affine world = parentTransform * nodeToParentTransform();
    r.pushScissor(world.applyRect(Rect(Vec2(), size_)));
    // Takes the parent's transform, not world, which serves the clip alone.
    Node::visit(r, parentTransform, parentOpacity);
    r.popScissor();
}

}  // namespace kite
