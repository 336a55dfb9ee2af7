#pragma once
// A picture held by the renderer. Sizes: pixels, and points (pixels / content scale).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/Object.h"
#include "base/Ptr.h"
#include "base/Types.h"

namespace kite {

class Renderer;

class Texture : public Object {
public:
    // Decodes an image file (PNG, JPEG) into a texture. Logs one line naming the file and
    // returns nullptr when it is missing or unreadable. Autoreleased.
    static Texture* createFromFile(const std::string& fullPath);
    static Texture* createFromPixels(const unsigned char* rgba, int w, int h);  // autoreleased
    // A texture the renderer draws into, sized in points (pixels follow the content scale).
    // nullptr when there is no renderer or it cannot make one. Autoreleased.
    static Texture* createRenderTarget(Size points);
    ~Texture() override;

    int getPixelsWide() const { return w_; }
    int getPixelsHigh() const { return h_; }
    // Size in design points at the director's content scale factor.
    Size getContentSize() const;
    Size getContentSizeInPixels() const { return Size(static_cast<float>(w_), static_cast<float>(h_)); }
    const std::string& getPath() const { return path_; }

    // Makes sure r holds this texture's pixels (uploading kept pixels, or decoding the file
    // again after a renderer change). false when r cannot draw it.
    bool prepareFor(Renderer& r);
    bool isHeldBy(const Renderer* r) const { return owner_ != nullptr && owner_ == r; }
    Renderer* getOwner() const { return owner_; }

    // Backend storage, managed by the renderer.
    void* backendHandle = nullptr;
    bool isRenderTarget = false;

protected:
    friend class TextureCache;
    friend class Renderer;
    bool upload(Renderer& r);
    int w_ = 0, h_ = 0;
    Size points_;  // set for render targets, whose size in points is exact
    std::string path_;
    std::vector<std::uint8_t> pixels_;  // kept only until a renderer holds them
    Renderer* owner_ = nullptr;
};

// Textures by full path. Owned by the director; purged on memory pressure.
class TextureCache {
public:
    static TextureCache* get();
    // Resolves path through the resource search paths; nullptr (and one log line) if missing.
    Texture* addImage(const std::string& path);
    Texture* textureForKey(const std::string& fullPath) const;
    void removeTexture(Texture* t);
    void removeAllTextures();
    // Drops textures nobody else holds.
    void removeUnusedTextures();
    std::size_t count() const;

private:
    std::map<std::string, Ptr<Texture>> textures_;
};

}  // namespace kite
