#pragma once
// A picture held by the renderer. Sizes: pixels, and points (pixels / content scale).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Object.h"
#include "base/Ptr.h"
#include "base/Types.h"

namespace kite {

class DecodeQueue;
class DecodedImage;
class Renderer;

class Texture : public Object {
public:
    // Decodes an image file (PNG, JPEG) into a texture. Logs one line naming the file and
    // returns nullptr when it is missing or unreadable. Autoreleased.
    static Texture* createFromFile(const std::string& fullPath);
    static Texture* createFromPixels(const unsigned char* rgba, int w, int h);  // autoreleased
    // A texture of a picture already decoded (image is consumed). Autoreleased.
    static Texture* createFromDecoded(const std::string& fullPath, DecodedImage&& image);
    // A picture being decoded elsewhere, w x h pixels as its file says: usable at once (its
    // size is known); its pixels are in place before it is first drawn, waited for if they
    // have not arrived by then. Autoreleased.
    static Texture* createPending(const std::string& fullPath, int w, int h);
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
    // Every pixel fully opaque (known when decoded): drawn over, it hides what is behind it
    // completely, so it is drawn without blending.
    bool isOpaque() const { return opaque_; }
    // Its pixels are still being decoded (createPending).
    bool isPending() const { return pending_; }
    // The decode of a pending texture: its pixels go to the director's renderer (or are
    // kept until one takes them). A failed decode leaves a texture that draws nothing.
    void resolve(DecodedImage&& image);
    // Memory of its pixels (4 bytes each).
    std::size_t byteSize() const { return static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_) * 4; }
    // Memory it takes where it is stored (the renderer's copies of it included), what the
    // cache's budget counts.
    std::size_t storedBytes() const;
    // When it was last drawn or asked for, on a clock that only moves forward.
    std::uint64_t lastUse() const { return lastUse_; }
    void markUsed() { lastUse_ = ++useClock_; }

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
    // The renderer may keep the decoded pixels themselves (image is then left empty).
    bool uploadDecoded(Renderer& r, DecodedImage& image);
    bool acceptDecode(const DecodedImage& image);
    int w_ = 0, h_ = 0;
    bool opaque_ = false;
    bool pending_ = false;
    bool broken_ = false;  // its decode failed: nothing to draw, nothing to retry
    std::uint64_t lastUse_ = 0;
    static std::uint64_t useClock_;
    Size points_;  // set for render targets, whose size in points is exact
    std::string path_;
    std::vector<std::uint8_t> pixels_;  // kept only until a renderer holds them
    Renderer* owner_ = nullptr;
};

// The one log line for a picture that could not be read or decoded.
void logDecodeFailure(const std::string& fullPath, const DecodedImage& image);

// Textures by full path. Owned by the director.
//
// Pictures can be loaded ahead of need: addImageAsync decodes on worker threads and the
// texture enters the cache on the main thread, a few per frame within a time slice, at the
// start of a frame. A picture wanted at once (addImage) is decoded at once, or its
// decode in flight is waited for.
//
// Textures only the cache holds ("unused") are kept within a budget of pixel bytes; over
// it the least recently used go first. The budget is applied whenever a texture enters
// the cache, so memory is given back when more is asked for, not when a screen changes.
class TextureCache {
public:
    static TextureCache* get();
    ~TextureCache();
    // Resolves path through the resource search paths; nullptr (and one log line) if missing.
    Texture* addImage(const std::string& path);
    // Loads path in the background; `done` (if any) is called once, on the main thread at
    // the start of a frame, with the texture (nullptr when missing or undecodable; one log
    // line). Several requests of one picture share one decode. A picture already cached
    // is handed over at the next frame start too, never inside this call.
    // halvedLevels: the halved copies to make with the decode when there is no renderer yet
    // to ask (a host decoding its first screen's pictures while its window opens); -1: as
    // the renderer wants.
    void addImageAsync(const std::string& path, std::function<void(Texture*)> done = nullptr, int halvedLevels = -1);
    // Loads and pictures waiting to be handed over.
    bool hasPendingLoads() const;
    // Completes every load now, as update() would over the next frames: decodes running
    // are waited for, queued ones are done here, and every call-back is called. For tests
    // and tools that want the cache settled at a given moment.
    void finishLoads();
    // On: every frame start completes the loads asked for before it (as finishLoads), so
    // a host stepping the game on a fixed clock (tests, recordings) sees frames that depend
    // on the frames before them only, not on how fast the workers ran.
    void setLoadsFollowFrames(bool on) { loadsFollowFrames_ = on; }
    // A pending texture's decode, taken from the workers (waited for while one runs). false
    // when they do not have it (the caller decodes it itself).
    bool takeDecode(const std::string& fullPath, DecodedImage& out);
    // The frame-start step (registered with the director while loads are pending): hands
    // over what is ready and uploads finished decodes until sliceMs have passed (at least
    // one per call).
    void update(double sliceMs = kUploadSliceMs);

    Texture* textureForKey(const std::string& fullPath) const;
    void removeTexture(Texture* t);
    // Every texture, and every pending load (its `done` is never called).
    void removeAllTextures();
    // Drops every texture nobody else holds (memory pressure, the background).
    void removeUnusedTextures();
    std::size_t count() const;

    // Bytes kept in textures only the cache holds, as stored (Texture::storedBytes); 0
    // keeps none. Until set, the budget is kDefaultBudgetFrames frames of the director's
    // frame size (4 bytes a pixel).
    void setUnusedBudget(std::size_t bytes);
    void useDefaultUnusedBudget() { budgetSet_ = false; }
    std::size_t getUnusedBudget() const;
    std::size_t unusedBytes() const;
    std::size_t totalBytes() const;
    // Applies the budget now (it is applied whenever a texture enters).
    void trimToBudget();

    static constexpr double kUploadSliceMs = 4;
    static constexpr int kDefaultBudgetFrames = 8;

private:
    TextureCache();
    void insert(const std::string& fullPath, Texture* t);
    void ensureFrameTask();
    void deliver(const std::string& fullPath, Texture* t);
    void completeNow();
    DecodeQueue& queue();

    std::map<std::string, Ptr<Texture>> textures_;
    std::unique_ptr<DecodeQueue> queue_;
    // Callers of addImageAsync per full path, until their picture is handed over.
    std::map<std::string, std::vector<std::function<void(Texture*)>>> waiters_;
    // Pictures whose texture (nullptr: failure) is known; their waiters are called at the
    // next frame start.
    std::vector<std::pair<std::string, Ptr<Texture>>> ready_;
    bool frameTask_ = false;
    bool loadsFollowFrames_ = false;
    bool budgetSet_ = false;
    std::size_t budget_ = 0;
};

}  // namespace kite
