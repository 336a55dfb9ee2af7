// QVGameManager: the multiplayer games. The list is not saved anywhere: every good poll
// answer builds it again from the server, so the last answer handled wins; a failed poll
// keeps the last good list.

#include <rapidjson/document.h>

#include <charconv>
#include <vector>

#include "Classes/BlockingLayers.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"
#include "Classes/QVServerRequest.h"
#include "Protocol/Messages.h"

using protocol::EndpointId;

namespace {

// Decimal seconds as the server writes them: digits only.
bool parseSeconds(const std::string& text, long long& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out >= 0;
}

constexpr const char* kRefreshingText = "Refreshing Games....";
constexpr const char* kOfflineText = "No Network Connection";
// Both notices as the game words them (the first one's spelling included).
constexpr const char* kNoGamesNotice = "No Challeneges exist for ";
constexpr const char* kAllStaleNotice = "No Challenges exist for ";
constexpr std::size_t kNoticeNameLength = 14;

constexpr const char* kQuestionsFailedTitle = "Network error";
constexpr const char* kQuestionsFailedText = "Failed to load question for you";
constexpr const char* kLoadingQuestionsText = "Loading questions....";

}  // namespace

// ---- The list and the active game ----------------------------------------------

void QVGameManager::setActiveChallenge(Challenge* challenge) { activeChallenge = challenge; }

Challenge* QVGameManager::getChallengeForUserId(const std::string& userId) const {
    for (std::size_t i = 0; i < challenges.size(); ++i)
        if (challenges[i]->userId == userId) return challenges[i];
    return nullptr;
}

// ---- The poll ------------------------------------------------------------------

void QVGameManager::updateChallengeList(QVGamesListView* screen) {
    if (getAPIKey() == "0") return;
    gameProgressScene = screen;
    challengeListActive = true;
    Refresh(0);
    if (screen) {
        screen->showStatus(kRefreshingText, true);
        screen->hideMessage();
    }
}

void QVGameManager::Refresh(float) {
    if (getAPIKey() == "0") return;
    QVServerRequest::send(EndpointId::Getgames, {""}, this, &QVGameManager::onGameRequestCompleted);
}

void QVGameManager::onGameRequestCompleted(kite::Object* sender, kite::HttpResponse* response) {
    // The list may sign the player out from here, which replaces this manager.
    kite::Ptr<QVGameManager> self(this);
    QVGamesListView* list = gameProgressScene;
    auto active = [&] { return list && challengeListActive; };

    if (active()) list->hideStatus();
    if (list) list->removeActivityIndicator();

    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    QVJsonReader answer(document);
    const std::string msg = answer.string(protocol::kMemberMsg.data());
    // A failed poll keeps the games of the last good answer, rows and records alike, so
    // the player never sees their games vanish and the rows still act; the offline text
    // goes over them once they are in place.
    auto failed = [&] {
        if (active()) {
            list->reloadTableView();
            list->showStatus(kOfflineText, false);
        }
    };
    if (!answer.ok()) return failed();

    if (protocol::isSessionOut(msg)) {
        challenges.clear();
        if (pollNoticePending) {
            pollNoticePending = false;
            if (active()) list->checkForSessionOut();
        }
        challengeListActive = false;
        return;
    }

    if (answer.has("users")) {
        // The player has no games: whatever the rows showed is gone.
        challenges.clear();
        if (answer.optString("users") == std::string(protocol::kUsersNoChallengeUsers)) {
            if (pollNoticePending && list) {
                const std::string fbId = getfacebookUserId();
                std::string notice = kNoGamesNotice + strtruncate(getUserName(), kNoticeNameLength);
                if (fbId == "0" || fbId.empty()) notice += " (Me)";
                if (active()) {
                    list->showMessage(notice);
                    list->hideSignedOut();
                }
            }
            if (active()) list->reloadTableView();
            challengeListActive = false;
        } else if (active()) {
            list->reloadTableView();
            list->showMessage("");
        }
        return;
    }

    if (!answer.has("games")) return;

    // Every game read before the list changes: one broken game fails the whole answer.
    QVJsonReader games = answer.array("games");
    struct Polled {
        kite::Ptr<Challenge> game;
        long long modified = 0;
    };
    std::vector<Polled> polled;
    polled.reserve(games.size());
    for (std::size_t i = 0; i < games.size() && answer.ok(); ++i) {
        Polled p;
        const QVJsonReader row = games.at(i);
        if (row.value()) p.game = Challenge::fromGamesRow(*row.value(), p.modified);
        if (!p.game) answer.fail();
        polled.push_back(std::move(p));
    }
    long long now = 0;
    if (!polled.empty() && !parseSeconds(answer.string("currentDate"), now)) answer.fail();
    if (!answer.ok()) {
        QVLOG("games answer without the members of every game; the last good list stays");
        return failed();
    }

    challenges.clear();
    pollNoticePending = true;
    if (active()) list->showMessage("");
    bool anyGameChecked = false;
    for (const Polled& p : polled) {
        Challenge* c = p.game.get();
        // Declined by both and never started: nothing to show.
        if (c->userStatus == "0" && c->opponentStatus == "0" && c->challengeStatus == "0") continue;

        const long long ageDays = (now - p.modified) / kSecondsPerDay;
        if (ageDays > kMaxGameAgeDays) {
            // Left alone while the opponent has yet to play: that game is theirs to end.
            if (c->turnId != c->userId) discardOnOldChallenge(c);
        } else {
            challenges.push(c);
        }
        anyGameChecked = true;
    }
    // Every game that got this far removes the indicator; with a list that is the list's
    // own (below), without one whatever the running screen shows.
    if (anyGameChecked && !list) ActivtyIndicator::PopIfActive();
    if (list) {
        if (active()) list->reloadTableView();
        if (getAPIKey() != "0" && challenges.empty()) {
            const std::string notice = kAllStaleNotice + strtruncate(getUserName(), kNoticeNameLength);
            if (active()) list->showMessage(notice);
        }
        list->removeActivityIndicator();
    }
}

void QVGameManager::discardOnOldChallenge(Challenge* challenge) {
    if (!challenge) return;
    QVServerRequest::send(EndpointId::Discardchallenge, {challenge->challengeId, challenge->userId}, this,
                          &QVGameManager::discardOnOldChallengeDone);
}

void QVGameManager::discardOnOldChallengeDone(kite::Object*, kite::HttpResponse*) {}

// ---- Questions of a new game -----------------------------------------------------

std::string QVGameManager::questionCategoriesFor(const std::string& categoryId) {
    if (categoryId.empty()) return "1,2,3,4,5,6,7";
    if (categoryId == "111") return "8,9,10,11,12,13,14,15";
    return categoryId;
}

bool QVGameManager::getquestions(std::function<void()> loaded) {
    Challenge* challenge = getActiveChallenge();
    if (!challenge) {
        QVLOG("no active challenge to load questions for");
        return false;
    }
    kite::Ptr<QVGameManager> self(this);
    const bool sent = QVServerRequest::sendRequest(
        EndpointId::Getquestions,
        {questionCategoriesFor(challenge->categoryId), challenge->difficultyId, "6"},
        [self, loaded = std::move(loaded)](kite::HttpResponse* response) {
            self->getquestionsCompleted(response, loaded);
        });
    if (sent) ActivtyIndicator::activityIndicatorOnScene(kLoadingQuestionsText);
    return sent;
}

void QVGameManager::getquestionsCompleted(kite::HttpResponse* response, const std::function<void()>& loaded) {
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(nullptr, response, document);
    QVJsonReader answer(document);
    const std::string msg = answer.string(protocol::kMemberMsg.data());
    if (!answer.ok()) return QVServerRequest::showFailure(nullptr, kQuestionsFailedTitle, kQuestionsFailedText);
    if (QVServerRequest::endIfSessionOut(msg, nullptr, kQuestionsFailedTitle, kQuestionsFailedText,
                                         QVSessionReset::EmptyKey))
        return;
    if (getAPIKey() == "0") QVServerRequest::showFailure(nullptr, "Failed", "Invalid ApiKey");

    // Everything read before anything is written: a short or broken answer changes nothing.
    QVJsonReader list = answer.array(protocol::kMemberQuestions.data());
    const std::string category = list.at(0).string("category");
    std::array<Questions, Challenge::kQuestionsPerGame> read;
    for (std::size_t i = 0; i < read.size(); ++i) {
        QVJsonReader q = list.at(i);
        read[i].question = q.string("question");
        read[i].answerA = q.string("optionA");
        read[i].answerB = q.string("optionB");
        read[i].answerC = q.string("optionC");
        read[i].answerD = q.string("optionD");
        read[i].correctAnswer = q.string("answer");
        read[i].imagePath = q.optString("image").value_or("");
        if (q.has("image") && !q.isNull("image") && !q.optString("image")) q.fail();
    }
    Challenge* challenge = getActiveChallenge();
    if (!answer.ok() || !challenge) {
        QVLOG("questions answer without six complete questions");
        return QVServerRequest::showFailure(nullptr, kQuestionsFailedTitle, kQuestionsFailedText);
    }
    currentChapter = category;
    for (std::size_t i = 0; i < read.size(); ++i) challenge->questions[i] = read[i];
    ActivtyIndicator::PopIfActive();
    if (loaded) loaded();
}
