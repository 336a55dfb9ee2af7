#pragma once
// RenderTexture: a sprite whose picture is drawn at run time. Between begin() and end(),
// nodes visited with renderNode() (or visited by hand with the director's renderer) land in
// the texture, with the texture's bottom-left corner as their origin.

#include "render/Sprite.h"

namespace kite {

class RenderTexture : public Sprite {
public:
    // Size in points. A renderer that cannot make the texture gives an empty node and one
    // log line.
    static RenderTexture* create(float width, float height);
    bool initWithSize(float width, float height);

    // Starts drawing into the texture, keeping what it holds.
    void begin();
    // Starts drawing into the texture after clearing it to c.
    void beginWithClear(Color4 c);
    // Draws node and its children into the texture (between begin and end): the node's
    // position is relative to the texture's bottom-left corner.
    void renderNode(Node* node);
    void end();
    // Clears the texture to c (outside begin/end).
    void clear(Color4 c);

    // The sprite that shows the texture (this node).
    Sprite* getSprite() { return this; }
    bool isDrawing() const { return active_ != nullptr; }

protected:
    void start(bool clear, Color4 c);
    Renderer* active_ = nullptr;  // while between begin and end
};

}  // namespace kite
