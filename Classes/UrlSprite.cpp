/*
 * Shows a placeholder, asks the image manager for the picture at an address, and swaps the texture
 * when showPicture is called. The placeholder's size is recorded first because it is the box the
 * picture is later fitted into.
 */
#include "Classes/UrlSprite.h"

#include <algorithm>

#include "Classes/QVGameManager.h"
#include "Classes/QVProfileImageManager.h"
#include "render/Texture.h"
#include "services/NotificationCenter.h"

UrlSprite* UrlSprite::create(const std::string& address, const std::string& placeholder) {
    auto* sprite = new UrlSprite();
    if (!sprite->initWithUrl(address, placeholder)) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

bool UrlSprite::initPlaceholder(const std::string& placeholder) {
    // A file that fails to load falls back to an empty sprite, so init fails only if that fails
    // too.
    if (!Sprite::initWithFile(placeholder) && !Sprite::init()) return false;
    placeholderSize_ = getContentSize();
    return true;
}

bool UrlSprite::initWithUrl(const std::string& address, const std::string& placeholder) {
    if (!initPlaceholder(placeholder)) return false;
    setURL(address);
    return true;
}

void UrlSprite::setURL(const std::string& address) {
    url_ = address;
    if (!address.empty()) {
        QVProfileImageManager::sharedMMProfileImageManager()->requestForImage(address, this);
        return;
    }
    QVGameManager* manager = QVGameManager::sharedManagerIfExists();
    if (manager && manager->loadingSceneActive)
        kite::NotificationCenter::get()->post(QVProfileImageManager::kImageLoaded, this);
}

void UrlSprite::showPicture(kite::Texture* texture) {
    if (!texture) return;
    setTexture(texture);
    showsPicture_ = true;
    kite::Size size = texture->getContentSize();
    // The smaller ratio keeps the whole picture inside the box: 100 by 50 in a 50 by 50
    // placeholder gives min(0.5, 1) = 0.5. A zero size skips scaling and avoids a division by
    // zero.
    if (placeholderSize_.width > 0 && placeholderSize_.height > 0 && size.width > 0 && size.height > 0)
        setScale(std::min(placeholderSize_.width / size.width, placeholderSize_.height / size.height));
}

void UrlSprite::onEnter() { Sprite::onEnter(); }
