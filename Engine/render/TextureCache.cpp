#include <algorithm>
#include <chrono>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "base/Log.h"
#include "core/Director.h"
#include "core/Redraw.h"
#include "render/DecodeQueue.h"
#include "render/Renderer.h"
#include "render/Texture.h"
#include "services/FileUtils.h"

namespace kite {

namespace {

constexpr const char* kFrameTaskKey = "kite-texture-cache";
// Decoded pictures that may wait for their upload before the workers pause: a few large
// ones, so that a slow main thread does not let decodes pile up in memory.
constexpr std::size_t kMaxWaitingBytes = 48u << 20;

int workerCount() {
    // Half the cores, up to four: the pictures a new screen asks for at once decode side by
    // side, and the rest is left to the game and the host.
    unsigned n = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(n / 2, 1u, 4u));
}

std::string resolve(const std::string& path) {
    if (path.empty()) {
        log("kite: picture with an empty name requested");
        return {};
    }
    std::string full = FileUtils::get()->fullPathForFilename(path);
    if (full.empty()) log("kite: picture not found: %s", path.c_str());
    return full;
}

// Pictures come and go in large buffers, decoded on several threads. With glibc's
// default, the threshold above which a buffer is mapped on its own grows with the buffers
// freed, so later pictures land in the heaps, whose freed middle is not given back to the
// system: the resident size stays at its highest. A fixed threshold maps every picture on
// its own, so freeing it returns it; what the smaller buffers leave free in the heaps is
// handed back after loads and purges.
void tuneAllocatorForPictures() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

void giveBackFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace

TextureCache* TextureCache::get() {
    static TextureCache cache;
    return &cache;
}

TextureCache::TextureCache() { tuneAllocatorForPictures(); }

TextureCache::~TextureCache() = default;

DecodeQueue& TextureCache::queue() {
    if (!queue_) queue_ = std::make_unique<DecodeQueue>(workerCount(), kMaxWaitingBytes);
    return *queue_;
}

Texture* TextureCache::addImage(const std::string& path) {
    std::string full = resolve(path);
    if (full.empty()) return nullptr;
    if (Texture* t = textureForKey(full)) {
        t->markUsed();
        return t;
    }
    Renderer* r = Director::get()->getRenderer();
    const int levels = r ? r->halvedLevelsWanted() : 0;
    // Wanted now, but drawn only at the end of the frame: a PNG's size is in its header, so
    // the texture is handed out at once and its pixels decoded on the workers meanwhile,
    // side by side with the other pictures the new screen asks for.
    int w = 0, h = 0;
    if (readPngSize(full, w, h)) {
        Texture* t = Texture::createPending(full, w, h);
        queue().submit(full, levels, /*urgent*/ true);
        insert(full, t);
        if (waiters_.count(full)) ready_.emplace_back(full, t);
        ensureFrameTask();
        return t;
    }
    // Other pictures are decoded now; one the workers have is waited for.
    DecodedImage image;
    Texture* t = nullptr;
    if (takeDecode(full, image)) {
        if (image.ok()) t = Texture::createFromDecoded(full, std::move(image));
        else logDecodeFailure(full, image);
    } else {
        t = Texture::createFromFile(full);
    }
    if (waiters_.count(full)) {
        ready_.emplace_back(full, t);
        ensureFrameTask();
    }
    if (!t) return nullptr;
    insert(full, t);
    return t;
}

bool TextureCache::takeDecode(const std::string& fullPath, DecodedImage& out) {
    return queue_ && queue_->claim(fullPath, out) == DecodeQueue::Claim::Decoded;
}

void TextureCache::addImageAsync(const std::string& path, std::function<void(Texture*)> done, int halvedLevels) {
    std::string full = resolve(path);
    if (full.empty()) {
        if (done) {
            waiters_[path].push_back(std::move(done));
            ready_.emplace_back(path, nullptr);
            ensureFrameTask();
        }
        return;
    }
    if (Texture* cached = textureForKey(full)) {
        cached->markUsed();
        if (done) {
            waiters_[full].push_back(std::move(done));
            ready_.emplace_back(full, cached);
            ensureFrameTask();
        }
        return;
    }
    // An entry even without a call-back: it marks the picture as on its way.
    waiters_[full].push_back(std::move(done));
    if (!queue_ || !queue_->contains(full)) {
        Renderer* r = Director::get()->getRenderer();
        queue().submit(full, halvedLevels >= 0 ? halvedLevels : r ? r->halvedLevelsWanted() : 0);
    }
    ensureFrameTask();
}

bool TextureCache::hasPendingLoads() const { return !ready_.empty() || !waiters_.empty(); }

void TextureCache::ensureFrameTask() {
    if (frameTask_) return;
    frameTask_ = true;
    Director* d = Director::get();
    d->addFrameStartTask(kFrameTaskKey, [this] { update(); });
    // A new director starts without the task; pending loads went with the old one.
    d->addShutdownTask(kFrameTaskKey, [this] {
        frameTask_ = false;
        waiters_.clear();
        ready_.clear();
        if (queue_) queue_->cancelAll();
    });
}

void TextureCache::deliver(const std::string& fullPath, Texture* t) {
    auto it = waiters_.find(fullPath);
    if (it == waiters_.end()) return;
    std::vector<std::function<void(Texture*)>> calls = std::move(it->second);
    waiters_.erase(it);
    Ptr<Texture> hold(t);  // a call-back that drops the last other holder does not free it mid-way
    for (auto& done : calls)
        if (done) done(t);
}

void TextureCache::update(double sliceMs) {
    if (loadsFollowFrames_) completeNow();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // What is known already: cached when asked for, or made by a synchronous load.
    std::vector<std::pair<std::string, Ptr<Texture>>> ready = std::move(ready_);
    ready_.clear();
    for (auto& [path, t] : ready) deliver(path, t.get());

    bool uploaded = false;
    while (queue_) {
        if (uploaded && std::chrono::duration<double, std::milli>(Clock::now() - start).count() >= sliceMs) break;
        std::string full;
        DecodedImage image;
        if (!queue_->takeFinished(full, image)) break;
        Texture* t = textureForKey(full);
        const bool wanted = waiters_.count(full) != 0;
        if (t && t->isPending()) {
            t->resolve(std::move(image));
            uploaded = true;
        } else if (!t && wanted) {
            if (image.ok()) {
                t = Texture::createFromDecoded(full, std::move(image));
                if (t) insert(full, t);
                uploaded = true;
            } else {
                logDecodeFailure(full, image);
            }
        }
        // Otherwise nobody wants it any more (a pending texture evicted before it arrived).
        if (wanted) deliver(full, t);
    }
    if (!hasPendingLoads() && !(queue_ && queue_->pending())) {
        Director::get()->removeFrameStartTask(kFrameTaskKey);
        frameTask_ = false;
        // The loads' passing buffers (file bytes, decoder rows, halved levels) are gone.
        giveBackFreedMemory();
    } else {
        // More to hand over: a host that draws only on change still runs the next frame.
        Redraw::wantNextFrame();
    }
}

void TextureCache::finishLoads() {
    // Each pass may start more loads (a call-back asking for another picture).
    while (hasPendingLoads() || (queue_ && queue_->pending())) {
        completeNow();
        update(1e9);
    }
}

void TextureCache::completeNow() {
    std::vector<std::string> paths;
    for (const auto& [path, calls] : waiters_) paths.push_back(path);
    for (const auto& [path, t] : textures_)
        if (t->isPending()) paths.push_back(path);
    for (const std::string& full : paths) {
        Texture* t = textureForKey(full);
        if (t && !t->isPending()) continue;
        DecodedImage image;
        if (!takeDecode(full, image)) {
            Renderer* r = Director::get()->getRenderer();
            decodeImageFile(full, r ? r->halvedLevelsWanted() : 0, image);
        }
        if (t) {
            t->resolve(std::move(image));
        } else if (image.ok()) {
            if ((t = Texture::createFromDecoded(full, std::move(image)))) insert(full, t);
        } else if (FileUtils::exists(full)) {
            logDecodeFailure(full, image);
        }
        if (waiters_.count(full)) ready_.emplace_back(full, t);
    }
    // What is left nobody waits for (its texture was dropped before it arrived).
    if (queue_) queue_->cancelAll();
}

void TextureCache::insert(const std::string& fullPath, Texture* t) {
    textures_[fullPath] = t;
    trimToBudget();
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

void TextureCache::removeAllTextures() {
    textures_.clear();
    waiters_.clear();
    ready_.clear();
    if (queue_) queue_->cancelAll();
}

void TextureCache::removeUnusedTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second->refCount() == 1) it = textures_.erase(it);
        else ++it;
    }
    giveBackFreedMemory();
}

std::size_t TextureCache::count() const { return textures_.size(); }

void TextureCache::setUnusedBudget(std::size_t bytes) {
    budget_ = bytes;
    budgetSet_ = true;
    trimToBudget();
}

std::size_t TextureCache::getUnusedBudget() const {
    if (budgetSet_) return budget_;
    Director* d = Director::getIfExists();
    Size frame = d ? d->getFrameSize() : Size();
    return static_cast<std::size_t>(std::max(0.0f, frame.width)) * static_cast<std::size_t>(std::max(0.0f, frame.height)) *
           4 * kDefaultBudgetFrames;
}

std::size_t TextureCache::unusedBytes() const {
    std::size_t n = 0;
    for (const auto& [path, t] : textures_)
        if (t->refCount() == 1) n += t->storedBytes();
    return n;
}

std::size_t TextureCache::totalBytes() const {
    std::size_t n = 0;
    for (const auto& [path, t] : textures_) n += t->byteSize();
    return n;
}

void TextureCache::trimToBudget() {
    const std::size_t budget = getUnusedBudget();
    std::size_t unused = unusedBytes();
    if (unused <= budget) return;
    std::vector<std::map<std::string, Ptr<Texture>>::iterator> candidates;
    for (auto it = textures_.begin(); it != textures_.end(); ++it)
        if (it->second->refCount() == 1) candidates.push_back(it);
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a->second->lastUse() < b->second->lastUse(); });
    // First what the renderer can make again without a decode at the size drawn, least
    // recently used first; then whole textures, in the same order.
    for (auto it : candidates) {
        if (unused <= budget) break;
        if (Renderer* r = it->second->getOwner()) unused -= std::min(unused, r->shrink(*it->second));
    }
    for (auto it : candidates) {
        if (unused <= budget) break;
        unused -= std::min(unused, it->second->storedBytes());
        textures_.erase(it);
    }
    giveBackFreedMemory();
}

}  // namespace kite
