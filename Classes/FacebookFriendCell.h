#pragma once
// One row of the friend picker: the row picture, the friend's name and profile picture.
// A tap on the play tab looks the friend up to start a game; on the invite tab it sends a
// Facebook invitation.

#include <string>

#include "render/Label.h"
#include "render/Sprite.h"
#include "widgets/TableView.h"

class QVFacebookFriendListScreen;

// The profile picture of a friend's row, showing the placeholder until the picture has
// arrived. Every picture of the picker's rows is made here.
kite::Sprite* createFriendPicture(const std::string& facebookId);

class FacebookFriendCell : public kite::TableViewCell {
public:
    static constexpr const char* kRowPicture = "FaceBookFriendListScreen/frnds_colm.png";
    static constexpr const char* kFont = "debussy.ttf";
    static constexpr float kNameSize = 30;
    static constexpr float kNameLeft = 185;
    static constexpr float kPictureLeft = 9;

    // A row for the friend; isInvite: the row of the invite tab. Autoreleased.
    static FacebookFriendCell* create(const std::string& name, const std::string& id, bool isInvite);
    using kite::TableViewCell::init;  // the plain init() stays in sight beside this one
    bool init(const std::string& name, const std::string& id, bool invite);

    // The row's action: an invitation on the invite tab, the lookup on the play tab, then
    // the click sound.
    void facebookInvite();

    bool isInvite = false;
    QVFacebookFriendListScreen* ownerScreen = nullptr;  // not retained: the picker owns the table
    std::string friendName;
    std::string friendId;

    kite::Sprite* rowPicture = nullptr;
    kite::Label* nameLabel = nullptr;
    kite::Sprite* profilePicture = nullptr;
};
