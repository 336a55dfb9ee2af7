/*
 * Shows a placeholder and asks the shared image manager for the user's picture when the sprite
 * enters the stage, passing itself along with the id.
 */
#include "Classes/FacebookSprite.h"

#include "Classes/QVProfileImageManager.h"

FacebookSprite* FacebookSprite::create(const std::string& facebookId) {
    auto* sprite = new FacebookSprite();
    if (!sprite->initWithFacebookId(facebookId)) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

bool FacebookSprite::initWithFacebookId(const std::string& id) {
    // Without the placeholder create returns nullptr, so facebookId is set on each sprite handed
    // out.
    if (!initPlaceholder(kPlaceholder)) return false;
    facebookId = id;
    return true;
}

void FacebookSprite::onEnter() {
    UrlSprite::onEnter();
    fetchFaceBookProfile();
}

void FacebookSprite::fetchFaceBookProfile() {
    QVProfileImageManager::sharedMMProfileImageManager()->requestForFaceBookProfileImage(facebookId, this);
}
