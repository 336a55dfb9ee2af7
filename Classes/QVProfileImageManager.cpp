#include "Classes/QVProfileImageManager.h"

#include "Protocol/Services.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "Classes/QVGameManager.h"
#include "Classes/QVLog.h"
#include "Classes/QVSettings.h"
#include "Classes/UrlSprite.h"
#include "core/Director.h"
#include "render/Texture.h"
#include "services/DiskWriter.h"
#include "services/FileUtils.h"
#include "services/NotificationCenter.h"

using kite::Sprite;

namespace {

constexpr const char* kFrameTask = "QVProfileImageManager.decode";

// A name made only of dots would be the directory itself or its parent.
bool onlyDots(const std::string& s) { return s.find_first_not_of('.') == std::string::npos; }

std::string hex64(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// FNV-1a: stable across runs and builds, which a cache name must be.
std::uint64_t fnv1a(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

bool loadingSceneActive() {
    QVGameManager* m = QVGameManager::sharedManagerIfExists();
    return m && m->loadingSceneActive;
}

void announce(Sprite* sprite) {
    if (loadingSceneActive()) kite::NotificationCenter::get()->post(QVProfileImageManager::kImageLoaded, sprite);
}

std::string cachePath(const std::string& name) { return kite::FileUtils::get()->getWritablePath() + name; }

// A regular file of its own under that name: a link (to anywhere) or a directory is not
// a cache file. Its modification time when it is one.
bool regularFile(const std::string& path, std::time_t& modified) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    modified = st.st_mtime;
    return true;
}

// Writes the bytes under a fresh temporary name and renames it over the cache file. The
// rename replaces whatever entry has that name (a link included) instead of writing
// through it, and a reader never sees half a picture. No fsync: a lost cache file is only
// downloaded again.
bool writeCacheFile(const std::string& path, const std::vector<char>& bytes) {
    std::string temp = path + ".part";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        QVLOG("cannot write picture %s: %s", temp.c_str(), std::strerror(errno));
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bool ok = done == bytes.size();
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        QVLOG("cannot write picture %s: %s", path.c_str(), std::strerror(errno));
        ::unlink(temp.c_str());
    }
    return ok;
}

void putOnSprite(Sprite* sprite, kite::Texture* texture) {
    if (auto* url = dynamic_cast<UrlSprite*>(sprite)) url->showPicture(texture);
    else sprite->setTexture(texture);
}

}  // namespace

QVProfileImageManager* QVProfileImageManager::sharedMMProfileImageManager() {
    static QVProfileImageManager* instance = new QVProfileImageManager();
    return instance;
}

std::string QVProfileImageManager::nameFromUrl(const std::string& address) {
    std::string name;
    name.reserve(address.size());
    for (char c : address)
        if (c != '/' && c != ':' && c != '\0') name.push_back(c);
    if (name.empty()) return name;
    if (onlyDots(name)) return "dots" + hex64(fnv1a(name));
    if (name.size() > kMaxNameLength) {
        // The head stays readable in a listing; the tail's hash keeps long addresses that
        // share a head apart.
        const std::size_t head = kMaxNameLength - 17;
        name = name.substr(0, head) + "~" + hex64(fnv1a(name.substr(head)));
    }
    return name;
}

std::string QVProfileImageManager::facebookPictureUrl(const std::string& facebookId) {
    return QVSettings::get()->getFacebookPictureService() + "/" + facebookId + protocol::kPicturePath + protocol::kPictureQuery;
}

bool QVProfileImageManager::setTextureFromFilePath(Sprite* sprite, const std::string& fileName) {
    if (!sprite || fileName.empty()) return false;
    const std::string path = cachePath(fileName);
    std::time_t modified = 0;
    if (!regularFile(path, modified) || !kite::FileUtils::readable(path)) return false;
    kite::Texture* texture = kite::TextureCache::get()->addImage(path);
    if (!texture) return false;
    putOnSprite(sprite, texture);
    return static_cast<double>(std::time(nullptr) - modified) <= kMaxAgeSeconds;
}

void QVProfileImageManager::requestForImage(const std::string& address, Sprite* sprite) {
    if (address.empty() || !sprite) return;
    const std::string name = nameFromUrl(address);
    if (setTextureFromFilePath(sprite, name)) {
        announce(sprite);
        return;
    }
    auto it = pendingRequests.find(address);
    if (it != pendingRequests.end()) {
        it->second.push(sprite);
        return;
    }
    // Downloaded already and about to be written: it joins the sprites waiting there.
    for (Arrived& a : arrived_)
        if (a.address == address) {
            a.sprites.push(sprite);
            return;
        }
    for (const auto& a : writing_)
        if (a->address == address) {
            a->sprites.push(sprite);
            return;
        }
    for (Arrived& a : written_)
        if (a.address == address) {
            a.sprites.push(sprite);
            return;
        }
    pendingRequests[address].push(sprite);
    kite::HttpRequest* request = kite::HttpRequest::create();
    request->setUrl(address);
    request->setMethod(kite::HttpRequest::Method::Get);
    request->setTag(address);
    // The address (and so the tag) holds the player's Facebook id, which stays out of the log.
    request->setLogPrivate(true);
    request->setResponseCallback(this, kite::httpHandler(&QVProfileImageManager::onHttpRequestCompleted));
    kite::HttpClient::get()->send(request);
}

void QVProfileImageManager::onHttpRequestCompleted(kite::Object*, kite::HttpResponse* response) {
    if (!response || !response->getHttpRequest()) return;
    const std::string address = response->getHttpRequest()->getUrl();
    auto it = pendingRequests.find(address);
    Arrived arrived;
    if (it != pendingRequests.end()) {
        arrived.sprites = std::move(it->second);
        pendingRequests.erase(it);
    }
    if (!response->isSucceed() || response->getResponseCode() == -1) {
        QVLOG("picture download failed (%ld): %s", response->getResponseCode(), response->getErrorBuffer().c_str());
        return;
    }
    arrived.address = address;
    arrived.name = nameFromUrl(address);
    if (arrived.name.empty()) return;
    arrived.bytes = *response->getResponseData();
    arrived_.push_back(std::move(arrived));
    ensureFrameTask();
}

void QVProfileImageManager::deliver(Arrived& arrived) {
    // The file is written on the disk writer's thread (at once while the writer runs on
    // this one); the picture waits in written_ until a frame's slice puts it on its sprites.
    auto picture = std::make_shared<Arrived>(std::move(arrived));
    const std::string path = cachePath(picture->name);
    const unsigned generation = generation_;
    writing_.push_back(picture);
    // The writer reads only the bytes; the sprites stay on this thread.
    kite::DiskWriter::get()->run([path, picture] { return writeCacheFile(path, picture->bytes); },
                                 [this, generation, picture](bool ok) {
                                     if (generation != generation_) return;  // reset meanwhile
                                     writing_.erase(std::find(writing_.begin(), writing_.end(), picture));
                                     if (ok) written_.push_back(std::move(*picture));
                                     if (!written_.empty() || !writing_.empty()) ensureFrameTask();
                                 });
}

void QVProfileImageManager::showWritten(Arrived& arrived) {
    const std::string path = cachePath(arrived.name);
    // The cache still holds the picture decoded from the file just replaced.
    kite::TextureCache* cache = kite::TextureCache::get();
    if (kite::Texture* old = cache->textureForKey(path)) cache->removeTexture(old);
    // Every waiting sprite counts as ready, whether or not the bytes made a picture: the
    // loading screen must not wait for a picture that will never come.
    for (const auto& sprite : arrived.sprites.snapshot()) {
        setTextureFromFilePath(sprite.get(), arrived.name);
        announce(sprite.get());
    }
}

void QVProfileImageManager::decodeSome() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    while (!arrived_.empty() || !written_.empty()) {
        if (!written_.empty()) {
            Arrived next = std::move(written_.front());
            written_.pop_front();
            showWritten(next);
        } else {
            Arrived next = std::move(arrived_.front());
            arrived_.pop_front();
            deliver(next);
        }
        if (std::chrono::duration<double, std::milli>(Clock::now() - start).count() >= kDecodeSliceMs) break;
    }
    if (arrived_.empty() && written_.empty() && writing_.empty() && frameTask_) {
        frameTask_ = false;
        kite::Director::get()->removeFrameStartTask(kFrameTask);
    }
}

void QVProfileImageManager::ensureFrameTask() {
    if (frameTask_) return;
    frameTask_ = true;
    kite::Director* director = kite::Director::get();
    // Also while pictures are only with the writer: the task ends when nothing is left.
    director->addFrameStartTask(kFrameTask, [this] { decodeSome(); });
    // A director torn down with pictures waiting takes its task along; start clean with
    // the next one.
    director->addShutdownTask(kFrameTask, [this] {
        frameTask_ = false;
        arrived_.clear();
        written_.clear();
        writing_.clear();
        ++generation_;
    });
}

void QVProfileImageManager::finishDecoding() {
    while (picturesToDecode() > 0) {
        if (arrived_.empty() && written_.empty()) kite::DiskWriter::get()->finish();
        else decodeSome();
    }
}

void QVProfileImageManager::reset() {
    pendingRequests.clear();
    facebookPictureUrls.clear();
    arrived_.clear();
    written_.clear();
    writing_.clear();
    ++generation_;
    if (frameTask_) {
        frameTask_ = false;
        kite::Director::get()->removeFrameStartTask(kFrameTask);
    }
}

void QVProfileImageManager::requestForFaceBookProfileImage(const std::string& facebookId, UrlSprite* sprite) {
    auto it = facebookPictureUrls.find(facebookId);
    if (it != facebookPictureUrls.end()) setFacebookProfileUrl(sprite, it->second, facebookId);
    else requestForFaceBookProfileImageImplmentation(facebookId, sprite);
}

void QVProfileImageManager::requestForFaceBookProfileImageImplmentation(const std::string& facebookId,
                                                                          UrlSprite* sprite) {
    setFacebookProfileUrl(sprite, facebookPictureUrl(facebookId), facebookId);
}

void QVProfileImageManager::setFacebookProfileUrl(UrlSprite* sprite, const std::string& address,
                                                  const std::string& facebookId) {
    if (sprite) sprite->setURL(address);
    if (!facebookId.empty()) facebookPictureUrls[facebookId] = address;
}
