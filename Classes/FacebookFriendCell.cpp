/*
 * Builds one row of the friend list and passes its action on to the screen that owns it. init
 * keeps the id and name it draws, and facebookInvite later hands both to ownerScreen, so
 * ownerScreen has to be set after create; until then the action plays the click sound and sends
 * nothing.
 */
#include "Classes/FacebookFriendCell.h"

#include "Classes/FacebookSprite.h"
#include "Classes/QVFacebookFriendListScreen.h"
#include "Classes/QVGameManager.h"

using namespace kite;

Sprite* createFriendPicture(const std::string& facebookId) { return FacebookSprite::create(facebookId); }

FacebookFriendCell* FacebookFriendCell::create(const std::string& name, const std::string& id, bool invite) {
    auto* cell = new FacebookFriendCell();
    if (!cell->init(name, id, invite)) {
        cell->release();
        return nullptr;
    }
    cell->autorelease();
    return cell;
}

bool FacebookFriendCell::init(const std::string& name, const std::string& id, bool invite) {
    if (!TableViewCell::init()) return false;
    isInvite = invite;
    friendName = name;
    friendId = id;

    rowPicture = Sprite::create(kRowPicture);
    if (!rowPicture) return false;
    addChild(rowPicture);
    rowPicture->setAnchorPoint(Vec2(0, 0));
    rowPicture->setPosition(Vec2(0, 0));
    // The cell takes its size from the row picture, and the name and profile picture centre on
    // that height.
    const Size size = rowPicture->getContentSize();
    setContentSize(size);

    nameLabel = Label::create(name, kFont, kNameSize);
    addChild(nameLabel, 2);
    nameLabel->setAnchorPoint(Vec2(0, 0.5f));
    nameLabel->setPosition(Vec2(kNameLeft, size.height / 2));

    // A row without its profile picture is still usable, so a null here does not fail init as a
    // missing row picture does.
    profilePicture = createFriendPicture(id);
    if (profilePicture) {
        addChild(profilePicture, 1);
        profilePicture->setAnchorPoint(Vec2(0, 0.5f));
        profilePicture->setPosition(Vec2(kPictureLeft, size.height / 2));
    }
    return true;
}

void FacebookFriendCell::facebookInvite() {
    if (ownerScreen) {
        if (isInvite)
            ownerScreen->sendInvitation(friendId, friendName);
        else
            ownerScreen->sendPlayRequestInvitation(friendId, friendName);
    }
    if (QVGameManager* m = QVGameManager::sharedManager()) m->playButtonClickSound();
}
