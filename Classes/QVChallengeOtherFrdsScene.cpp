/*
 * Lets the player send the round just played to a further Facebook friend. A tap on a row looks
 * the friend up on the server; onGamePlayRequestCompleted() checks the answer and keeps the
 * friend's details, sendPlayRequest() builds a new challenge from the active one, and
 * submitChallengePost() sends it. When that request completes, the opponent is poked and the
 * friend leaves the lists. The steps are chained through callbacks and share the selected...
 * members and newChallenge, so each step relies on what the one before it stored.
 */
#include "Classes/QVChallengeOtherFrdsScene.h"

#include <rapidjson/document.h>

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/FacebookFriendCell.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"
#include "Classes/QVServerRequest.h"
#include "Classes/RequestFailure.h"

using namespace kite;
using protocol::EndpointId;

namespace {

constexpr const char* kLookupFailedTitle = "Network error";
constexpr const char* kUserMissingText = "Facebook User  not exit";
constexpr const char* kLoginFailedText = "Failed to login ,try again";
constexpr const char* kTransferFailedTitle = "Quorvix";
constexpr const char* kTransferFailedText = "Network Error";
constexpr const char* kInvalidKeyTitle = "Failed";
constexpr const char* kInvalidKeyText = "Invalid ApiKey";
constexpr const char* kAlreadyPlayingTitle = "Quorvix Quest";
constexpr const char* kAlreadyPlayingText = "You are already playing against this player ";
constexpr const char* kFoundText = "found friend ";
constexpr const char* kSubmittingText = "Submitting...";

// May be null, so callers test the result before using it.
QVGameManager* manager() { return QVGameManager::sharedManager(); }

}  // namespace

Scene* QVChallengeOtherFrdsScene::scene() { return sceneWithScreen<QVChallengeOtherFrdsScene>(); }

QVChallengeOtherFrdsScene* QVChallengeOtherFrdsScene::create() {
    return createAutoreleased<QVChallengeOtherFrdsScene>();
}

bool QVChallengeOtherFrdsScene::init() {
    if (!QVFacebookFriendListScreen::init()) return false;
    facebookLogin();
    if (QVGameManager* m = manager()) m->friendPickerForChallenge = true;
    playTabSelected = true;
    return true;
}

void QVChallengeOtherFrdsScene::onEnterTransitionDidFinish() {
    QVFacebookFriendListScreen::onEnterTransitionDidFinish();
    logFlurryEvent("Challenge more friends - Multiplayer");
}

void QVChallengeOtherFrdsScene::tableCellTouched(TableView*, TableViewCell* touched) {
    auto* cell = dynamic_cast<FacebookFriendCell*>(touched);
    if (!cell) return;
    sendPlayRequestInvitation(cell->friendId, cell->friendName);
    // The Facebook id is kept because the lookup answer is read only for the server's own user id,
    // and removeUserFromFrdList() needs the Facebook one to find the tapped row again.
    selectedFacebookId = cell->friendId;
}

void QVChallengeOtherFrdsScene::onGamePlayRequestCompleted(Object* sender, HttpResponse* response) {
    rapidjson::Document document(nullptr, 1024);
    if (!lookupAnswerUsable(sender, response, document)) return;
    QVJsonReader answer(document);
    // A missing msg becomes an empty text, which matches no refusal below, so the answer is then
    // judged by its user object.
    const std::string msg = answer.optString("msg").value_or("");
    if (msg == "Facebook user not exists") {
        addDialog(kLookupFailedTitle, kUserMissingText);
        remove();
        return;
    }
    // Only this text ends the session here; the reset leaves the key "0".
    if (RequestFailure::endIfSessionOut(msg, this, kLookupFailedTitle, kLoginFailedText, QVSessionReset::KeyZero,
                                         kDialogZ, QVSessionTexts::InvalidKeyOnly))
        return;
    if (QVKeys::apiKey() == "0") addDialog(kInvalidKeyTitle, kInvalidKeyText, kMessageZ);
    QVJsonReader user = answer.object("user");
    const std::string userId = user.string("userId");
    const std::string name = user.string("name");
    const std::string thumbnail = user.string("facebookThumbnail");
    QVGameManager* m = manager();
    // Tested after the three reads and before their first use, so a missing user object or member
    // ends the flow with a dialog instead of a challenge with blank details.
    if (!answer.ok() || !m) {
        remove();
        addDialog(kTransferFailedTitle, kTransferFailedText);
        return;
    }
    ActivtyIndicator::activityIndicatorOnScene(kFoundText + name, this);
    // A second round against the same opponent is refused here, before anything is created or
    // sent. The test uses the server's user id, which is known only from this answer.
    if (m->getChallengeForUserId(userId)) {
        remove();
        addDialog(kAlreadyPlayingTitle, kAlreadyPlayingText);
        return;
    }
    // Stored in members because the later steps run from other callbacks, after these local
    // strings are gone.
    selectedUserId = userId;
    selectedName = name;
    selectedThumbnail = thumbnail;
    sendPlayRequest();
}

void QVChallengeOtherFrdsScene::sendPlayRequest() {
    ActivtyIndicator::activityIndicatorOnScene(kSubmittingText, this);
    newChallenge = Challenge::create(selectedUserId, selectedName, selectedThumbnail);
    QVGameManager* m = manager();
    Challenge* played = m ? m->getActiveChallenge() : nullptr;
    // Both challenges are needed: the new one to send and the played one as the source of its
    // questions. If either is missing, newChallenge is reset and the indicator goes, so the player
    // can pick another friend.
    if (!newChallenge || !played) {
        QVLOG("no round to send to %s", selectedUserId.c_str());
        newChallenge = nullptr;
        remove();
        return;
    }
    // The friend gets the questions of the round already played, so the score sent along refers to
    // the same set.
    newChallenge->questions = played->questions;
    submitChallengePost();
}

void QVChallengeOtherFrdsScene::submitChallengePost() {
    QVGameManager* m = manager();
    Challenge* played = m ? m->getActiveChallenge() : nullptr;
    if (!played || !newChallenge) return;
    newChallenge->difficultyId = played->difficultyId;
    newChallenge->categoryId = played->categoryId;
    const std::string score = formatInt("%d", played->score);
    // This call also takes the indicator down, so it is more than a getter and has to come before
    // the send.
    const std::string config = createChallengeConfig();
    const std::string userConfig = createCommaSeparatedUserConfig();
    // The values are matched by position, so their order must stay as it is; the friend's user id
    // fills both the second and the third place. The score travels as text, 120 as "120".
    QVServerRequest::send(EndpointId::SubmitchallengeNewFriend,
                          {"", selectedUserId, selectedUserId, newChallenge->difficultyId, newChallenge->categoryId,
                           config, userConfig, score, "", "1"},
                          this, &QVChallengeOtherFrdsScene::submitchallengeDone);
}

void QVChallengeOtherFrdsScene::submitchallengeDone(Object* sender, HttpResponse* response) {
    // Cleared before the isRunning() test, so the finished round is forgotten even when the player
    // has already left the screen. In that case the refresh, the poke and the list update are
    // skipped.
    newChallenge = nullptr;
    if (!isRunning()) return;
    // The answer is not examined: the friend has the round either way.
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    if (QVGameManager* m = manager()) m->Refresh(0);
    pokeOpponent();
    removeUserFromFrdList(selectedUserId);
}

// Passes the full number of questions, so a round of six asks for a configuration of 6.
std::string QVChallengeOtherFrdsScene::challengeConfigFor(const Challenge& challenge) { return challenge.gameConfigJson(challenge.questions.size()); }

std::string QVChallengeOtherFrdsScene::createChallengeConfig() {
    // As on the game-sent screen, the indicator goes before the request leaves.
    remove();
    return newChallenge ? challengeConfigFor(*newChallenge) : std::string();
}

std::string QVChallengeOtherFrdsScene::createCommaSeparatedUserConfig() { return std::string(); }

// The message starts with the player's name, which comes from the manager; without one no poke is
// sent.
void QVChallengeOtherFrdsScene::pokeOpponent() {
    QVGameManager* m = manager();
    if (!m) return;
    QVServerRequest::send(EndpointId::Poke, {selectedUserId, m->getUserName() + kPokeSuffix}, this,
                          &QVChallengeOtherFrdsScene::pokeActionDone);
}

// The answer is read but nothing depends on it: the round was submitted before the poke went out.
void QVChallengeOtherFrdsScene::pokeActionDone(Object* sender, HttpResponse* response) {
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
}

void QVChallengeOtherFrdsScene::removeUserFromFrdList(const std::string& userId) {
    // The rows are found by the Facebook id of the row tapped; userId is the server's.
    auto drop = [this](Array<StringDict>& list) {
        // Runs from the end because removing a row shifts only the rows after it, which have been
        // visited. With three rows i takes 2, 1, 0; an empty list ends at once, without the
        // unsigned index wrapping into use. Duplicates of the id are removed too.
        for (std::size_t i = list.size(); i-- > 0;)
            if (list[i]->get("id") == selectedFacebookId) list.removeAt(i);
    };
    // Both lists have to lose the friend before the table reloads, otherwise one of them would
    // still offer a player who has just been challenged.
    drop(displayedFriends);
    drop(installedFriendList);
    QVLOG("challenged %s", userId.c_str());
    table->reloadData();
    reinitlist();
    remove();
}
