#include "base/Log.h"
#include "render/Texture.h"
#include "services/FileUtils.h"

namespace kite {

TextureCache* TextureCache::get() {
    static TextureCache cache;
    return &cache;
}

Texture* TextureCache::addImage(const std::string& path) {
    if (path.empty()) {
        log("kite: picture with an empty name requested");
        return nullptr;
    }
    std::string full = FileUtils::get()->fullPathForFilename(path);
    if (full.empty()) {
        log("kite: picture not found: %s", path.c_str());
        return nullptr;
    }
    if (Texture* t = textureForKey(full)) return t;
    Texture* t = Texture::createFromFile(full);
    if (!t) return nullptr;
    textures_[full] = t;
    return t;
}

Texture* TextureCache::textureForKey(const std::string& fullPath) const {
    auto it = textures_.find(fullPath);
    return it == textures_.end() ? nullptr : it->second.get();
}

void TextureCache::removeTexture(Texture* t) {
    for (auto it = textures_.begin(); it != textures_.end(); ++it)
        if (it->second.get() == t) {
            textures_.erase(it);
            return;
        }
}

void TextureCache::removeAllTextures() { textures_.clear(); }

void TextureCache::removeUnusedTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second->refCount() == 1) it = textures_.erase(it);
        else ++it;
    }
}

std::size_t TextureCache::count() const { return textures_.size(); }

}  // namespace kite
