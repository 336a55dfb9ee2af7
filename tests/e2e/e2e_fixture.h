#pragma once
// Shared set-up of the end-to-end tests: the real reference server on loopback, the real
// screens in the headless engine, the real libcurl transport.
//
// Devices take turns in one process: each has its own writable directory (settings
// store, progress file, picture cache). A turn is one run of the app on that device: the
// game launched on its directory, played, then closed (the manager purged, the store
// flushed and forgotten), as a phone would. Frames are stepped by hand; while a request
// is out the test waits for its answer to arrive (never for a fixed time) and every wait
// is bounded by a frame count, so a server that never answers fails the test instead of
// hanging it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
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
#include "Classes/QVLevelCompletedScene.h"
#include "Classes/QVLocalResultScene.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QVNewGameScene.h"
#include "Classes/QVQuestionBankScene.h"
#include "Classes/QVRankCell.h"
#include "Classes/QVRankScene.h"
#include "Classes/QVResultScreen.h"
#include "Classes/QVSettings.h"
#include "Classes/QVTopicSelectionScene.h"
#include "Classes/QuorvixScene.h"
#include "Classes/ScreenRegistry.h"
#include "game/support/UiTest.h"
#include "server/ServerProcess.h"

namespace qve2e {

using namespace kite;

inline constexpr const char* kWon = "CONGRATULATIONS...!\n YOU  WON!";
inline constexpr const char* kLocalWon = "Congratulations...!\n YOU  WON!";
inline constexpr const char* kLocalLost = "You Lost";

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

    // As make run starts it: with the desktop's push sandbox.
    void startServer(std::vector<std::string> args) {
        args.push_back("--sandbox");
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
            if (client->pendingCount() > heldAnswers()) client->waitForAnswers(1, 250);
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
        // A hub already on stage is replaced by a new one: wait for that one.
        QVMultiPlayerScene* before = screen<QVMultiPlayerScene>();
        replaceScreenWithoutTransition(QVMultiPlayerScene::scene());
        pump([this, before] { return screen<QVMultiPlayerScene>() != nullptr && screen<QVMultiPlayerScene>() != before; },
             10);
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
    Played playQuiz(QVQuestionBankScene* quiz, int right, int questions = Challenge::kQuestionsPerGame) {
        Played played;
        for (int n = 0; n < questions; ++n) {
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

    // --- Single player and the leaderboards ----------------------------------------------

    // A single-player round of 0-based `level` of `chapter` (its questions from the game's
    // content), played to the level-completed screen with the first `right` answers right.
    // The screen's silent leaderboard check and submission have been answered.
    QVLevelCompletedScene* playLevel(const std::string& chapter, int level, int right) {
        manager()->isMultiplayer = false;
        manager()->currentChapter = chapter;
        if (!manager()->loadAllQuestionsForLevel(level)) {
            ADD_FAILURE() << "no questions for " << chapter << " level " << level;
            return nullptr;
        }
        replaceScreenWithoutTransition(QVQuestionBankScene::scene());
        auto* quiz = awaitQuiz();
        return quiz ? finishLevel(quiz, right) : nullptr;
    }
    QVLevelCompletedScene* finishLevel(QVQuestionBankScene* quiz, int right) {
        playQuiz(quiz, right, QVQuizRound::kLevelQuestions);
        auto* done = await<QVLevelCompletedScene>();
        if (!done) ADD_FAILURE() << "no level-completed screen; dialogs: " << ::testing::PrintToString(dialogs());
        return done;
    }
    // The ranking screen once its list has been answered.
    QVRankScene* awaitRanking() {
        auto* ranking = await<QVRankScene>();
        runFrames(20);  // the indicator's way out: until then it takes the touches
        if (!ranking) ADD_FAILURE() << "no ranking screen; dialogs: " << ::testing::PrintToString(dialogs());
        return ranking;
    }
    // The rows the ranking table shows, top first, as "rank|name|value", "*" marking the
    // player's own (highlighted) row.
    std::vector<std::string> rankRows(QVRankScene* ranking) const {
        std::vector<std::pair<float, std::string>> found;
        for (const auto& c : ranking->tableView->usedCells())
            if (auto* cell = dynamic_cast<QVRankCell*>(c.get()))
                found.emplace_back(-cell->getPositionY(),
                                   cell->rankLabel->getString() + "|" + cell->nameLabel->getString() + "|" +
                                       cell->valueLabel->getString() +
                                       (qvtest::endsWith(qvtest::pictureOf(cell->background), QVRankCell::kOwnRowPicture)
                                            ? "*"
                                            : ""));
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& f : found) out.push_back(f.second);
        return out;
    }
    // The list the ranking screen shows first (the whole time, no term) and then after each
    // term button, keyed by the term asked for.
    std::vector<std::pair<std::string, std::vector<std::string>>> everyTerm(QVRankScene* ranking) {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        out.emplace_back("", rankRows(ranking));
        const std::pair<const char*, CommonMenuItem*> terms[] = {
            {"daily", ranking->dailyButton}, {"weekly", ranking->weeklyButton}, {"monthly", ranking->monthlyButton}};
        for (const auto& [term, button] : terms) {
            harness_->tap(button);
            awaitRanking();
            EXPECT_EQ(ranking->term, term);
            out.emplace_back(term, rankRows(ranking));
        }
        return out;
    }

    // --- Games between devices, and what the server lists -------------------------------

    // The games the server lists for a player, asked directly.
    std::size_t gamesOnServer(const Device& d) const {
        qvtest::Reply r = ask(protocol::EndpointId::Getgames, {d.key, ""});
        rapidjson::Document doc;
        doc.Parse(r.body.c_str());
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("games") || !doc["games"].IsArray()) return 0;
        return doc["games"].Size();
    }
    // A game's member as the server lists it for d (the first game), or "<none>".
    std::string firstGame(const Device& d, const char* member) const {
        qvtest::Reply r = ask(protocol::EndpointId::Getgames, {d.key, ""});
        rapidjson::Document doc;
        doc.Parse(r.body.c_str());
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("games") || !doc["games"].IsArray() ||
            doc["games"].Empty() || !doc["games"][0].HasMember(member) || !doc["games"][0][member].IsString())
            return "<none>";
        return doc["games"][0][member].GetString();
    }
    // Answers the game has had from one endpoint, by its log.
    std::size_t requestsAnswered(const std::string& endpoint) const {
        return logLinesWith("/api/" + endpoint + " ").size();
    }
    bool offlineShown() {
        auto* hub = screen<QVMultiPlayerScene>();
        QVGameProgressScene* list = hub ? hub->gameProgressScene : nullptr;
        return list && list->statusLabel->isVisible() && list->statusLabel->getString() == "No Network Connection";
    }
    // One tick of the list's timer, and the answers it brings.
    void nextPoll() {
        harness_->advanceSeconds(QVGameProgressScene::kPollSeconds);
        pump([] { return HttpClient::get()->pendingCount() == 0; }, 600);
        runFrames(3);
    }
    // The rows the hub's list shows once it is not refreshing, keyed by opponent.
    std::map<std::string, GameProgressCell*> rowsNow() {
        pump([] { return HttpClient::get()->pendingCount() == 0; }, 600);
        runFrames(3);
        std::map<std::string, GameProgressCell*> rows;
        auto* hub = screen<QVMultiPlayerScene>();
        if (!hub || !hub->gameProgressScene || hub->gameProgressScene->isRefreshing()) return rows;
        for (const auto& c : hub->gameProgressScene->table->usedCells())
            if (auto* cell = dynamic_cast<GameProgressCell*>(c.get())) rows[cell->userId] = cell;
        return rows;
    }
    // The random opponent the server offers the current device, from the hub, up to the
    // topic selection (or the dialog that says there is none).
    std::string randomOpponent() {
        QVMultiPlayerScene* hub = openHub();
        askForRandomOpponent(hub);
        pump([&] { return (screen<QVTopicSelectionScene>() || !dialogs().empty()) && HttpClient::get()->pendingCount() == 0 && !inTransition(); });
        return screen<QVTopicSelectionScene>() && challenge() ? challenge()->userId : "<none>";
    }
    // B signs in as a guest (finding nobody), then A, who gets B and starts a game.
    QVQuestionBankScene* startGame(Device& a, Device& b) {
        become(b);
        QVMultiPlayerScene* hub = openHub();
        if (!hub) return nullptr;
        askForRandomOpponent(hub);
        pump([&] { return !dialogs().empty() && HttpClient::get()->pendingCount() == 0; });
        rememberIdentity();
        become(a);
        hub = openHub();
        if (!hub) return nullptr;
        askForRandomOpponent(hub);
        QVQuestionBankScene* quiz = chooseTopicAndDifficulty(1);
        rememberIdentity();
        return quiz;
    }

    // --- The server, asked directly (what the game does not show) -------------------------

    qvtest::Reply ask(protocol::EndpointId id, std::initializer_list<std::string_view> values) const {
        return server_->call(id, values);
    }

    // Answers a proxy holds back on purpose: frames do not wait for those.
    std::function<std::size_t()> heldAnswers = [] { return std::size_t{0}; };

    std::unique_ptr<qvtest::ServerProcess> server_;
    std::string base_;
    Device* current_ = nullptr;
};

inline std::multiset<std::string> asSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

}  // namespace qve2e
