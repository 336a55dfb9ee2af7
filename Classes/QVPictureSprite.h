#pragma once
// A picture sprite: a placeholder picture that becomes the picture at a web address once it
// has been downloaded, telling the loading screen ("imageLoaded") when its picture is
// ready. The downloaded bytes are kept as a file in the writable directory, named after the
// address with every "/" and ":" removed.
//
// Unlike an announcement-only sprite, it also says when the download failed (`failed()`
// and the finished hook), so that whoever waits for it can stop waiting: the loading
// screen counts a failure as done and the quiz then shows the question without a picture.

#include <functional>
#include <string>

#include "render/Sprite.h"
#include "services/HttpClient.h"

class QVPictureSprite : public kite::Sprite {
public:
    enum class State { Placeholder, Downloading, Loaded, Failed };
    // Runs once when a download ends: true with the picture shown, false when it failed.
    using Finished = std::function<void(bool loaded)>;

    // Shows `placeholder` and, when `address` is not empty, downloads it. An empty address
    // keeps the placeholder and announces "imageLoaded" at once while the loading screen is
    // shown. Autoreleased.
    static QVPictureSprite* create(const std::string& address, const std::string& placeholder,
                                   Finished finished = nullptr);
    bool initWithAddress(const std::string& address, const std::string& placeholder, Finished finished);

    // The cache file's name for an address: every "/" and ":" removed.
    static std::string nameFromUrl(const std::string& address);

    State state() const { return state_; }
    bool failed() const { return state_ == State::Failed; }
    const std::string& address() const { return address_; }

    void onDownloaded(kite::Object* sender, kite::HttpResponse* response);

private:
    void announce();
    std::string address_;
    State state_ = State::Placeholder;
    Finished finished_;
};

// Profile pictures of the multiplayer screens: the player's ("facebookUrl") and an
// opponent's (a challenge's thumbnail), as UrlSprites over "multiplayer scene/img_thumb.png":
// shared downloads, cached for a day (Classes/QVProfileImageManager.h).
kite::Sprite* profilePictureSprite(const std::string& address);
