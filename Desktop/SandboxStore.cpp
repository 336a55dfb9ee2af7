/*
 * Queues purchase requests and answers them once enough game time has passed. request() files an
 * entry with its own countdown, advance() lowers the countdowns and moves expired entries to a
 * separate list, and answer() runs the matching StoreEntries calls, then the registered callback.
 * Nothing is answered unless advance() keeps being called.
 */
#include "Desktop/SandboxStore.h"

#include "Classes/QVLog.h"
#include "Classes/StoreEntries.h"

bool SandboxStore::parseMode(const std::string& text, Mode& mode) {
    // On failure mode is left untouched, so a caller's default survives.
    if (text == "complete" || text == "ok") mode = Mode::Complete;
    else if (text == "noaccount") mode = Mode::NoAccount;
    else if (text == "nonetwork") mode = Mode::NoNetwork;
    else return false;
    return true;
}

const char* SandboxStore::modeName(Mode mode) {
    switch (mode) {
        case Mode::Complete: return "complete";
        case Mode::NoAccount: return "noaccount";
        case Mode::NoNetwork: return "nonetwork";
    }
    return "complete";
}

void SandboxStore::setMode(Mode mode) {
    mode_ = mode;
    QVLOG("sandbox store answers: %s (F3 no account, F4 no network)", modeName(mode));
}

void SandboxStore::toggleNoAccount() { setMode(mode_ == Mode::NoAccount ? Mode::Complete : Mode::NoAccount); }

void SandboxStore::toggleNoNetwork() { setMode(mode_ == Mode::NoNetwork ? Mode::Complete : Mode::NoNetwork); }

void SandboxStore::request(int kind, const std::string& productId) {
    QVLOG("sandbox store: request %d for %s, answering \"%s\" in %.1f s", kind, productId.c_str(), modeName(mode_),
          kAnswerSeconds);
    // The mode is copied in, so pressing F4 while this entry waits changes later requests, not
    // this one.
    pending_.push_back({productId, mode_, kAnswerSeconds});
}

void SandboxStore::advance(double seconds) {
    // Written as a negated test so that NaN is refused too; subtracted, it would leave an entry
    // that is never due.
    if (pending_.empty() || !(seconds > 0)) return;
    std::vector<Pending> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // At 0.5 s per call the 1.5 s wait goes 1.0, 0.5, 0 and ends on the third call.
        it->dueIn -= seconds;
        if (it->dueIn <= 0) {
            due.push_back(*it);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // Answers may start new requests; they were taken off the list first.
    for (const Pending& p : due) answer(p);
}

void SandboxStore::answer(const Pending& p) {
    switch (p.mode) {
        case Mode::Complete:
            StoreEntries::getCoinsFromMarket(p.productId);
            StoreEntries::resetCanTouchOtherButton();
            break;
        case Mode::NoAccount:
            StoreEntries::addDialogIfNoAccountExists();
            break;
        case Mode::NoNetwork:
            StoreEntries::addNoNetworkMessage();
            StoreEntries::resetCanTouchOtherButton();
            break;
    }
    if (answered_) answered_(p.productId, p.mode);
}
