#pragma once
// A Facebook user's picture: a UrlSprite whose address on the Facebook picture service is
// made from the user id. The picture is asked for each time the sprite enters the stage,
// not when it is made, so rows built off screen cost nothing until they show.

#include <string>

#include "Classes/UrlSprite.h"

class FacebookSprite : public UrlSprite {
public:
    static constexpr const char* kPlaceholder = "GameProgressscene/img_thumb.png";

    // Shows the placeholder and remembers the id; nothing is asked for yet. Autoreleased.
    static FacebookSprite* create(const std::string& facebookId);
    virtual bool initWithFacebookId(const std::string& facebookId);

    void onEnter() override;
    void fetchFaceBookProfile();

    std::string facebookId;
};
