#include "Classes/QVFacebookCommom.h"

#include <rapidjson/document.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Android/CommonUtils.h"
#include "Classes/BlockingLayers.h"
#include "Classes/CommonUtils.h"
#include "Classes/HostServices.h"
#include "Classes/QVAnswers.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"
#include "Classes/QVServerRequest.h"
#include "Classes/RequestFailure.h"
#include "Classes/ScreenRegistry.h"
#include "services/KeyValueStore.h"

using protocol::EndpointId;

namespace {

QVGameManager* manager() { return QVGameManager::sharedManager(); }

// The keys "name" and "id" are the ones the lookup by id and the body of the friend check read
// back, so they must stay the same in all three places.
kite::StringDict* friendRecord(const std::string& name, const std::string& id) {
    kite::StringDict* record = kite::StringDict::create();
    record->set("name", name);
    record->set("id", id);
    return record;
}

}  // namespace

QVFacebookCommom::QVFacebookCommom() = default;
QVFacebookCommom::~QVFacebookCommom() = default;

bool QVFacebookCommom::init() { return QuorvixScene::init(); }

// ---- Hooks ---------------------------------------------------------------------------

void QVFacebookCommom::onCompleteLogin() { FetchFriendList(); }

void QVFacebookCommom::onCompleteLoadingFriendList() {}

void QVFacebookCommom::FacebookCancel() { ActivtyIndicator::PopIfActiveFromScene(this); }

void QVFacebookCommom::onScreenBack() {}

bool QVFacebookCommom::hasFacebookLogin() const { return HostServices::active()->hasFacebook(); }

// This and checkForNetWork are both virtual, so a derived screen can put a step of its own before
// the login at either point.
void QVFacebookCommom::facebookLoginStart() { checkForNetWork(); }

void QVFacebookCommom::checkForNetWork() { facebookLogin(); }

// ---- Login and profile -----------------------------------------------------------------

void QVFacebookCommom::facebookLogin() {
    // The registry's reference keeps this screen alive until the host answers.
    ScreenRegistry::Handle handle = ScreenRegistry::shared().registerScreen(this);
    HostServices::active()->connectToFB(handle);
}

void QVFacebookCommom::setFBUserInfo(const std::string& name, const std::string& id, const std::string& gender,
                                     const std::string& pictureUrl, const std::string& pushId,
                                     const std::string& extra1, const std::string& extra2, QVFacebookCommom* screen) {
    if (!screen) return;
    Profile& p = screen->FacebookProfile;
    p.userId = id;
    p.noSpaceUserName = name;
    p.userGender = gender;
    p.userName = name;
    p.userPictureUrl = pictureUrl;
    p.pushId = pushId;
    p.extra1 = extra1;
    p.extra2 = extra2;
    runLater(screen, [screen] { screen->facebookProfileInfoFetch(); });
}

void QVFacebookCommom::facebookProfileInfoFetch() {
    QVGameManager* m = manager();
    if (!m) return;
    // A key of "" is no account either: it is what an interim identity of a sign-in that
    // never finished leaves, and taking it as linked would send every request without a key.
    const std::string key = m->getAPIKey();
    if (key == "0" || key.empty()) {
        ActivtyIndicator::activityIndicatorOnScene(kFacebookSigningInText, this);
        logintoServer();
        return;
    }
    if (!m->friendPickerForChallenge) ActivtyIndicator::activityIndicatorOnScene(kFacebookSigningInText, this);
    if (m->getUserUUid() != FacebookProfile.userId) logintoServer();
    else onCompleteLogin();
}

void QVFacebookCommom::logintoServer() {
    QVGameManager* m = manager();
    if (!m) return;
    const std::string stored = m->getUserUUid();
    const std::string userId = stored == "0" ? std::string() : stored;
    const std::string pushId = QVKeys::androidPushId();
    const Profile& p = FacebookProfile;
    // Until the server answers, the account is known by the Facebook id alone; what was
    // stored before comes back if the answer fails or arrives after this screen left.
    // A sign-in sent again while one is awaited keeps the identity from before the first.
    if (!identityBeforeSignin_)
        identityBeforeSignin_ = StoredIdentity{stored, QVKeys::facebookId(), QVKeys::facebookName(),
                                               QVKeys::apiKey(), QVKeys::facebookUrl()};
    m->resetUser(p.userId, "0", "", "", p.userPictureUrl);
    QVServerRequest::send(EndpointId::SigninFacebook,
                          {userId, p.userId, p.noSpaceUserName, p.userGender, p.userPictureUrl, pushId, p.extra1}, this,
                          &QVFacebookCommom::onRavloServerLoginFacebookFinished);
    kite::KeyValueStore::get()->setBool(QVKeys::kIsFacebookLoggedIn, true);
}

void QVFacebookCommom::restoreIdentityBeforeSignin() {
    std::optional<StoredIdentity> before = std::exchange(identityBeforeSignin_, std::nullopt);
    QVGameManager* m = manager();
    if (!before || !m) return;
    // Only over this sign-in's own interim identity: a later sign-in's stays.
    if (QVKeys::userId() != FacebookProfile.userId || !QVKeys::apiKey().empty()) return;
    m->resetUser(before->userId, before->facebookId, before->facebookName, before->apiKey, before->facebookUrl);
}

void QVFacebookCommom::onRavloServerLoginFacebookFinished(kite::Object* sender, kite::HttpResponse* response) {
    if (!isRunning()) {
        // The screen has gone: nothing is shown and the sign-in did not happen.
        restoreIdentityBeforeSignin();
        return;
    }
    const std::optional<QVSigninAnswer> account = readSigninAnswer(sender, response);
    if (!account) {
        restoreIdentityBeforeSignin();
        RequestFailure::show(this, kFacebookSigninFailedTitle, kFacebookSigninFailedText, RequestFailure::kTopZOrder);
        return;
    }
    identityBeforeSignin_.reset();
    QVGameManager* m = manager();
    if (!m) return;
    // The stored name is the Facebook one, whatever the server calls the player.
    storeSignin(*account, FacebookProfile.userId, FacebookProfile.userName, FacebookProfile.userPictureUrl);
    ChangeFlurryuserId(account->name);
    // The hook may leave this screen; keep it for the flush after.
    kite::Ptr<QVFacebookCommom> self(this);
    onCompleteLogin();
    kite::KeyValueStore::get()->flush();
}

// ---- Friend list -------------------------------------------------------------------------

void QVFacebookCommom::FetchFriendList() {
    // Each host call needs a handle of its own: the one used for the login has been answered by
    // now, and a further answer to it would be ignored.
    ScreenRegistry::Handle handle = ScreenRegistry::shared().registerScreen(this);
    HostServices::active()->fetchFriendsList(handle);
}

void QVFacebookCommom::addNotInstalledFriends(const std::string& name, const std::string& id,
                                              QVFacebookCommom* screen) {
    if (!screen) return;
    kite::StringDict* record = friendRecord(name, id);
    // One record goes into both lists, so a change made through one of them shows in the other.
    screen->friendList.push(record);
    screen->notInstalledFriendList.push(record);
}

void QVFacebookCommom::addInstalledFriends(const std::string& name, const std::string& id, QVFacebookCommom* screen) {
    if (!screen) return;
    kite::StringDict* record = friendRecord(name, id);
    screen->friendList.push(record);
    screen->installedFriendList.push(record);
}

void QVFacebookCommom::saveFrdList() {
    if (QVGameManager* m = manager()) m->setFriends(installedFriendList);
    else QVGameManager::saveFriendList(installedFriendList);
}

// Ids 12 and 34 give "12,34,", with the comma after the last one too; no records give an empty
// text.
std::string QVFacebookCommom::facebookIdsValue(const kite::Array<kite::StringDict>& records) {
    std::string ids;
    for (const auto& r : records) {
        ids += r->get("id");
        ids += ',';
    }
    return ids;
}

void QVFacebookCommom::validateFacebookList() {
    // Keeps the list as it was sent. The answer replaces installedFriendList, and comparing the
    // two afterwards shows who was dropped.
    validationList.clear();
    for (const auto& r : installedFriendList) validationList.push(r.get());
    const std::string ids = facebookIdsValue(validationList);
    QVServerRequest::send(EndpointId::Getfacebookusers, {ids}, this, &QVFacebookCommom::onValidatingFriendListDone);
}

void QVFacebookCommom::onValidatingFriendListDone(kite::Object* sender, kite::HttpResponse* response) {
    rapidjson::Document doc(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, doc);
    QVJsonReader answer(doc);
    QVJsonReader ids = answer.array("facebookIds");
    if (answer.ok()) {
        // The server's order; an id listed twice gives its record twice, one it does not
        // list drops the friend from the play tab...
        // Looked up by id rather than by walking the list for each answer: 5,000 friends
        // are 25 million comparisons the other way. The first record of an id is its record.
        std::unordered_map<std::string, kite::StringDict*> byId;
        byId.reserve(installedFriendList.size());
        for (const auto& r : installedFriendList)
            if (r) byId.emplace(r->get("id"), r.get());
        kite::Array<kite::StringDict> confirmed;
        std::unordered_set<std::string> confirmedIds;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const rapidjson::Value* v = ids.at(i).value();
            if (!v || !v->IsString()) continue;
            auto found = byId.find(std::string(v->GetString()));
            if (found == byId.end()) continue;
            confirmed.push(found->second);
            confirmedIds.insert(found->first);
        }
        installedFriendList = confirmed;
        // ...and into the invite tab.
        for (const auto& r : validationList)
            if (r && !confirmedIds.count(r->get("id"))) notInstalledFriendList.push(r.get());
    } else {
        QVLOG("no usable answer to the friend check; the lists stay as the host gave them");
    }
    onCompleteLoadingFriendList();
}

// Searches from the front and returns a borrowed pointer: the record stays valid as long as some
// list still holds it. An id that is not found gives null.
kite::StringDict* QVFacebookCommom::GetDictForFaceBookId(const kite::Array<kite::StringDict>* array,
                                                         const std::string& id) {
    if (!array) return nullptr;
    for (const auto& r : *array)
        if (r && r->get("id") == id) return r.get();
    return nullptr;
}

// ---- Logout and no network -----------------------------------------------------------------

void QVFacebookCommom::FacebookLoginOut() { HostServices::active()->logoutOfFB(); }

void QVFacebookCommom::addCustomNoNetworkDialog() {
    runLater(this, [this] { callActionAfterDelayForNetworkDialog(); }, 0);
}

void QVFacebookCommom::callActionAfterDelayForNetworkDialog() {
    // The indicator is taken off before the message goes up, so the player is not left with a wait
    // that nothing will end.
    ActivtyIndicator::PopIfActiveFromScene(this);
    addMessage(kFacebookNoNetworkTitle, kFacebookNoNetworkText, kFacebookNoNetworkZ);
}
