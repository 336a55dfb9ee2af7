#pragma once
// Sprite: a textured rectangle. Its content size is the picture's points (pixels divided by
// the content scale factor). A sprite whose picture is missing is empty but valid.

#include <string>

#include "base/Ptr.h"
#include "render/Texture.h"
#include "scene/Node.h"

namespace kite {

class Sprite : public Node {
public:
    // Looked up through the resource search paths. A missing file gives an empty sprite
    // (size 0) and one log line; create() still succeeds so layouts never crash.
    static Sprite* create(const std::string& path);
    static Sprite* createWithTexture(Texture* t);
    static Sprite* createWithTexture(Texture* t, const Rect& rectInPoints);
    static Sprite* create();
    bool init() override;
    virtual bool initWithFile(const std::string& path);
    virtual bool initWithTexture(Texture* t);
    virtual bool initWithTexture(Texture* t, const Rect& rectInPoints);

    void setTexture(Texture* t);
    // Sets a new picture by path (same lookup as create); keeps position and anchor.
    bool setTextureWithFile(const std::string& path);
    Texture* getTexture() const { return texture_.get(); }
    void setTextureRect(const Rect& rectInPoints);
    Rect getTextureRect() const { return rect_; }

    void setFlipX(bool f) { flipX_ = f; }
    void setFlipY(bool f) { flipY_ = f; }
    bool isFlipX() const { return flipX_; }
    bool isFlipY() const { return flipY_; }
    void setBlendFunc(BlendFunc b) { blend_ = b; }
    BlendFunc getBlendFunc() const { return blend_; }

    void draw(Renderer& r, const Affine& world) override;

protected:
    Ptr<Texture> texture_;
    Rect rect_;
    bool flipX_ = false, flipY_ = false;
    BlendFunc blend_ = kBlendPremultiplied;
};

}  // namespace kite
