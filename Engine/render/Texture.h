#pragma once
// A picture held by the renderer. Sizes: pixels, and points (pixels / content scale).

#include <string>

#include "base/Object.h"
#include "base/Types.h"

namespace kite {

class Texture : public Object {
public:
    // Decodes an image file (PNG, JPEG) into a texture. Logs one line naming the file and
    // returns nullptr when it is missing or unreadable. Autoreleased.
    static Texture* createFromFile(const std::string& fullPath);
    static Texture* createFromPixels(const unsigned char* rgba, int w, int h);  // autoreleased
    ~Texture() override;

    int getPixelsWide() const { return w_; }
    int getPixelsHigh() const { return h_; }
    // Size in design points at the director's content scale factor.
    Size getContentSize() const;
    Size getContentSizeInPixels() const { return Size(static_cast<float>(w_), static_cast<float>(h_)); }
    const std::string& getPath() const { return path_; }

    // Backend storage, managed by the renderer.
    void* backendHandle = nullptr;
    bool isRenderTarget = false;

protected:
    friend class TextureCache;
    int w_ = 0, h_ = 0;
    std::string path_;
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
};

}  // namespace kite
