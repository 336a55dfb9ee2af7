// QVGameManager: sign-in and sign-out. The identity lives in the key-value store only
// (QVKeys); the manager keeps no copy of it.

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>

#include "Android/CommonUtils.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVAnswers.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"
#include "Classes/QVServerRequest.h"
#include "services/KeyValueStore.h"

using protocol::EndpointId;

namespace {

constexpr const char* kSigninFailedTitle = "Server error";
constexpr const char* kSigninFailedText = "Unable login to Quorvix server";

}  // namespace

// ---- Guest sign-in -------------------------------------------------------------

std::string QVGameManager::guestNameFor(long generatorValue) {
    char name[32];
    std::snprintf(name, sizeof name, "Guest_%06ld", generatorValue % 1000000);
    return name;
}

std::string QVGameManager::makeGuestName() {
    username = guestNameFor(lrand48());
    kite::KeyValueStore::get()->setString(QVKeys::kUserName, username);
    return username;
}

bool QVGameManager::sendGuestSignin(GuestSigninForm form, kite::Object* target, kite::HttpRequest::Handler handler) {
    // userId, facebookId, gender, name, facebookThumbnail, then the push id of the form.
    if (form == GuestSigninForm::Android) {
        const std::string pushId = QVKeys::androidPushId();
        return QVServerRequest::sendRequest(EndpointId::SigninGuestAndroid, {"", "", "", username, "", pushId},
                                            target, handler);
    }
    const std::string token = QVKeys::pushNotificationDeviceToken();
    return QVServerRequest::sendRequest(EndpointId::SigninGuestIos, {"", "", "", username, "", token}, target,
                                        handler);
}

void QVGameManager::guestLogin(RankLoad repeat) {
    if (!isNetworkConnected()) return;
    pendingRankLoad = repeat;
    friends.clear();
    makeGuestName();
    sendGuestSignin(GuestSigninForm::Ios, this, &QVGameManager::guestLoginCompleted);
}

void QVGameManager::guestLoginCompleted(kite::Object* sender, kite::HttpResponse* response) {
    if (!isNetworkConnected()) return;
    const std::optional<QVSigninAnswer> account = readSigninAnswer(sender, response);
    if (!account) {
        // No account in the answer: the same end as no answer at all.
        if (playerNotices().showFailure) playerNotices().showFailure(kSigninFailedTitle, kSigninFailedText);
        return;
    }
    storeGuestSignin(*account);
    kite::KeyValueStore::get()->flush();

    const RankLoad repeat = pendingRankLoad;
    pendingRankLoad = RankLoad::None;
    if (repeat != RankLoad::None && repeatRankLoad) repeatRankLoad(repeat);
}

// ---- Identity ------------------------------------------------------------------

bool QVGameManager::resetUser(const std::string& userId, const std::string& facebookId,
                              const std::string& facebookName, const std::string& apiKey,
                              const std::string& facebookUrl) {
    kite::KeyValueStore* store = kite::KeyValueStore::get();
    store->setString(QVKeys::kUserId, userId);
    store->setString(QVKeys::kFacebookId, facebookId);
    store->setString(QVKeys::kFacebookName, facebookName);
    store->setString(QVKeys::kApiKey, apiKey);
    store->setString(QVKeys::kFacebookUrl, facebookUrl);
    store->flush();
    return true;
}

// ---- Sign-out ------------------------------------------------------------------

void QVGameManager::logout() {
    // This instance is forgotten below; keep it until the last line here has run.
    kite::Ptr<QVGameManager> self(this);
    QVServerRequest::send(EndpointId::Signout, {}, this, &QVGameManager::LoginOutDone);
    resetUser("0", "", "", "0", "");
    kite::KeyValueStore* store = kite::KeyValueStore::get();
    store->setBool(QVKeys::kIsFacebookLoggedIn, false);
    // The next manager reads its coins and progress from the file, and topic purchases
    // live in the store: what changed in memory since the last save must reach both first.
    saveLevelData([](bool saved) {
        if (!saved) QVLOG("progress could not be saved before sign-out");
    });
    store->flush();
    // The next account starts without this one's friends (the next manager reads the file).
    setFriends({});

    if (sharedManagerIfExists() == this) purgeSharedManager();
    if (facebookLoginOut) facebookLoginOut();
    store->flush();

    if (QVGameManager* fresh = sharedManager()) fresh->challenges.clear();
}

void QVGameManager::LoginOutDone(kite::Object*, kite::HttpResponse*) {}
