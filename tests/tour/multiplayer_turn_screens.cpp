// The screens of a multiplayer turn as tour entries: the topic selection with nothing
// bought (and its purchase alert and coins pop-up) and with everything bought (all four
// pages), the difficulty screen, the game-sent screen after a sent challenge and after a
// failed one, the result screen before and after its answers, the accept screen, and the
// local result won, lost and drawn. Server answers come from a script of this file, and
// the network is up while that script is the HTTP transport.

#include <string>

#include "backends/scripted/ScriptedTransport.h"
#include "core/Director.h"
#include "services/HttpClient.h"
#include "services/KeyValueStore.h"

#include "Protocol/Query.h"

#include "Classes/Challenge.h"
#include "Classes/HostServices.h"
#include "Classes/QVAcceptScren.h"
#include "Classes/QVGameManager.h"
#include "Classes/Dialogs.h"
#include "Classes/QVGameSentScene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLocalResultScene.h"
#include "Classes/QVNewGameScene.h"
#include "Classes/QVResultScreen.h"
#include "Classes/QVTopicSelectionScene.h"
#include "Classes/QuorvixScene.h"
#include "tour/GameTour.h"
#include "tour/Tour.h"

namespace {

// Built on first use and then the same object for the whole run. Its address matters: OnlineHost
// compares it with the installed transport, and successive entries script this one instance.
kite::ScriptedTransport& script() {
    static kite::ScriptedTransport transport;
    return transport;
}

// Online only while this file's script carries the requests: the next entry's launch puts
// the tour's offline transport back, and with it the silent host's answer.
class OnlineHost : public HostServices {
public:
    // Compares by address, so the answer is worked out afresh at each call. Another transport,
    // even a second ScriptedTransport, reads as offline.
    bool isNetworkConnected() override { return kite::HttpClient::get()->transport() == &script(); }
};
// Static because setActive is given its address, which is still needed after launchTurn has
// returned, while the entry's frames run.
OnlineHost& onlineHost() {
    static OnlineHost host;
    return host;
}

// Gives nullptr when no scene runs, when it has no children, or when its first child is another
// type of screen. The state functions below then do nothing, and the tour still takes their
// picture of whatever is showing.
template <class Screen>
Screen* runningScreen() {
    kite::Scene* running = kite::Director::get()->getRunningScene();
    if (!running || running->getChildren().empty()) return nullptr;
    return dynamic_cast<Screen*>(running->getChildren().front());
}

// Six questions as JSON, the right answer under Answer_A and repeated as text in CorrectAnswer.
// For i = 0 that is "What is 3 x 3?" with "9", for i = 5 "What is 8 x 8?" with "64".
std::string opponentConfig() {
    std::string json = R"({"Questions":[)";
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i + 3);
        json += std::string(i ? "," : "") + R"({"question":"What is )" + n + " x " + n + R"(?","Answer_A":")" +
                std::to_string((i + 3) * (i + 3)) + R"(","Answer_B":"1","Answer_C":"2","Answer_D":"3",)" +
                R"("CorrectAnswer":")" + std::to_string((i + 3) * (i + 3)) + R"(","ImagePath":""})";
    }
    // Encoded because setUpResult pastes the result inside a quoted JSON string, where the bare
    // quotes of this text would end the string early.
    return protocol::urlencode(json + "]}");
}

// A fresh game, signed in, in multiplayer mode, with a game against Maya as the active one.
QVGameManager* launchTurn(const qvtour::Frame& f) {
    // Has to come first: the launch puts the offline transport and the silent host back, which
    // would undo the install and setActive below.
    QVGameManager* manager = qvtour::launchGame(f);
    kite::ScriptedTransport& http = script();
    // The transport outlives each entry, so the answers scripted by the previous one must go
    // before the caller adds its own.
    http.clearScript();
    http.clear();
    http.install();
    HostServices::setActive(&onlineHost());
    qvtour::signInTourPlayer("700", "1000123", "Ada");
    // The script, the host and the sign-in are in place even without a manager. Callers that use
    // the result check it, the others go on to show their screen.
    if (!manager) return nullptr;
    manager->isMultiplayer = true;
    manager->randomGame = true;
    Challenge* game = Challenge::create("800", "Maya", "");
    game->categoryId = std::string("7");
    game->difficultyId = std::string("2");
    game->difficultyName = std::string("Medium");
    game->challengeId = std::string("C9");
    game->previousChallengeId = std::string("C8");
    game->challengeStatus = std::string("2");
    game->win = std::string("4");
    game->loss = std::string("3");
    game->score = 1140;
    game->opponentScore = 980;
    // For i = 0 this gives "What is 2 x 4?" with the options 8, 1, 11 and 21. correctAnswer holds
    // the text of the right option, not its letter.
    for (int i = 0; i < Challenge::kQuestionsPerGame; ++i) {
        Questions& q = game->questions[static_cast<std::size_t>(i)];
        q.question = "What is " + std::to_string(i + 2) + " x 4?";
        q.answerA = std::to_string((i + 2) * 4);
        q.answerB = std::to_string(i + 1);
        q.answerC = std::to_string(i + 11);
        q.answerD = std::to_string(i + 21);
        q.correctAnswer = q.answerA;
    }
    manager->setActiveChallenge(game);
    return manager;
}

// --- Topic selection ----------------------------------------------------------------------

kite::Scene* setUpTopics(const qvtour::Frame& f) {
    // 29 is less than the topic offered in the "alert" state costs, so confirming there brings up
    // the coins pop-up and not a purchase.
    if (QVGameManager* manager = launchTurn(f)) manager->coins = 29;
    replaceScreenWithoutTransition(QVTopicSelectionScene::scene());
    return nullptr;
}
void openSubtractionAlert() {
    if (auto* s = runningScreen<QVTopicSelectionScene>()) s->loadTopic(s->buttons[2]);
}
// Confirms the purchase alert that openSubtractionAlert left open, so the "nocoins" state has to
// follow "alert".
void confirmWithTooFewCoins() {
    if (auto* s = runningScreen<QVTopicSelectionScene>()) s->confirmAction(nullptr);
}

// The purchase flags are written after launchTurn, since each launch starts with empty settings,
// and before the scene is made, so that it finds all four topics bought.
kite::Scene* setUpTopicsBought(const qvtour::Frame& f) {
    if (QVGameManager* manager = launchTurn(f)) manager->coins = 340;
    kite::KeyValueStore* store = kite::KeyValueStore::get();
    for (const char* key : {QVKeys::kIsAddittionTopicPurchased, QVKeys::kIsSubtractionTopicPurchased,
                            QVKeys::kIsMultiplicationTopicPurchased, QVKeys::kIsMorwtopicPurchased})
        store->setBool(key, true);
    replaceScreenWithoutTransition(QVTopicSelectionScene::scene());
    return nullptr;
}
void nextTopicPage() {
    if (auto* s = runningScreen<QVTopicSelectionScene>()) s->showMoreTopic();
}

// --- New game, game sent ----------------------------------------------------------------------

kite::Scene* setUpNewGame(const qvtour::Frame& f) {
    launchTurn(f);
    // The answer is held back so that the request stays pending and the "loading" picture shows
    // the wait, not what follows it.
    script().on("/api/getquestions", kite::ScriptedAnswer(200, "{}").held());
    replaceScreenWithoutTransition(QVNewGameScene::scene());
    return nullptr;
}
void chooseMedium() {
    if (auto* s = runningScreen<QVNewGameScene>()) {
        if (QVGameManager* manager = QVGameManager::sharedManager())
            if (Challenge* c = manager->getActiveChallenge()) c->difficultyId = std::string("2");
        s->loadQuestionsFromServer();
    }
}

kite::Scene* setUpGameSent(const qvtour::Frame& f) {
    QVGameManager* manager = launchTurn(f);
    // Empties the "2" set by launchTurn. A manager is returned only after a challenge was made
    // active, which this dereference relies on.
    if (manager) manager->getActiveChallenge()->challengeStatus.clear();
    script().on("/api/submitchallenge", {200, R"({"msg":"Success"})"});
    script().on("/api/getgames", {200, R"({"msg":"Success","games":[],"currentDate":"0"})"});
    script().on("/api/poke", {200, R"({"msg":"Success"})"});
    replaceScreenWithoutTransition(QVGameSentScene::scene());
    return nullptr;
}

kite::Scene* setUpGameSentFailed(const qvtour::Frame& f) {
    QVGameManager* manager = launchTurn(f);
    if (manager) manager->getActiveChallenge()->challengeStatus.clear();
    // Fails in two ways at once: the status is an error and the body is HTML, not JSON.
    script().on("/api/submitchallenge", {502, "<html>Bad gateway</html>"});
    replaceScreenWithoutTransition(QVGameSentScene::scene());
    return nullptr;
}

// --- Results ------------------------------------------------------------------------------

kite::Scene* setUpResult(const qvtour::Frame& f) {
    launchTurn(f);
    kite::ScriptedTransport& http = script();
    http.on("/api/playchallenge", {200, R"({"msg":"Success"})"});
    // The keys must agree with values set elsewhere: K1 is the default key in TourIdentity, C8 the
    // previousChallengeId and C9 the challengeId from launchTurn. Change one of them and its
    // request no longer finds its answer here.
    http.on("getchallenge?APIKey=K1&challengeId=C8",
            {200, R"({"msg":"Success","challenges":{"challengeId":"C8","userScore":"1250","opponentScore":"900"}})"});
    http.on("getchallenge?APIKey=K1&challengeId=C9",
            {200, R"({"msg":"Success","challenges":{"challengeId":"C9","challengeStatus":"2","categoryId":"7",)"
                  R"("difficultyId":"2","difficultyName":"Medium","opponentScore":"1080.5","opponentGameConfig":")" +
                      opponentConfig() + R"("}})"});
    replaceScreenWithoutTransition(QVResultScreen::scene());
    return nullptr;
}
void proceed() {
    if (auto* s = runningScreen<QVResultScreen>()) s->proceedAction();
}

kite::Scene* setUpAccept(const qvtour::Frame& f) {
    launchTurn(f);
    replaceScreenWithoutTransition(QVAcceptScren::scene());
    return nullptr;
}

kite::Scene* setUpLocalResult(const qvtour::Frame& f) {
    launchTurn(f);
    replaceScreenWithoutTransition(QVLocalResultScene::scene());
    return nullptr;
}
// Changes the scores of the active challenge and then puts up a new result scene in place of the
// running one, so the outcome is shown from the start.
void showOutcome(int score, int opponentScore) {
    QVGameManager* manager = QVGameManager::sharedManager();
    Challenge* c = manager ? manager->getActiveChallenge() : nullptr;
    if (!c) return;
    c->score = score;
    c->opponentScore = opponentScore;
    replaceScreenWithoutTransition(QVLocalResultScene::scene());
}

// The states run in this order on one screen, each building on what the one before left.
qvtour::Registration topicsEntry({"QVTopicSelectionScene",
                                  setUpTopics,
                                  {{"", nullptr, 0.5f},
                                   {"alert", openSubtractionAlert, 0.5f},
                                   {"nocoins", confirmWithTooFewCoins, 0.5f}}});
// Each of the three nextTopicPage states moves on one page from the last. With every state named,
// the files read like QVTopicSelectionScene-bought-720x1280-page1.png.
qvtour::Registration topicsBoughtEntry({"QVTopicSelectionScene-bought",
                                        setUpTopicsBought,
                                        {{"page1", nullptr, 0.5f},
                                         {"page2", nextTopicPage, 0.5f},
                                         {"page3", nextTopicPage, 0.5f},
                                         {"page4", nextTopicPage, 0.5f}}});
qvtour::Registration newGameEntry({"QVNewGameScene",
                                   setUpNewGame,
                                   {{"", nullptr, 0.5f}, {"loading", chooseMedium, 0.5f}}});
// 0.8 seconds settle as 48 frames, against 30 for the usual 0.5.
qvtour::Registration gameSentEntry({"QVGameSentScene", setUpGameSent, {{"", nullptr, 0.8f}}});
// The failure dialog's OK: the turn stays kept and "SEND AGAIN" shows.
void acknowledgeSendFailure() {
    auto* s = runningScreen<QVGameSentScene>();
    if (!s) return;
    for (kite::Node* child : s->getChildren())
        if (auto* dialog = dynamic_cast<DialogOk*>(child)) dialog->Cancel(dialog->okItem);
}

// "retry" closes the dialog that the failed send brought up during the first state, so it cannot
// run alone.
qvtour::Registration gameSentFailedEntry({"QVGameSentScene-failed",
                                          setUpGameSentFailed,
                                          {{"", nullptr, 0.8f}, {"retry", acknowledgeSendFailure, 0.5f}}});
qvtour::Registration resultEntry({"QVResultScreen",
                                  setUpResult,
                                  {{"", nullptr, 0.5f}, {"loaded", proceed, 1.0f}}});
qvtour::Registration acceptEntry({"QVAcceptScren", setUpAccept, {{"", nullptr, 0.5f}}});
// "won" needs no function: launchTurn's scores, 1140 against 980, already make a win. The other
// two set 760 against 1180 and 900 each.
qvtour::Registration localResultEntry({"QVLocalResultScene",
                                       setUpLocalResult,
                                       {{"won", nullptr, 0.5f},
                                        {"lost", [] { showOutcome(760, 1180); }, 0.5f},
                                        {"draw", [] { showOutcome(900, 900); }, 0.5f}}});

}  // namespace
