/*
 * Answers the game's host calls on a desktop, with ad placeholders, notices, a sandbox store and a
 * sandbox Facebook in place of a phone's services. Game calls come in through the overridden
 * methods. Those that owe the game a Facebook reply queue a closure, and the frame task runs it on
 * a later frame through HostEntries. The same task reaps finished link openers, positions the
 * banner, advances the store and ends link trips, so none of this moves until attach() has
 * registered it. Anything drawn goes through overlay(), which gives nullptr while detached, so
 * drawing code has to check for that.
 */
#include "Desktop/DesktopHostServices.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <utility>

#include "core/Director.h"

#include "Classes/HostEntries.h"
#include "Classes/QVLog.h"
#include "Classes/QVProfileImageManager.h"
#include "Classes/QVSettings.h"
#include "Classes/QVShopScreen.h"
#include "Desktop/SandboxLoginPanel.h"

// Handed to posix_spawnp so that the opener inherits this process's environment, which a desktop
// opener needs to find the running session.
extern char** environ;

using namespace kite;

namespace {

// Used both to add and to remove the frame task; the two calls must agree on it or detach() would
// leave the task registered.
constexpr const char* kFrameTaskKey = "desktop-host";
// Above the interstitial: Facebook's dialog comes over whatever the game shows.
constexpr int kLoginPanelZ = 3;

// Walks PATH by hand, without starting a shell. Empty entries, which a shell would read as the
// current directory, are skipped, and an unset PATH counts as not found.
bool hasExecutable(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs(path);
    std::size_t start = 0;
    // For "/usr/bin:/bin" (13 characters) the first pass ends at 8 and the second starts at 9. No
    // further colon is found, so end becomes 13 and start 14, which stops the loop.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// {"time":..., "<key>":"<value>", ...} with proper escaping.
std::string jsonLine(const std::vector<std::pair<std::string, std::string>>& fields,
                     const std::vector<std::pair<std::string, std::string>>& params = {}) {
    // Keys and values are passed with their lengths, so an embedded zero byte does not cut them
    // short. The writer puts no line breaks between tokens and escapes those inside strings, which
    // keeps one record on one line.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("time");
    w.Int64(static_cast<std::int64_t>(std::time(nullptr)));
    for (const auto& [k, v] : fields) {
        w.Key(k.c_str(), static_cast<rapidjson::SizeType>(k.size()));
        w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
    }
    // Left out when empty, so an event without parameters has no "params" key at all.
    if (!params.empty()) {
        w.Key("params");
        w.StartObject();
        for (const auto& [k, v] : params) {
            w.Key(k.c_str(), static_cast<rapidjson::SizeType>(k.size()));
            w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
        }
        w.EndObject();
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

// The dataDir argument is moved from first, so social_ is built from the member dataDir_. That
// relies on dataDir_ being declared before social_ in the class; keep that order.
DesktopHostServices::DesktopHostServices(std::string dataDir, std::string socialFile)
    : dataDir_(std::move(dataDir)),
      social_(socialFile.empty() ? SandboxSocial::defaultGraphFile() : std::move(socialFile), dataDir_) {
    store_.onAnswer([this](const std::string& productId, SandboxStore::Mode mode) { storeAnswered(productId, mode); });
}

DesktopHostServices::~DesktopHostServices() {
    // The frame task captures this, so it has to be gone from the director before the members are
    // destroyed.
    detach();
    reapChildren();
}

int DesktopHostServices::bannerHeightForWidth(int frameWidth) {
    // Adding 0.5 before the cast rounds to the nearest pixel: a 1080-wide frame gives 50 * 1080 /
    // 320 = 168.75, plus 0.5 is 169.25, so 169.
    return static_cast<int>(kBannerDp * static_cast<float>(frameWidth) / kBannerWidthDp + 0.5f);
}

// May be called again with a new width: the height is recomputed and reported each time, but the
// frame task is registered only once.
void DesktopHostServices::attach(int frameWidth) {
    bannerPixels_ = bannerHeightForWidth(frameWidth);
    HostEntries::setAdHeight(bannerPixels_);
    if (attached_) return;
    attached_ = true;
    Director::get()->addFrameStartTask(kFrameTaskKey, [this] { frame(); });
}

void DesktopHostServices::detach() {
    if (!attached_) return;
    attached_ = false;
    // The director may already have ended, so it is looked up without creating one. Only an
    // overlay that is still ours is taken out of it.
    if (Director* d = Director::getIfExists()) {
        d->removeFrameStartTask(kFrameTaskKey);
        if (overlay_ && d->getOverlay() == overlay_.get()) d->setOverlay(nullptr);
    }
    overlay_ = nullptr;
    panel_ = nullptr;
    // Answers still waiting are dropped here, so the screens that asked will not hear back.
    answers_.clear();
}

DesktopOverlay* DesktopHostServices::overlay() {
    if (!attached_) return nullptr;
    Director* d = Director::get();
    // The director's end took it down with everything else: a new one is made.
    if (overlay_ && d->getOverlay() != overlay_.get()) overlay_ = nullptr;
    if (!overlay_) {
        overlay_ = DesktopOverlay::create();
        d->setOverlay(overlay_.get());
    }
    return overlay_.get();
}

// Appended rather than "literal" + string: GCC 12 warns falsely (-Wrestrict) at -O3.
std::string DesktopHostServices::coinsText(int coins) {
    std::string text(1, '+');
    text.append(std::to_string(coins)).append(" coins");
    return text;
}

std::string DesktopHostServices::invitedText(const std::string& name) {
    std::string text = "Invitation sent to ";
    return text.append(name);
}

std::string DesktopHostServices::loggedInText(const std::string& name) {
    std::string text = "Logged in as ";
    return text.append(name).append(" (sandbox Facebook)");
}

std::string DesktopHostServices::openedText(const std::string& what, bool browser) {
    std::string text = browser ? "Opening " : "No browser here: ";
    return text.append(what);
}

// Does nothing while detached. The text is then lost, not kept for later.
void DesktopHostServices::notice(const std::string& text, float seconds) {
    if (DesktopOverlay* o = overlay()) o->showNotice(text, seconds);
}

void DesktopHostServices::toggleNetwork() {
    online_ = !online_;
    QVLOG("desktop network is now %s (F2 toggles)", online_ ? "online" : "offline");
}

// Runs once at the start of each director frame. Answers go first, so a banner change they cause
// is already in place when placeBanner() runs.
void DesktopHostServices::frame() {
    runAnswers();
    reapChildren();
    placeBanner();
    // Game time, so a paused game holds the store's answer back.
    Director* director = Director::get();
    if (!director->isPaused()) store_.advance(director->getDeltaTime());
    // Measured on the steady clock, unlike the store, so a trip also ends while the game is
    // paused. The flag is cleared before the entries are called, so a link opened from inside them
    // can start a new trip.
    if (tripPending_ && std::chrono::steady_clock::now() >= tripEnd_) {
        tripPending_ = false;
        // Back from the browser, as a phone would be.
        HostEntries::pause();
        HostEntries::resume();
    }
}

void DesktopHostServices::placeBanner() {
    // overlay() would create one if missing, so this test keeps frames without a banner from
    // making an overlay for nothing.
    if (!bannerCreated_ && !overlay_) return;  // nothing to show or take down yet
    DesktopOverlay* o = overlay();
    if (!o) return;
    // The strip needs both addBannerAds() and showAd(true), in either order; until then it is kept
    // hidden.
    if (!bannerCreated_ || !bannerWanted_) {
        o->hideBanner();
        return;
    }
    // In the overlay it stays where it is while the screens below change.
    Director* d = Director::get();
    Size frame = d->getFrameSize();
    // Converts frame pixels to design points. With a 169 px banner, a 1920 px high frame and a
    // design height of 960, this gives 169 * 960 / 1920 = 84.5. A zero frame height gives 0
    // instead of a division by zero.
    float points = frame.height > 0 ? static_cast<float>(bannerPixels_) * d->getWinSize().height / frame.height : 0;
    o->showBanner(points);
}

void DesktopHostServices::appendAnalytics(const std::string& line) {
    // The name is joined on directly, so dataDir_ must end with a slash. The file is opened and
    // closed for each record, so a line is handed to the system before the call returns.
    std::ofstream out(dataDir_ + kAnalyticsFile, std::ios::app);
    if (!out) {
        QVLOG("cannot append to %s%s", dataDir_.c_str(), kAnalyticsFile);
        return;
    }
    out << line << '\n';
}

void DesktopHostServices::showAd(bool show) {
    // Only the wish is stored here. If no banner has been created yet, it takes effect when
    // addBannerAds() runs.
    bannerWanted_ = show;
    placeBanner();
}

void DesktopHostServices::addBannerAds() {
    bannerCreated_ = true;
    QVLOG("desktop banner created (%d px)", bannerPixels_);
    placeBanner();
}

void DesktopHostServices::loadInterstitialAd() { QVLOG("desktop interstitial preloaded"); }

void DesktopHostServices::showInterstitialAd() {
    if (DesktopOverlay* o = overlay()) o->showInterstitial();
}

void DesktopHostServices::logFlurryEvent(const std::string& name) { appendAnalytics(jsonLine({{"event", name}})); }

void DesktopHostServices::logFlurryEventWithParameter(const std::string& event, const std::string& name1,
                                                      const std::string& value1, const std::string& name2,
                                                      const std::string& value2, const std::string& name3,
                                                      const std::string& value3, const std::string& name4,
                                                      const std::string& value4) {
    std::vector<std::pair<std::string, std::string>> params;
    // Pointers avoid copying the strings into the list. A pair is kept or dropped by its name
    // alone: ("level", "3") is written, while ("", "3") is not.
    for (auto [n, v] : {std::pair(&name1, &value1), std::pair(&name2, &value2), std::pair(&name3, &value3),
                        std::pair(&name4, &value4)})
        if (!n->empty()) params.emplace_back(*n, *v);
    appendAnalytics(jsonLine({{"event", event}}, params));
}

// Written to the same file as the events, but with a "userId" key instead of "event", which is how
// a reader tells the two apart.
void DesktopHostServices::changeFlurryUserId(const std::string& id) { appendAnalytics(jsonLine({{"userId", id}})); }

void DesktopHostServices::showRateus() {
    QVLOG("desktop rating prompt (would ask the player to rate the game)");
    notice("Rating prompt: the player would be asked to rate the game");
}

bool DesktopHostServices::spawnOpener(const std::string& url) {
    if (!hasExecutable("xdg-open")) {
        QVLOG("would open %s (no xdg-open here)", url.c_str());
        return false;
    }
    std::string program = "xdg-open";
    // The URL is a single argument and no shell parses it, so characters such as & or ? reach the
    // opener unchanged. The list must end with a null pointer.
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // Returns the error number directly instead of setting errno. Zero means that the process was
    // started, not that a page was shown.
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        QVLOG("xdg-open could not start (error %d) for %s", rc, url.c_str());
        return false;
    }
    // Remembered so that reapChildren() can collect the exit status; otherwise the finished opener
    // would stay behind as a zombie.
    children_.push_back(pid);
    QVLOG("opening %s", url.c_str());
    return true;
}

void DesktopHostServices::reapChildren() {
    for (std::size_t i = 0; i < children_.size();) {
        int status = 0;
        // WNOHANG keeps this from stalling the frame: 0 means still running, the pid means
        // finished, and a negative result means there is nothing left to wait for. The last two
        // drop the entry.
        pid_t r = waitpid(children_[i], &status, WNOHANG);
        if (r == children_[i] || r < 0)
            children_.erase(children_.begin() + static_cast<long>(i));
        else
            ++i;
    }
}

void DesktopHostServices::startLinkTrip() {
    // The game locks the screen after asking for a link and unlocks it when the app comes
    // back; the trip happens a little later, never inside the game's own call.
    tripPending_ = true;
    // A second link during a trip moves the end further out, so the two share one pause and
    // resume.
    tripEnd_ = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kLinkTripSeconds));
}

void DesktopHostServices::openLink(const std::string& url) {
    // The opener runs first because its result picks the wording. The trip follows even when
    // nothing could be opened, since the game waits for the app to come back.
    notice(openedText(url, spawnOpener(url)));
    startLinkTrip();
}

void DesktopHostServices::openFacebookUrl() {
    QVLOG("desktop: would open the game's Facebook page");
    notice("Would open the game's Facebook page");
    startLinkTrip();
}

void DesktopHostServices::openRateUsUrl() {
    QVLOG("desktop: would open the game's store page");
    notice("Would open the game's store page");
    startLinkTrip();
}

void DesktopHostServices::sendInAppRequest(int kind, const std::string& productId) {
    // The outcome arrives through storeAnswered(), the callback registered in the constructor.
    store_.request(kind, productId);
    // Until the store answers.
    notice(kPurchasingText, 0);
}

void DesktopHostServices::storeAnswered(const std::string& productId, SandboxStore::Mode mode) {
    const QVShopScreen::Product* product = QVShopScreen::productForId(productId);
    // A completed purchase replaces the waiting notice with the coins. Any other mode, or a
    // product id the shop does not know, just removes it, since that notice has no time limit of
    // its own.
    if (mode == SandboxStore::Mode::Complete && product) {
        notice(coinsText(product->coins));
    } else if (DesktopOverlay* o = overlay()) {
        // The game says what went wrong in a dialog of its own.
        o->hideNotice();
    }
}

// ---------------------------------------------------------------------------
// Facebook, through the sandbox

void DesktopHostServices::later(std::function<void()> answer) { answers_.push_back(std::move(answer)); }

void DesktopHostServices::runAnswers() {
    if (answers_.empty()) return;
    // An answer may lead the game to ask again; that one waits for the next frame.
    std::vector<std::function<void()>> due;
    // Swapping also keeps the loop valid: an answer that calls later() appends to answers_, not to
    // the vector being walked.
    due.swap(answers_);
    for (auto& answer : due) answer();
}

// panel_ can still point to a panel that is closing or has left the overlay. Both count as no
// panel, so callers should ask here and not test panel_ directly.
SandboxLoginPanel* DesktopHostServices::loginPanel() const {
    if (!panel_ || panel_->isClosing() || !panel_->getParent()) return nullptr;
    return panel_.get();
}

bool DesktopHostServices::cancelLogin() {
    SandboxLoginPanel* panel = loginPanel();
    if (!panel) return false;
    panel->cancel();
    return true;
}

// Each path leads to a queued answer or to an open panel whose callbacks queue one. Network,
// session and overlay are checked in that order, so being offline wins even over a stored session.
void DesktopHostServices::connectToFB(ScreenHandle screen) {
    if (!online_) {
        later([screen] { HostEntries::addNoNetworkDialogForFacebookCommmonScreen(screen); });
        return;
    }
    // Logged in already: Facebook answers without asking again.
    if (std::optional<SandboxSocial::Person> me = social_.session()) {
        // The person is copied into the closure, because the local optional is gone by the time
        // the answer runs.
        later([this, me = *me, screen] { answerProfile(me, screen); });
        return;
    }
    DesktopOverlay* o = overlay();
    if (!o) {
        QVLOG("no overlay for the sandbox login: answering a cancel");
        later([screen] { HostEntries::faceBookLoginCancel(screen); });
        return;
    }
    // One dialog at a time: whoever asked before is told the login was cancelled.
    cancelLogin();
    std::vector<std::string> names;
    for (const SandboxSocial::Person& p : social_.players()) names.push_back(p.name);
    SandboxLoginPanel* panel = SandboxLoginPanel::create(
        names, [this, screen](const std::string& name) { loginPicked(name, screen); },
        [this, screen] { later([screen] { HostEntries::faceBookLoginCancel(screen); }); });
    // Without a panel no callback could ever fire, so the cancel is queued here to keep the screen
    // from waiting for good.
    if (!panel) {
        later([screen] { HostEntries::faceBookLoginCancel(screen); });
        return;
    }
    o->addChild(panel, kLoginPanelZ);
    panel_ = panel;
    QVLOG("sandbox Facebook login shown (%zu names on this machine)", names.size());
}

void DesktopHostServices::loginPicked(const std::string& name, ScreenHandle screen) {
    std::optional<SandboxSocial::Person> me = social_.login(name, static_cast<std::int64_t>(std::time(nullptr)));
    // A name the sandbox does not accept is reported to the game as a cancelled login.
    if (!me) {
        later([screen] { HostEntries::faceBookLoginCancel(screen); });
        return;
    }
    QVLOG("sandbox Facebook login: %s (%s)", me->name.c_str(), me->id.c_str());
    notice(loggedInText(me->name));
    later([this, me = *me, screen] { answerProfile(me, screen); });
}

// Shared by a fresh login and an existing session. It runs from the answer queue, so the token is
// stamped with the time of the answer, not of the request.
void DesktopHostServices::answerProfile(const SandboxSocial::Person& me, ScreenHandle screen) {
    // As Facebook's: the picture on the picture service under the player's id, and an access
    // token (the first further string) that the game's sign-in carries to the server.
    const std::string token = social_.accessToken(me, static_cast<std::int64_t>(std::time(nullptr)));
    HostEntries::getUserInfo(me.name, me.id, kSandboxGender, QVProfileImageManager::facebookPictureUrl(me.id), "",
                             token, "", screen);
}

void DesktopHostServices::fetchFriendsList(ScreenHandle screen) {
    if (!online_) {
        later([screen] { HostEntries::addNoNetworkDialogForFacebookCommmonScreen(screen); });
        return;
    }
    later([this, screen] {
        // The network is checked when the game asks, but the session only when the answer runs, so
        // a login or logout in between counts.
        std::optional<SandboxSocial::Person> me = social_.session();
        if (!me) {
            HostEntries::addDialogIfFreindlistIsNull(screen);
            return;
        }
        SandboxSocial::Friends friends = social_.friendsOf(*me);
        // Names and ids are parallel lists: the same index must mean the same person, so always
        // append to both together. A player without friends still gets addFriendsList(), with
        // empty lists; the dialog above is only for a missing session.
        std::vector<std::string> outNames, outIds, inNames, inIds;
        for (const auto& p : friends.withoutGame) {
            outNames.push_back(p.name);
            outIds.push_back(p.id);
        }
        for (const auto& p : friends.withGame) {
            inNames.push_back(p.name);
            inIds.push_back(p.id);
        }
        HostEntries::addFriendsList(outNames, outIds, inNames, inIds, screen);
    });
}

void DesktopHostServices::logoutOfFB() {
    // Ends the session only. An answer already queued by connectToFB() holds its own copy of the
    // person and still arrives.
    social_.logout();
    QVLOG("sandbox Facebook session ended (the friend graph stays)");
}

// The game gets no answer through HostEntries for an invitation; the player only sees a notice.
void DesktopHostServices::sendAppRequest(const std::string& facebookId) {
    if (!online_) {
        notice(kNoNetworkInviteText);
        return;
    }
    std::string name = social_.nameOf(facebookId);
    // An id missing from the graph stands in for the name, so an unknown "42" shows "Invitation
    // sent to 42" and is recorded under that name too.
    if (name.empty()) name = facebookId;
    if (std::optional<SandboxSocial::Person> me = social_.session())
        social_.recordInvitation(*me, {facebookId, name}, static_cast<std::int64_t>(std::time(nullptr)));
    else
        QVLOG("sandbox invitation to %s without a session: not recorded", facebookId.c_str());
    notice(invitedText(name));
}
