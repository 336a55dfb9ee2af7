#pragma once
// A sprite that shows a placeholder picture until the picture at its address is ready
// (QVProfileImageManager downloads and caches it). The picture is shown at the
// placeholder's size, scaled uniformly to fit, so a row keeps its layout whatever size the
// server's picture has.

#include <string>

#include "base/Types.h"
#include "render/Sprite.h"

class UrlSprite : public kite::Sprite {
public:
    // A sprite showing `placeholder` on which setURL(address) has run. Autoreleased. A
    // missing placeholder gives an empty sprite (and the texture cache's log line).
    static UrlSprite* create(const std::string& address, const std::string& placeholder);
    virtual bool initWithUrl(const std::string& address, const std::string& placeholder);

    // Asks for the picture at address. With no address there is nothing to wait for: the
    // placeholder stays and, while the loading screen is active, "imageLoaded" is posted.
    void setURL(const std::string& address);
    const std::string& getURL() const { return url_; }

    // The downloaded (or cached) picture arrived.
    void showPicture(kite::Texture* texture);
    bool showsPicture() const { return showsPicture_; }

    void onEnter() override;

protected:
    bool initPlaceholder(const std::string& placeholder);

private:
    std::string url_;
    kite::Size placeholderSize_;
    bool showsPicture_ = false;
};
