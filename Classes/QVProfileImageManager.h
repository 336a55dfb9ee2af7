#pragma once
// Pictures from web addresses (players' and friends' pictures, downloaded question
// pictures), kept as files in the writable directory. A file younger than a day is shown
// without asking again; an older one is shown and downloaded again. One download serves
// every sprite waiting for the same address.
//
// A download's bytes are kept by its handler; writing them to the cache file (on the disk
// writer's thread, services/DiskWriter.h) and decoding them into a texture is spread over
// the following frames (a short time slice per frame), so a burst of answers never holds
// one frame up for all of them.
//
// The cache file's name is made from the address the server gave, so it is made safe
// here: no "/" or ":" (the name cannot leave the directory), never "." or "..", no more
// than kMaxNameLength bytes (the tail of a longer name becomes a hash of it), and a link
// found under that name is neither read nor written through.
//
// Main thread only. One instance per process, never released.

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Collections.h"
#include "base/Object.h"
#include "render/Sprite.h"
#include "services/HttpClient.h"

class UrlSprite;

class QVProfileImageManager : public kite::Object {
public:
    // A cached file older than this is shown but downloaded again.
    static constexpr double kMaxAgeSeconds = 86400;
    // Longest cache file name; most file systems allow 255 bytes.
    static constexpr std::size_t kMaxNameLength = 128;
    // What the loading screen listens for, once per picture ready while it is active.
    static constexpr const char* kImageLoaded = "imageLoaded";
    // Time given to decoding arrived pictures per frame (at least one picture a frame).
    static constexpr double kDecodeSliceMs = 1.0;

    static QVProfileImageManager* sharedMMProfileImageManager();

    // Puts the picture at address on sprite: the cached file at once when there is one,
    // and a download when there is none or it is older than a day.
    void requestForImage(const std::string& address, kite::Sprite* sprite);
    // The same for a Facebook user's picture.
    void requestForFaceBookProfileImage(const std::string& facebookId, UrlSprite* sprite);
    void requestForFaceBookProfileImageImplmentation(const std::string& facebookId, UrlSprite* sprite);
    // sprite->setURL(address) and, for a non-empty id, remembers the address for the id.
    void setFacebookProfileUrl(UrlSprite* sprite, const std::string& address, const std::string& facebookId);
    // Loads the cache file `fileName` onto sprite (unchanged when there is no usable file).
    // true only when it loaded and is at most a day old.
    bool setTextureFromFilePath(kite::Sprite* sprite, const std::string& fileName);
    // The cache file name of an address: "/" and ":" removed, made safe as said above.
    static std::string nameFromUrl(const std::string& address);
    // The Facebook picture service's address of a user's picture.
    static std::string facebookPictureUrl(const std::string& facebookId);
    void onHttpRequestCompleted(kite::Object* sender, kite::HttpResponse* response);

    // Addresses being downloaded; pictures downloaded but not yet put on their sprites.
    std::size_t downloadsInFlight() const { return pendingRequests.size(); }
    std::size_t picturesToDecode() const { return arrived_.size() + writing_.size() + written_.size(); }
    // Decodes every arrived picture now (tests and tools that want them settled).
    void finishDecoding();
    // Forgets downloads in flight, remembered Facebook addresses and pictures arrived but
    // not decoded (tests, whose transport drops what is in flight between them).
    void reset();

    // Address -> the sprites waiting for it; present exactly while its download runs.
    std::map<std::string, kite::Array<kite::Sprite>> pendingRequests;
    // Facebook user id -> the picture address made for it.
    std::map<std::string, std::string> facebookPictureUrls;

private:
    QVProfileImageManager() = default;

    struct Arrived {
        std::string address, name;
        std::vector<char> bytes;
        kite::Array<kite::Sprite> sprites;
    };
    // Writes one arrived picture's cache file and puts the picture on its sprites.
    void deliver(Arrived& arrived);
    // Puts a picture whose cache file has been written on its sprites.
    void showWritten(Arrived& arrived);
    // The frame-start step while pictures wait: decodes within kDecodeSliceMs.
    void decodeSome();
    void ensureFrameTask();

    std::deque<Arrived> arrived_;  // downloaded, file not written yet
    std::vector<std::shared_ptr<Arrived>> writing_;  // with the disk writer
    std::deque<Arrived> written_;  // file written, not yet on the sprites
    unsigned generation_ = 0;      // counts resets: a write finishing after one is forgotten
    bool frameTask_ = false;
};
