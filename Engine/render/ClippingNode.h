#pragma once
// ClippingNode: shows its children only inside its own rectangle (0, 0, content size),
// clipped on screen by a scissor. Under rotation the clip is the rectangle's bounding box.

#include "scene/Node.h"

namespace kite {

class ClippingNode : public Node {
public:
    static ClippingNode* create(Size size);
    void visit(Renderer& r, const Affine& parentTransform, std::uint8_t parentOpacity) override;
};

}  // namespace kite
