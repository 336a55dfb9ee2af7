// QVGameManager: the multiplayer games. The list is not saved anywhere: every good poll
// answer builds it again from the server, so the last answer handled wins; a failed poll
// keeps the last good list.

#include <rapidjson/document.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "services/KeyValueStore.h"

#include "Classes/QVGameManager.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"
#include "Classes/QVServerRequest.h"
#include "Protocol/Messages.h"

using protocol::EndpointId;

namespace {

constexpr const char* kRefreshingText = "Refreshing Games....";
constexpr const char* kOfflineText = "No Network Connection";
// Both notices as the game words them (the first one's spelling included).
constexpr const char* kNoGamesNotice = "No Challeneges exist for ";
// Shown when a valid games answer leaves the list empty, whether the array had no entries or each
// one was skipped or too old.
constexpr const char* kAllStaleNotice = "No Challenges exist for ";
constexpr std::size_t kNoticeNameLength = 14;

// A new challenge pokes the opponent once the server has it.
constexpr const char* kChallengedSuffix = " challenged  you";
// Paid turns remembered; the oldest are forgotten first (a game is long over by then).
constexpr std::size_t kPaidTurnsKept = 64;

std::string answerTurnKey(const Challenge& c) { return c.challengeId.empty() ? "" : "answer " + c.challengeId; }

std::vector<std::string> paidTurns() {
    std::vector<std::string> out;
    rapidjson::Document doc;
    const std::string text = kite::KeyValueStore::get()->getString(QVKeys::kPaidTurnCoins, "[]");
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsArray()) return out;
    for (const auto& v : doc.GetArray())
        if (v.IsString()) out.emplace_back(v.GetString(), v.GetStringLength());
    return out;
}

void savePaidTurns(const std::vector<std::string>& keys) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const std::string& k : keys) writer.String(k.c_str(), static_cast<rapidjson::SizeType>(k.size()));
    writer.EndArray();
    kite::KeyValueStore::get()->setString(QVKeys::kPaidTurnCoins, std::string(buffer.GetString(), buffer.GetSize()));
    kite::KeyValueStore::get()->flush();
}

constexpr const char* kQuestionsFailedTitle = "Network error";
constexpr const char* kQuestionsFailedText = "Failed to load question for you";
constexpr const char* kLoadingQuestionsText = "Loading questions....";

}  // namespace

// ---- The list and the active game ----------------------------------------------

void QVGameManager::setActiveChallenge(Challenge* challenge) { activeChallenge = challenge; }

Challenge* QVGameManager::getChallengeForUserId(const std::string& userId) const {
    // A linear search in list order. The pointer is borrowed from challenges, which the next poll
    // answer empties, so a caller that keeps it longer has to retain it, as setActiveChallenge()
    // does.
    for (std::size_t i = 0; i < challenges.size(); ++i)
        if (challenges[i]->userId == userId) return challenges[i];
    return nullptr;
}

// ---- The poll ------------------------------------------------------------------

void QVGameManager::updateChallengeList(QVGamesListView* screen) {
    // With the key "0" the screen is not registered either, and an earlier registration stays in
    // place.
    if (getAPIKey() == "0") return;
    // Registered before the poll is sent, so the answer finds this screen. A null screen still
    // polls and fills challenges, but nothing is displayed. The flag must be set again here
    // because a session-out or no-users answer clears it.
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
    if (anyGameChecked && !list && playerNotices().endWaiting) playerNotices().endWaiting();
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

// A lost discard needs no handling: if the server still lists the game at the next poll, it is
// still too old and is discarded again.
void QVGameManager::discardOnOldChallengeDone(kite::Object*, kite::HttpResponse*) {}

// ---- Finished turns kept until the server has them --------------------------------

void QVGameManager::loadKeptTurns() {
    if (keptTurnsLoaded_) return;
    keptTurnsLoaded_ = true;
    keptTurns_.clear();
    rapidjson::Document doc;
    const std::string text = kite::KeyValueStore::get()->getString(QVKeys::kKeptTurns, "[]");
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsArray()) {
        QVLOG("the kept turns could not be read; none kept");
        return;
    }
    for (const auto& v : doc.GetArray())
        if (std::optional<KeptTurn> t = KeptTurn::fromJson(v)) keptTurns_.push_back(std::move(*t));
}

void QVGameManager::saveKeptTurns() {
    std::string text = "[";
    for (std::size_t i = 0; i < keptTurns_.size(); ++i) {
        if (i) text += ',';
        text += keptTurns_[i].toJson();
    }
    text += ']';
    kite::KeyValueStore* store = kite::KeyValueStore::get();
    store->setString(QVKeys::kKeptTurns, text);
    // On disk before the turn goes out: a game killed meanwhile still has it.
    store->flush();
}

KeptTurn QVGameManager::keepFinishedTurn(Challenge& challenge) {
    loadKeptTurns();
    const std::string player = getUserUUid();
    const bool answer = !(challenge.challengeStatus == "1" || challenge.challengeStatus.empty() ||
                          challenge.challengeStatus == "0");
    if (answer) {
        // The same game answered again before the first send got through: that first turn
        // is the one the server may already have, so it is the one sent.
        for (const KeptTurn& t : keptTurns_)
            if (t.answer && t.playerId == player && t.challengeId == challenge.challengeId &&
                t.opponentUserId == challenge.userId) {
                challenge.score = t.score;
                challenge.wonBy = t.wonBy;
                return t;
            }
    }
    KeptTurn turn;
    turn.turnUid = KeptTurn::makeTurnUid();
    turn.playerId = player;
    turn.answer = answer;
    turn.challengeId = answer ? challenge.challengeId : "";
    turn.opponentUserId = challenge.userId;
    turn.difficultyId = challenge.difficultyId;
    turn.categoryId = challenge.categoryId;
    turn.gameConfig = challenge.gameConfigJson(Challenge::kQuestionsPerGame);
    turn.score = challenge.score;
    turn.opponentScore = challenge.opponentScore;
    if (answer) {
        if (challenge.score > challenge.opponentScore)
            turn.wonBy = player;
        else if (challenge.score == challenge.opponentScore)
            turn.wonBy = "0";
        else
            turn.wonBy = challenge.userId;
        challenge.wonBy = turn.wonBy;
    }
    // A new challenge replaces one still kept against the same opponent: the server keeps
    // one open game per pair either way.
    std::erase_if(keptTurns_, [&](const KeptTurn& t) {
        return !answer && !t.answer && t.playerId == player && t.opponentUserId == turn.opponentUserId;
    });
    keptTurns_.push_back(turn);
    saveKeptTurns();
    return turn;
}

std::vector<KeptTurn> QVGameManager::keptTurnsOfPlayer() {
    loadKeptTurns();
    std::vector<KeptTurn> out;
    const std::string player = getUserUUid();
    for (const KeptTurn& t : keptTurns_)
        if (t.playerId == player) out.push_back(t);
    return out;
}

void QVGameManager::turnAcknowledged(const std::string& turnUid) {
    loadKeptTurns();
    const std::size_t before = keptTurns_.size();
    std::erase_if(keptTurns_, [&](const KeptTurn& t) { return t.turnUid == turnUid; });
    if (keptTurns_.size() != before) saveKeptTurns();
}

std::vector<std::string> QVGameManager::submitValuesOf(const KeptTurn& t) {
    const std::string score = std::to_string(t.score);
    if (t.answer)
        return {t.challengeId, t.opponentUserId, t.playerId, t.difficultyId, t.categoryId, score, t.wonBy, "1",
                t.gameConfig, "", t.turnUid};
    return {"", t.opponentUserId, t.opponentUserId, t.difficultyId, t.categoryId, t.gameConfig, "", score, "", "1",
            t.turnUid};
}

bool QVGameManager::acknowledges(kite::HttpResponse* response) {
    if (!response || !response->isSucceed()) return false;
    const long status = response->getResponseCode();
    // A refusal for good (the game ended meanwhile, a turn out of place): sending it again
    // would only be refused again. Not a session out, a time-out or a rate limit, which a
    // later send may get past.
    if (status >= 400 && status < 500 && status != 401 && status != 408 && status != 429) {
        QVLOG("a kept turn was refused (%ld); it is kept no more", status);
        return true;
    }
    if (status != 200) return false;
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(nullptr, response, document);
    if (document.IsNull()) return false;
    const std::string msg = QVJsonReader(document).optString(protocol::kMemberMsg.data()).value_or("");
    return !protocol::isSessionOut(msg);
}

void QVGameManager::resendKeptTurns() {
    if (getAPIKey() == "0" || getAPIKey().empty()) return;
    for (const KeptTurn& t : keptTurnsOfPlayer()) {
        if (std::find(turnsInFlight_.begin(), turnsInFlight_.end(), t.turnUid) != turnsInFlight_.end()) continue;
        const std::vector<std::string> values = submitValuesOf(t);
        const std::vector<std::string_view> views(values.begin(), values.end());
        kite::Ptr<QVGameManager> self(this);
        const std::string uid = t.turnUid;
        const bool sent = QVServerRequest::sendRequest(
            t.answer ? EndpointId::SubmitchallengeAnswer : EndpointId::SubmitchallengeNew, views,
            [self, uid](kite::HttpResponse* response) { self->resendDone(uid, response); });
        if (sent) turnsInFlight_.push_back(uid);
    }
}

void QVGameManager::resendDone(const std::string& turnUid, kite::HttpResponse* response) {
    std::erase(turnsInFlight_, turnUid);
    // This manager may have been replaced by a sign-out meanwhile: the kept turns are the
    // store's, so the current manager drops it.
    QVGameManager* current = sharedManagerIfExists();
    if (!current || !acknowledges(response)) return;
    KeptTurn sent;
    for (const KeptTurn& t : current->keptTurnsOfPlayer())
        if (t.turnUid == turnUid) sent = t;
    current->turnAcknowledged(turnUid);
    QVLOG("a kept turn reached the server");
    if (!sent.turnUid.empty() && !sent.answer && response->getResponseCode() == 200) {
        const std::string text = current->getUserName() + kChallengedSuffix;
        QVServerRequest::sendRequest(EndpointId::Poke, {sent.opponentUserId, text}, [](kite::HttpResponse*) {});
    }
    current->Refresh();
}

// ---- A challenge turn's coins ------------------------------------------------------

bool QVGameManager::turnCoinsPaid(const std::string& turnKey) {
    const std::vector<std::string> paid = paidTurns();
    return std::find(paid.begin(), paid.end(), turnKey) != paid.end();
}

void QVGameManager::beginChallengeTurn(const Challenge& challenge) {
    turnInPlay_ = answerTurnKey(challenge);
    turnCoinsWithheld_ = !turnInPlay_.empty() && turnCoinsPaid(turnInPlay_);
}

QVGameManager::TurnCoins::TurnCoins(QVGameManager& manager, bool multiplayer) : manager_(manager) {
    Challenge* c = manager.getActiveChallenge();
    if (!multiplayer || !c || manager.turnInPlay_.empty() || answerTurnKey(*c) != manager.turnInPlay_) return;
    if (manager.turnCoinsWithheld_) {
        manager.withholdCredits_ = true;
        return;
    }
    // The first answer judged makes the turn paid; the rest of this round still pays, as
    // the turn was announced unpaid.
    std::vector<std::string> paid = paidTurns();
    if (std::find(paid.begin(), paid.end(), manager.turnInPlay_) != paid.end()) return;
    paid.push_back(manager.turnInPlay_);
    if (paid.size() > kPaidTurnsKept) paid.erase(paid.begin(), paid.end() - kPaidTurnsKept);
    savePaidTurns(paid);
}

QVGameManager::TurnCoins::~TurnCoins() { manager_.withholdCredits_ = false; }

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
    if (sent && playerNotices().showWaiting) playerNotices().showWaiting(kLoadingQuestionsText);
    return sent;
}

void QVGameManager::getquestionsCompleted(kite::HttpResponse* response, const std::function<void()>& loaded) {
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(nullptr, response, document);
    QVJsonReader answer(document);
    const std::string msg = answer.string(protocol::kMemberMsg.data());
    const PlayerNotices& notices = playerNotices();
    auto failed = [&](const std::string& title, const std::string& message) {
        if (notices.showFailure) notices.showFailure(title, message);
    };
    if (!answer.ok()) return failed(kQuestionsFailedTitle, kQuestionsFailedText);
    if (QVServerRequest::isSessionOut(msg)) {
        QVLOG("session out (%s)", msg.c_str());
        failed(kQuestionsFailedTitle, kQuestionsFailedText);
        QVServerRequest::resetIdentity(QVSessionReset::EmptyKey);
        return;
    }
    if (getAPIKey() == "0") failed("Failed", "Invalid ApiKey");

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
        return failed(kQuestionsFailedTitle, kQuestionsFailedText);
    }
    currentChapter = category;
    for (std::size_t i = 0; i < read.size(); ++i) challenge->questions[i] = read[i];
    if (notices.endWaiting) notices.endWaiting();
    if (loaded) loaded();
}
