/*
 * Shows a placeholder at once and swaps in the downloaded picture later. create runs
 * initWithAddress, which sends the request; onDownloaded then writes the bytes to a file, makes a
 * texture from that file, sets the state and last tells whoever is waiting. Success is announced
 * by notification and also passed to the finished hook, while failure reaches only the hook.
 */
#include "Classes/QVPictureSprite.h"

#include "services/FileUtils.h"
#include "services/NotificationCenter.h"

#include "Classes/QVGameManager.h"
#include "Classes/QVLog.h"
#include "Classes/UrlSprite.h"

using namespace kite;

namespace {

constexpr const char* kImageLoaded = "imageLoaded";
constexpr const char* kProfilePlaceholder = "multiplayer scene/img_thumb.png";

bool loadingScreenShown() {
    QVGameManager* manager = QVGameManager::sharedManagerIfExists();
    return manager && manager->loadingSceneActive;
}

}  // namespace

QVPictureSprite* QVPictureSprite::create(const std::string& address, const std::string& placeholder,
                                         Finished finished) {
    auto* sprite = new QVPictureSprite();
    if (!sprite->initWithAddress(address, placeholder, std::move(finished))) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

bool QVPictureSprite::initWithAddress(const std::string& address, const std::string& placeholder,
                                      Finished finished) {
    // If the placeholder cannot be loaded, create returns null: nothing is downloaded and the hook
    // is never called.
    if (!Sprite::initWithFile(placeholder)) return false;
    address_ = address;
    finished_ = std::move(finished);
    // No download starts, so the hook is not called and the state stays Placeholder.
    if (address_.empty()) {
        announce();
        return true;
    }
    HttpRequest* request = HttpRequest::create();
    request->setUrl(address_);
    request->setMethod(HttpRequest::Method::Get);
    request->setTag(address_);
    // The request keeps this sprite until its answer has been handled, so a picture whose
    // screen has gone still ends its download cleanly.
    request->setResponseCallback(this, httpHandler(&QVPictureSprite::onDownloaded));
    state_ = State::Downloading;
    HttpClient::get()->send(request);
    return true;
}

// For example, "pics:a/b.png" becomes "picsab.png", a name that needs no subfolder.
std::string QVPictureSprite::nameFromUrl(const std::string& address) {
    std::string name;
    name.reserve(address.size());
    for (char c : address)
        if (c != '/' && c != ':') name += c;
    return name;
}

void QVPictureSprite::onDownloaded(Object*, HttpResponse* response) {
    bool loaded = false;
    // Only codes 200 to 299 count as success; the body of a 404, say, is never written to the
    // file.
    if (response && response->isSucceed() && response->getResponseCode() >= 200 &&
        response->getResponseCode() < 300) {
        const std::string path = FileUtils::get()->getWritablePath() + nameFromUrl(address_);
        if (atomicWriteFile(path, response->getResponseDataString())) {
            if (Texture* texture = Texture::createFromFile(path)) {
                setTexture(texture);
                loaded = true;
            }
        }
    }
    if (!loaded) QVLOG("picture download failed: %s", address_.c_str());
    state_ = loaded ? State::Loaded : State::Failed;
    if (loaded) announce();
    if (finished_) {
        // Moved out and cleared before the call, so the hook cannot run twice. The state is
        // already set, so failed() gives the right answer inside it.
        Finished finished = std::move(finished_);
        finished_ = nullptr;
        finished(loaded);
    }
}

void QVPictureSprite::announce() {
    if (loadingScreenShown()) NotificationCenter::get()->post(kImageLoaded, this);
}

Sprite* profilePictureSprite(const std::string& address) { return UrlSprite::create(address, kProfilePlaceholder); }
