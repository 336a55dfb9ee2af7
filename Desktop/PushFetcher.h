#pragma once
// The desktop's stand-in for push notifications: every few seconds it asks the game server's
// push sandbox ("/sandbox/push?APIKey=KEY", the reference server's queue of what a phone
// would be sent) for the signed-in player's pending messages, through the engine's HTTP
// client, so the main thread never waits. A poke or a new challenge does what a delivered
// notification does in the mobile hosts: the poke entry refreshes the screen that shows the
// games, and a short notice with the message's text shows in the desktop overlay.
//
// Nothing is asked while no player is signed in (stored key "0" or empty), while the host
// says the network is off (the desktop's F2) or while the previous fetch is still out; a failed or undecodable fetch is simply asked again at the
// next interval. Main thread only; start() after the director exists.

#include <functional>
#include <memory>
#include <string>

class DesktopHostServices;
namespace kite {
class HttpResponse;
}

class PushFetcher {
public:
    static constexpr float kIntervalSeconds = 5;
    static constexpr float kNoticeSeconds = 3;
    static constexpr const char* kPath = "/sandbox/push?APIKey=";

    // What a poke or a new challenge shows (nothing when empty).
    using Notice = std::function<void(const std::string& text)>;
    // The desktop's: the overlay's notice for kNoticeSeconds.
    static Notice overlayNotice(DesktopHostServices& host);

    explicit PushFetcher(Notice notice = {});
    ~PushFetcher();
    PushFetcher(const PushFetcher&) = delete;
    PushFetcher& operator=(const PushFetcher&) = delete;

    // Fetches at every interval on the director's scheduler, the first after one interval.
    void start();
    void stop();
    // One fetch now (when online, signed in and none is out); true when a request went out.
    bool fetch();
    bool fetching() const;
    void setNotice(Notice notice) { notice_ = std::move(notice); }

private:
    struct Shared;
    void handle(kite::HttpResponse* response);
    std::shared_ptr<Shared> shared_;
    Notice notice_;
    bool started_ = false;
};
