#pragma once
// The desktop's stand-in for the device store: a purchase request is answered a little
// later, as a real store would after its own dialog, through the same entries the Android
// store calls (Classes/StoreEntries.h). By default the purchase completes (the coins are
// credited, then the shop's buttons are reset); the store can instead answer that there is
// no store account or that it cannot be reached.
//
// Time is the game's frame time, so the answer never comes inside the game's own call and
// a paused game (the window in the background) holds it back.

#include <functional>
#include <string>
#include <vector>

class SandboxStore {
public:
    enum class Mode { Complete, NoAccount, NoNetwork };
    // Seconds from the request to the store's answer.
    static constexpr double kAnswerSeconds = 1.5;

    // "complete" (or "ok"), "noaccount", "nonetwork"; false for anything else.
    static bool parseMode(const std::string& text, Mode& mode);
    static const char* modeName(Mode mode);

    void setMode(Mode mode);
    Mode mode() const { return mode_; }
    // F3 and F4: no account / no network on, or back to completing purchases.
    void toggleNoAccount();
    void toggleNoNetwork();

    // A purchase request; answered kAnswerSeconds of game time later in the mode in force now.
    void request(int kind, const std::string& productId);
    // Game time passes; due answers are delivered in request order.
    void advance(double seconds);
    std::size_t pendingCount() const { return pending_.size(); }
    // Told of each answer after the game has been (the host's notice).
    void onAnswer(std::function<void(const std::string& productId, Mode mode)> fn) { answered_ = std::move(fn); }

private:
    struct Pending {
        std::string productId;
        Mode mode;
        double dueIn;
    };
    void answer(const Pending& p);
    Mode mode_ = Mode::Complete;
    std::vector<Pending> pending_;
    std::function<void(const std::string&, Mode)> answered_;
};
