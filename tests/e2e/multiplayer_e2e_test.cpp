// Whole multiplayer games against the real reference server on loopback, played by the
// real screens in the headless engine over the real libcurl transport.
//
// Two devices take turns in one process: each has its own writable directory (settings
// store, progress file, picture cache). A turn is one run of the app on that device: the
// game launched on its directory, played, then closed (the manager purged, the store
// flushed and forgotten), as a phone would. Frames are stepped by hand; while a request
// is out the test waits for its answer to arrive (never for a fixed time) and every wait
// is bounded by a frame count, so a server that never answers fails the test instead of
// hanging it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Director.h"
#include "core/Transition.h"
#include "menu/MenuItem.h"
#include "render/Label.h"
#include "services/FileUtils.h"
#include "services/HttpClient.h"
#include "services/KeyValueStore.h"

#include "Classes/Challenge.h"
#include "Classes/Dialogs.h"
#include "Classes/MenuItems.h"
#include "Classes/GameProgressCell.h"
#include "Classes/HostEntries.h"
#include "Classes/QVAcceptScren.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameProgressScene.h"
#include "Classes/QVGameSentScene.h"
#include "Classes/QVLocalResultScene.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QVNewGameScene.h"
#include "Classes/QVQuestionBankScene.h"
#include "Classes/QVResultScreen.h"
#include "Classes/QVSettings.h"
#include "Classes/QVTopicSelectionScene.h"
#include "Classes/QuorvixScene.h"
#include "Classes/ScreenRegistry.h"
#include "game/support/UiTest.h"
#include "server/ServerProcess.h"

using namespace kite;

namespace {

constexpr const char* kWon = "CONGRATULATIONS...!\n YOU  WON!";
constexpr const char* kLocalWon = "Congratulations...!\n YOU  WON!";
constexpr const char* kLocalLost = "You Lost";

// One phone: its own data directory, and what the test remembers of its player.
struct Device {
    qvtest::TempDir dir;
    std::string userId;
    std::string name;
    std::string key;
};

// What one turn of the quiz played.
struct Played {
    std::vector<std::string> questions;  // in the order asked
    int score = 0;
};

class EndToEnd : public qvtest::UiTest {
protected:
    void SetUp() override {
        qvtest::UiTest::SetUp();
        ASSERT_TRUE(qvtest::haveGameContent()) << "needs the generated game content (make content)";
        // The real libcurl transport.
        http_.uninstall();
        HttpClient::get()->setTransport(nullptr);
    }
    void TearDown() override {
        closeApp();
        qvtest::UiTest::TearDown();
    }

    void startServer(std::vector<std::string> args) {
        server_ = std::make_unique<qvtest::ServerProcess>(std::move(args));
        ASSERT_TRUE(server_->started()) << server_->log();
        base_ = "http://127.0.0.1:" + std::to_string(server_->port());
    }

    // --- Devices --------------------------------------------------------------------------

    // The app on the current device ends: answers still out are waited for, the settings
    // store is written, the game state forgotten.
    void closeApp() {
        if (!harness_) return;
        pump([] { return HttpClient::get()->pendingCount() == 0; }, 600);
        KeyValueStore::get()->flush();
        HostEntries::shutdown();
        ScreenRegistry::shared().clear();
        harness_.reset();
        QVGameManager::purgeSharedManager();
        drainAutoreleasePool();
        KeyValueStore::get()->reset();
    }

    // Launches the game on device d, every service pointed at the test's server.
    void become(Device& d) {
        closeApp();
        FileUtils::get()->setWritablePath(d.dir.path());
        KeyValueStore::get()->reset();
        QVSettings* s = QVSettings::get();
        for (auto set : {&QVSettings::setGameServer, &QVSettings::setInitService, &QVSettings::setShareService,
                         &QVSettings::setFacebookPictureService})
            (s->*set)(base_);
        launch(Size(720, 1280), qvtest::gameResources());
        pump([] { return HttpClient::get()->pendingCount() == 0; }, 600);
        current_ = &d;
    }
    // What the current device's store says of its player.
    void rememberIdentity() {
        ASSERT_NE(current_, nullptr);
        current_->userId = KeyValueStore::get()->getString("userid", "0");
        current_->name = KeyValueStore::get()->getString("facebookname");
        current_->key = KeyValueStore::get()->getString("apiKey", "0");
    }

    // --- Frames ---------------------------------------------------------------------------

    // Frames of 1/60 s until done() holds, at most maxFrames. While a request is out, each
    // frame first waits (bounded) for an answer to be ready, so the game clock does not run
    // ahead of the network.
    bool pump(const std::function<bool()>& done, int maxFrames = 2400) {
        HttpClient* client = HttpClient::get();
        for (int frame = 0; frame < maxFrames; ++frame) {
            if (done()) return true;
            if (client->pendingCount() > 0) client->waitForAnswers(1, 250);
            Director::get()->mainLoop(1.0f / 60);
        }
        return done();
    }
    // Until the screen of kind T is on top and no request is out.
    template <class T>
    T* await(int maxFrames = 2400) {
        pump([&] { return screen<T>() != nullptr && HttpClient::get()->pendingCount() == 0 && !inTransition(); },
             maxFrames);
        return screen<T>();
    }
    static bool inTransition() { return dynamic_cast<TransitionScene*>(Director::get()->getRunningScene()) != nullptr; }

    // --- Lookups --------------------------------------------------------------------------

    MenuItemImage* buttonShowing(const std::string& picture, Node* root = nullptr) const {
        for (auto* item : harness_->findAll<MenuItemImage>(root))
            if (qvtest::endsWith(qvtest::restingPictureOf(item), picture) && item->isVisible()) return item;
        return nullptr;
    }
    std::vector<std::string> dialogs() const {
        std::vector<std::string> out;
        for (DialogOk* d : harness_->findAll<DialogOk>())
            out.push_back(d->titleLabel->getString() + " / " + d->messageLabel->getString());
        return out;
    }
    static QVGameManager* manager() { return QVGameManager::sharedManager(); }
    static Challenge* challenge() { return manager() ? manager()->getActiveChallenge() : nullptr; }

    // --- Steps of a game ------------------------------------------------------------------

    QVMultiPlayerScene* openHub() {
        replaceScreenWithoutTransition(QVMultiPlayerScene::scene());
        pump([this] { return screen<QVMultiPlayerScene>() != nullptr; }, 10);
        QVMultiPlayerScene* hub = screen<QVMultiPlayerScene>();
        // The first poll (none while signed out) has been answered.
        pump([] { return HttpClient::get()->pendingCount() == 0; }, 600);
        runFrames(2);
        return hub;
    }
    // New game, then the random opponent: a guest sign-in first when there is no account.
    void askForRandomOpponent(QVMultiPlayerScene* hub) {
        ASSERT_NE(hub, nullptr);
        harness_->tap(hub->newGameButton);
        runFrames(2);
        ASSERT_NE(hub->newGamePopup.get(), nullptr);
        MenuItem* random = nullptr;
        for (auto* item : harness_->findAll<MenuItem>(hub->newGamePopup.get()))
            if (item->getTag() == QVMultiPlayerScene::kRandomOpponentTag) random = item;
        ASSERT_NE(random, nullptr);
        harness_->tap(random);
    }
    // The games list's row for the opponent, once the poll has brought it.
    GameProgressCell* rowFor(const std::string& opponentId) {
        GameProgressCell* found = nullptr;
        pump(
            [&] {
                found = nullptr;
                auto* hub = screen<QVMultiPlayerScene>();
                if (!hub || !hub->gameProgressScene || hub->gameProgressScene->isRefreshing()) return false;
                for (const auto& c : hub->gameProgressScene->table->usedCells())
                    if (auto* cell = dynamic_cast<GameProgressCell*>(c.get()); cell && cell->userId == opponentId)
                        found = cell;
                return found != nullptr;
            },
            600);
        return found;
    }
    // The first page's mixed bag (free), then a difficulty: the questions download and the
    // loading screen hands over to the quiz.
    QVQuestionBankScene* chooseTopicAndDifficulty(int difficultyTag) {
        auto* topics = await<QVTopicSelectionScene>();
        if (!topics) {
            ADD_FAILURE() << "no topic selection; dialogs: " << ::testing::PrintToString(dialogs());
            return nullptr;
        }
        MenuItemImage* mixedBag = nullptr;
        for (MenuItemImage* b : topics->buttons)
            if (b && b->getTag() == QVTopicSelectionScene::kMixedBagTag) mixedBag = b;
        if (!mixedBag) {
            ADD_FAILURE() << "no mixed bag button";
            return nullptr;
        }
        harness_->tap(mixedBag);
        auto* newGame = await<QVNewGameScene>();
        if (!newGame) {
            ADD_FAILURE() << "no difficulty screen";
            return nullptr;
        }
        const char* pictures[] = {"", "easy_btn.png", "medium_btn.png", "hard_btn.png"};
        MenuItemImage* difficulty = nullptr;
        for (auto* item : harness_->findAll<MenuItemImage>())
            if (item->getTag() == difficultyTag &&
                qvtest::endsWith(qvtest::restingPictureOf(item), pictures[difficultyTag]))
                difficulty = item;
        if (!difficulty) {
            ADD_FAILURE() << "no difficulty button " << difficultyTag;
            return nullptr;
        }
        harness_->tap(difficulty);
        return awaitQuiz();
    }
    QVQuestionBankScene* awaitQuiz() {
        auto* quiz = await<QVQuestionBankScene>(2400);
        if (!quiz) ADD_FAILURE() << "no quiz; dialogs: " << ::testing::PrintToString(dialogs());
        return quiz;
    }
    // Six questions through the real answer buttons: the first `right` answered correctly,
    // the others wrongly, each as soon as it is asked.
    Played playQuiz(QVQuestionBankScene* quiz, int right) {
        Played played;
        for (int n = 0; n < Challenge::kQuestionsPerGame; ++n) {
            const bool asking = pump(
                [&] { return screen<QVQuestionBankScene>() == quiz && quiz->round().state() == QVQuizRound::State::Asking; },
                600);
            if (!asking) {
                ADD_FAILURE() << "question " << n << " never asked";
                return played;
            }
            played.questions.push_back(quiz->round().questionText());
            int pick = -1;
            for (int k = 0; k < 4 && pick < 0; ++k)
                if ((quiz->round().optionText(k) == quiz->round().correctAnswerText()) == (n < right)) pick = k;
            if (pick < 0) {
                ADD_FAILURE() << "no fitting answer to question " << n;
                return played;
            }
            harness_->tap(quiz->answerButtons[static_cast<std::size_t>(pick)]);
            runFrames(1);
        }
        pump([&] { return screen<QVQuestionBankScene>() != quiz; }, 600);
        if (Challenge* c = challenge()) played.score = c->score;
        return played;
    }
    // From a games-list row through the result screen's pop-up to the shown result.
    QVResultScreen* openResult(GameProgressCell* row) {
        harness_->tap(row->mainButton);
        auto* result = await<QVResultScreen>();
        if (!result || !result->popUp) {
            ADD_FAILURE() << "no result screen with its pop-up";
            return nullptr;
        }
        harness_->tap(result->popUp->firstButton);
        pump([&] { return result->resultLayer->isVisible() && HttpClient::get()->pendingCount() == 0; });
        runFrames(20);  // the indicator's way out
        EXPECT_TRUE(result->resultLayer->isVisible()) << ::testing::PrintToString(dialogs());
        return result;
    }
    static std::string labelAt(QVResultScreen* result, int tag) {
        auto* label = dynamic_cast<Label*>(result->resultLayer->getChildByTag(tag));
        return label && label->isVisible() ? label->getString() : "<none>";
    }
    // The result screen's your-turn button, the accept screen's continue, into the quiz.
    QVQuestionBankScene* acceptTurn(QVResultScreen* result) {
        MenuItemImage* turn = buttonShowing("ResultScreen/ur_turn_btn.png", result->resultLayer);
        if (!turn) {
            ADD_FAILURE() << "no your-turn button";
            return nullptr;
        }
        harness_->tap(turn);
        auto* accept = await<QVAcceptScren>();
        if (!accept) {
            ADD_FAILURE() << "no accept screen";
            return nullptr;
        }
        MenuItemImage* next = buttonShowing("ResultScreen/continue_btn.png");
        if (!next) {
            ADD_FAILURE() << "no continue button";
            return nullptr;
        }
        harness_->tap(next);
        return awaitQuiz();
    }

    // --- The server, asked directly (what the game does not show) -------------------------

    qvtest::Reply ask(protocol::EndpointId id, std::initializer_list<std::string_view> values) const {
        return server_->call(id, values);
    }

    std::unique_ptr<qvtest::ServerProcess> server_;
    std::string base_;
    Device* current_ = nullptr;
};

std::multiset<std::string> asSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

// Two people on one server, no bots: B signs in first (and finds nobody), A gets B as the
// random opponent and challenges; B's poll shows the new challenge, B accepts, plays the
// same six questions worse and sees the loss; A's list counts the win; B starts the next
// game from the local result and A's result screen shows the first game's outcome.
TEST_F(EndToEnd, TwoPlayersPlayAWholeChallengeAndTheNextGameBegins) {
    startServer({"--bots", "0"});
    Device a, b;

    // B: signed in as a guest by the random-opponent button; nobody else is there yet.
    become(b);
    QVMultiPlayerScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    askForRandomOpponent(hub);
    pump([&] { return !dialogs().empty() && HttpClient::get()->pendingCount() == 0; });
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Quorvix / No user exists"});
    rememberIdentity();
    ASSERT_NE(b.userId, "0");
    ASSERT_EQ(b.key.size(), 32u);
    EXPECT_EQ(b.name.rfind("Guest_", 0), 0u) << b.name;

    // A: signed in the same way; the only other recent player is B.
    become(a);
    hub = openHub();
    ASSERT_NE(hub, nullptr);
    askForRandomOpponent(hub);
    QVQuestionBankScene* quiz = chooseTopicAndDifficulty(2);
    ASSERT_NE(quiz, nullptr);
    rememberIdentity();
    ASSERT_NE(a.userId, "0");
    ASSERT_NE(a.userId, b.userId);
    ASSERT_NE(challenge(), nullptr);
    EXPECT_EQ(challenge()->userId, b.userId);
    EXPECT_EQ(challenge()->name, b.name);
    EXPECT_EQ(challenge()->categoryId, "");
    EXPECT_EQ(challenge()->difficultyId, "2");
    const Played first = playQuiz(quiz, 6);
    ASSERT_EQ(first.questions.size(), 6u);
    EXPECT_GT(first.score, 0);
    auto* sent = await<QVGameSentScene>();
    ASSERT_NE(sent, nullptr);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());

    // B: the poll lists A's game as a new challenge; B accepts and plays the same six
    // questions, only two of them right.
    become(b);
    hub = openHub();
    ASSERT_NE(hub, nullptr);
    GameProgressCell* row = rowFor(a.userId);
    ASSERT_NE(row, nullptr) << ::testing::PrintToString(harness_->labelTexts());
    EXPECT_EQ(row->kind, GameRowKind::NewChallenge);
    ASSERT_NE(row->stateLabel, nullptr);
    EXPECT_EQ(row->stateLabel->getString(), "New Challenge");
    EXPECT_EQ(row->nameLabel->getString(), a.name);
    QVResultScreen* result = openResult(row);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(labelAt(result, 304), "No Previous Challenge");
    EXPECT_EQ(challenge()->challengeStatus, "3");
    EXPECT_EQ(challenge()->difficultyId, "2");
    EXPECT_EQ(challenge()->opponentScore, first.score);
    quiz = acceptTurn(result);
    ASSERT_NE(quiz, nullptr);
    const Played answer = playQuiz(quiz, 2);
    EXPECT_EQ(asSet(answer.questions), asSet(first.questions));
    EXPECT_LT(answer.score, first.score);
    auto* local = await<QVLocalResultScene>();
    ASSERT_NE(local, nullptr) << ::testing::PrintToString(dialogs());
    EXPECT_EQ(local->resultLabel->getString(), kLocalLost);
    EXPECT_NE(harness_->findLabel(std::to_string(answer.score)), nullptr);
    EXPECT_NE(harness_->findLabel(std::to_string(first.score)), nullptr);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());

    // B, back in the hub: the answered game is B's move (B starts the next one), shown as a
    // running series with the counts, never again as a new challenge to discard.
    hub = openHub();
    row = rowFor(a.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::PlayerTurn);
    EXPECT_TRUE(row->isPlay);
    EXPECT_TRUE(qvtest::endsWith(qvtest::restingPictureOf(dynamic_cast<MenuItemImage*>(row->mainButton)),
                                 "GameProgressscene/play_sml_btn.png"));
    EXPECT_FALSE(row->discardButton && row->discardButton->isVisible()) << "a finished game offers no discard";
    EXPECT_FALSE(row->stateLabel && row->stateLabel->isVisible());
    EXPECT_EQ(row->winLabel->getString(), "1");
    EXPECT_EQ(row->lossLabel->getString(), "0");

    // A: the game is answered; the row waits for B (who starts the next game) and counts
    // A's win under A's own name.
    become(a);
    hub = openHub();
    row = rowFor(b.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::OpponentTurn);
    EXPECT_FALSE(row->isPlay);
    EXPECT_FALSE(row->discardButton && row->discardButton->isVisible());
    EXPECT_EQ(row->winLabel->getString(), "0");
    EXPECT_EQ(row->lossLabel->getString(), "1");

    // The server recorded what both screens showed.
    const qvtest::Reply ranking = ask(protocol::EndpointId::Getmultiplayerranking, {a.key, "", "", "", "10"});
    EXPECT_NE(ranking.body.find(R"("userId":")" + a.userId + R"(","rank":"1")"), std::string::npos) << ranking.body;

    // B: a new game from the local result, every answer right.
    become(b);
    hub = openHub();
    row = rowFor(a.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::PlayerTurn);
    result = openResult(row);
    ASSERT_NE(result, nullptr);
    // The finished game's own outcome, from B's side, then the offer of the next game.
    EXPECT_EQ(labelAt(result, 301), std::to_string(answer.score));
    EXPECT_EQ(labelAt(result, 302), std::to_string(first.score));
    EXPECT_EQ(labelAt(result, 303), "You Lost ");
    MenuItemImage* again = buttonShowing("multiplayer scene/new_game_btn.png", result->resultLayer);
    ASSERT_NE(again, nullptr) << "a finished game offers a new one";
    harness_->tap(again);
    quiz = chooseTopicAndDifficulty(1);
    ASSERT_NE(quiz, nullptr);
    EXPECT_EQ(challenge()->userId, a.userId);
    const Played second = playQuiz(quiz, 6);
    ASSERT_NE(await<QVGameSentScene>(), nullptr);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());

    // A: B's new game is A's turn, and its result screen shows the first game won.
    become(a);
    hub = openHub();
    row = rowFor(b.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::PlayerTurn);
    result = openResult(row);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(labelAt(result, 301), std::to_string(first.score));
    EXPECT_EQ(labelAt(result, 302), std::to_string(answer.score));
    EXPECT_EQ(labelAt(result, 303), kWon);
    EXPECT_EQ(challenge()->opponentScore, second.score);
    EXPECT_EQ(challenge()->difficultyId, "1");
}

// A lone player against the server's bot: the bot is the random opponent, answers at the
// next bot pass and then starts the next game, whose result screen shows the first game.
TEST_F(EndToEnd, ALonePlayerPlaysTheBot) {
    startServer({"--bots", "1", "--bot-delay", "0", "--test-control"});
    Device a;
    become(a);
    QVMultiPlayerScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    askForRandomOpponent(hub);
    QVQuestionBankScene* quiz = chooseTopicAndDifficulty(3);
    ASSERT_NE(quiz, nullptr);
    rememberIdentity();
    const std::string bot = challenge()->userId;
    const std::string botName = challenge()->name;
    EXPECT_NE(bot, a.userId);
    const Played played = playQuiz(quiz, 4);
    ASSERT_NE(await<QVGameSentScene>(), nullptr);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());
    // The game keeps no id from the submission's answer; the server's list has it.
    const rapidjson::Document list = ask(protocol::EndpointId::Getgames, {a.key, ""}).json();
    ASSERT_TRUE(list.IsObject() && list.HasMember("games") && list["games"].IsArray() && list["games"].Size() == 1);
    const std::string firstGame = list["games"][0]["challengeId"].GetString();
    EXPECT_EQ(list["games"][0]["turnId"].GetString(), bot);

    // Bot passes until the bot has answered and started the next game (it is then A's turn).
    bool nextGame = false;
    for (int pass = 0; pass < 10 && !nextGame; ++pass) {
        ASSERT_EQ(server_->request("POST", "/sandbox/tick").status, 200);
        const qvtest::Reply games = ask(protocol::EndpointId::Getgames, {a.key, ""});
        nextGame = games.body.find(R"("previousChallengeId":")" + firstGame + "\"") != std::string::npos &&
                   games.body.find(R"("turnId":")" + bot + "\"") == std::string::npos;
    }
    ASSERT_TRUE(nextGame) << server_->log();
    const qvtest::Reply firstResult = ask(protocol::EndpointId::Getchallenge, {a.key, firstGame});
    const rapidjson::Document doc = firstResult.json();
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("challenges")) << firstResult.body;
    const int botScore = std::stoi(doc["challenges"]["opponentScore"].GetString());
    EXPECT_EQ(doc["challenges"]["userScore"].GetString(), std::to_string(played.score));

    become(a);
    hub = openHub();
    GameProgressCell* row = rowFor(bot);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::PlayerTurn);
    EXPECT_EQ(row->nameLabel->getString(), botName);
    // The counts: the bot's wins under its name, A's under A's.
    EXPECT_EQ(row->winLabel->getString(), botScore > played.score ? "1" : "0");
    EXPECT_EQ(row->lossLabel->getString(), played.score > botScore ? "1" : "0");
    QVResultScreen* result = openResult(row);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(labelAt(result, 301), std::to_string(played.score));
    EXPECT_EQ(labelAt(result, 302), std::to_string(botScore));
    EXPECT_EQ(labelAt(result, 303), played.score > botScore   ? kWon
                                    : played.score < botScore ? "You Lost "
                                                              : "Draw ");
    // A plays the bot's game to its local result.
    quiz = acceptTurn(result);
    ASSERT_NE(quiz, nullptr);
    const int botSecond = challenge()->opponentScore;
    const Played mine = playQuiz(quiz, 6);
    auto* local = await<QVLocalResultScene>();
    ASSERT_NE(local, nullptr) << ::testing::PrintToString(dialogs());
    EXPECT_EQ(local->resultLabel->getString(), mine.score > botSecond   ? kLocalWon
                                               : mine.score < botSecond ? kLocalLost
                                                                        : "Match Draw ");
}

}  // namespace
