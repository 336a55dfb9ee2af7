// Faults injected into whole games: the game talks to the real reference server through
// the fault proxy (e2e_proxy.h), which spoils one answer at each step of a game (lost
// before or after the server, 500, HTML error pages, garbage, truncated, corrupted,
// replayed, delayed, reordered). For every kind of fault a whole multiplayer game and a
// single-player round are played through the real screens. Each step ends in a dialog the
// player can dismiss, a retry the player can make, or success; once the fault has cleared
// the flow completes; afterwards the server's records and the player's coins and progress
// are what one clean game would have left: no turn counted twice, no answer sent as a new
// challenge, no coin lost or paid twice.
//
// Each step's outcome is printed ("fault | step | outcome") for the reliability notes.

#include <gtest/gtest.h>

#include <iostream>

#include "Protocol/Endpoints.h"
#include "e2e/e2e_fixture.h"
#include "e2e/e2e_proxy.h"

using namespace kite;
using namespace qve2e;

namespace {

constexpr Fault kFaults[] = {Fault::LostBefore, Fault::LostAfter, Fault::ServerError, Fault::HtmlPage,
                             Fault::HtmlOk,     Fault::Garbage,   Fault::Truncated,   Fault::Corrupted,
                             Fault::Replayed,   Fault::Delayed,   Fault::Reordered};

class Faults : public EndToEnd, public ::testing::WithParamInterface<Fault> {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        startServer({"--bots", "0"});
        server_ptr_ = server_.get();
        proxy_ = std::make_unique<FaultProxy>(server_ptr_);
        heldAnswers = [this] { return proxy_ ? proxy_->held() : 0; };
    }
    void TearDown() override {
        if (proxy_) proxy_->clear();
        EndToEnd::TearDown();
        proxy_.reset();
    }
    // The current device's game talks to the server through the proxy.
    void throughProxy() { QVSettings::get()->setGameServer(proxy_->base()); }
    void becomeThroughProxy(Device& d) {
        become(d);
        throughProxy();
    }

    // Frames until no request is out but held ones. A held answer is let go first: while it is held the
    // game runs on (its clock too) with the request out; a reordered one is let go only
    // after another answer has arrived (when another request is out at all).
    void settle() {
        if (holds(GetParam()) && !released_) {
            released_ = true;
            // The request is on its way (sent, maybe not yet at the proxy).
            EXPECT_TRUE(proxy_->waitForHeld(1)) << "the held request never came";
            HttpClient* client = HttpClient::get();
            if (GetParam() == Fault::Reordered) {
                const std::size_t before = logLinesWith("/api/").size();
                for (int frame = 0; frame < 120 && logLinesWith("/api/").size() == before; ++frame) {
                    if (client->pendingCount() > proxy_->held()) client->waitForAnswers(1, 50);
                    Director::get()->mainLoop(1.0f / 60);
                }
            }
            runFrames(60);
            harness_->advanceSeconds(5);
            runFrames(2);
            EXPECT_GT(client->pendingCount(), 0) << "the held request ended by itself";
            proxy_->release();
            EXPECT_TRUE(proxy_->waitUntilNoneHeld()) << "a released answer stayed held";
        }
        // Every request out ends, but one the proxy holds anew (a fault meant for several).
        EXPECT_TRUE(pump([this] { return HttpClient::get()->pendingCount() <= proxy_->held(); }, 600))
            << "a request still out";
        runFrames(20);  // the indicator's way out
    }
    void inject(std::string_view endpoint) {
        released_ = false;
        proxy_->inject(endpoint, GetParam());
    }
    void note(const std::string& step, const std::string& outcome) {
        std::cout << "fault | " << faultName(GetParam()) << " | " << step << " | " << outcome << "\n";
    }
    // The dialogs on screen as one outcome text, all dismissed by their OK.
    std::string dismissDialogs() {
        const std::vector<std::string> shown = dialogs();
        if (shown.empty()) return "success";
        for (DialogOk* d : harness_->findAll<DialogOk>()) harness_->tap(d->okItem);
        runFrames(20);
        EXPECT_TRUE(dialogs().empty()) << "a dialog that its OK does not close";
        std::string out = "dialog \"" + shown.front() + "\"";
        for (std::size_t i = 1; i < shown.size(); ++i) out += " + \"" + shown[i] + "\"";
        return out;
    }
    // After a turn's quiz: the game-sent screen settled; a failure is sent again by SEND
    // AGAIN once the fault has cleared. The outcome, as the player saw it.
    std::string sendTurn(bool answer) {
        settle();
        if (answer && screen<QVLocalResultScene>()) return dismissDialogs();
        auto* sent = screen<QVGameSentScene>();
        if (!sent) {
            ADD_FAILURE() << "neither the game-sent screen nor the local result; dialogs: "
                          << ::testing::PrintToString(dialogs());
            return "stuck";
        }
        std::string outcome = dismissDialogs();
        if (outcome == "success") {
            EXPECT_FALSE(sent->retryItem->isVisible()) << "SEND AGAIN after a turn that went out";
            return outcome;
        }
        if (!sent->retryItem->isVisible()) {
            ADD_FAILURE() << "a failed turn without SEND AGAIN";
            return outcome + ", no retry";
        }
        harness_->tap(sent->retryItem);
        settle();
        if (answer) {
            EXPECT_NE(screen<QVLocalResultScene>(), nullptr) << ::testing::PrintToString(dialogs());
        }
        EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());
        return outcome + ", SEND AGAIN: " + (dialogs().empty() ? "sent" : dismissDialogs());
    }

    int singleTotalOnServer(const Device& d) const {
        const rapidjson::Document doc = ask(protocol::EndpointId::Getsingleplayerranking1, {d.key, "", "", ""}).json();
        if (!doc.IsObject() || !doc.HasMember("users") || !doc["users"].IsArray()) return -1;
        for (const auto& u : doc["users"].GetArray()) {
            if (!u.HasMember("userId") || !u["userId"].IsString() || u["userId"].GetString() != d.userId) continue;
            if (!u.HasMember("score")) return -1;
            if (u["score"].IsInt()) return u["score"].GetInt();
            if (u["score"].IsString()) return std::atoi(u["score"].GetString());
        }
        return -1;
    }

    qvtest::ServerProcess* server_ptr_ = nullptr;
    std::unique_ptr<FaultProxy> proxy_;
    bool released_ = false;
};

// A whole game between A and B, one answer spoiled at each of four steps: A's new game,
// B's first poll, B opening the game, B's answer.
TEST_P(Faults, AWholeMultiplayerGameEndsAsOneCleanGame) {
    Device a, b;
    QVQuestionBankScene* quiz = startGame(a, b);
    ASSERT_NE(quiz, nullptr);
    throughProxy();
    const int aCoins = manager()->coins;

    // A's new game.
    inject("submitchallenge");
    playQuiz(quiz, 3);
    runFramesUntil([&] { return screen<QVGameSentScene>() != nullptr && !inTransition(); });
    note("new game sent", sendTurn(false));
    EXPECT_TRUE(manager()->keptTurnsOfPlayer().empty()) << "a turn still kept";
    EXPECT_EQ(manager()->coins, aCoins + 3);
    ASSERT_EQ(gamesOnServer(b), 1u);
    const std::string game = firstGame(b, "challengeId");
    EXPECT_EQ(firstGame(b, "turnId"), b.userId);
    // A's next visit to the hub sends nothing again.
    openHub();
    EXPECT_EQ(gamesOnServer(b), 1u);
    EXPECT_EQ(firstGame(b, "challengeId"), game);

    // B's first poll.
    becomeThroughProxy(b);
    inject("getgames");
    replaceScreenWithoutTransition(QVMultiPlayerScene::scene());
    runFrames(3);
    settle();
    std::string polled = dismissDialogs();
    if (polled == "success" && offlineShown()) polled = "\"No Network Connection\" on the list";
    if (rowsNow().count(a.userId) == 0) {
        nextPoll();  // the list's own timer brings it back
        polled += ", next poll: " + std::string(rowsNow().count(a.userId) ? "listed" : "missing");
    }
    note("games list polled", polled);
    GameProgressCell* row = rowFor(a.userId);
    ASSERT_NE(row, nullptr) << "the list never recovered";
    EXPECT_EQ(row->kind, GameRowKind::NewChallenge);

    // B opens the game.
    harness_->tap(row->mainButton);
    ASSERT_TRUE(runFramesUntil([&] { return screen<QVResultScreen>() != nullptr && !inTransition(); }));
    QVResultScreen* result = screen<QVResultScreen>();
    ASSERT_NE(result->popUp, nullptr);
    inject("playchallenge");
    harness_->tap(result->popUp->firstButton);
    settle();
    std::string opened = dismissDialogs();
    if (!result->resultLayer->isVisible()) {
        // The player leaves for the list and opens the game again.
        opened += ", opened again from the list: ";
        openHub();
        row = rowFor(a.userId);
        ASSERT_NE(row, nullptr);
        result = openResult(row);
        ASSERT_NE(result, nullptr);
        opened += result->resultLayer->isVisible() ? "shown" : "not shown";
    }
    note("game opened", opened);
    ASSERT_TRUE(result->resultLayer->isVisible());

    // B's answer, every question right.
    quiz = acceptTurn(result);
    ASSERT_NE(quiz, nullptr);
    const int bCoins = manager()->coins;
    inject("submitchallenge");
    playQuiz(quiz, 6);
    runFramesUntil([&] {
        return (screen<QVGameSentScene>() != nullptr || screen<QVLocalResultScene>() != nullptr) && !inTransition();
    });
    note("answer sent", sendTurn(true));
    EXPECT_TRUE(manager()->keptTurnsOfPlayer().empty()) << "a turn still kept";
    EXPECT_EQ(manager()->coins, bCoins + 6);
    openHub();  // a kept turn would go again here
    EXPECT_TRUE(manager()->keptTurnsOfPlayer().empty());

    // The server: one game, answered once, not a new challenge; A's list counts B's win once.
    EXPECT_EQ(gamesOnServer(b), 1u);
    EXPECT_EQ(firstGame(b, "challengeId"), game);
    EXPECT_EQ(firstGame(b, "challengeStatus"), "1");
    becomeThroughProxy(a);
    openHub();
    row = rowFor(b.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::OpponentTurn);
    // B's win under B's name, A's (none) under A's.
    EXPECT_EQ(row->winLabel->getString(), "1");
    EXPECT_EQ(row->lossLabel->getString(), "0");
    EXPECT_EQ(gamesOnServer(a), 1u);
}

// A fresh device plays a level while the first answers of the leaderboard's requests are
// spoiled (the sign-in, the check, the total). The level's score and coins are the
// player's all the same and survive a restart; the next level, the fault cleared, brings
// the server's total up to the player's.
TEST_P(Faults, ASinglePlayerRoundKeepsItsCoinsAndProgress) {
    Device d;
    becomeThroughProxy(d);
    const int coins = manager()->coins;
    proxy_->inject(FaultProxy::kAny, GetParam(), 3);
    manager()->isMultiplayer = false;
    manager()->currentChapter = "Addition";
    ASSERT_TRUE(manager()->loadAllQuestionsForLevel(0));
    replaceScreenWithoutTransition(QVQuestionBankScene::scene());
    QVQuestionBankScene* quiz = awaitQuiz();
    ASSERT_NE(quiz, nullptr);
    playQuiz(quiz, 7, QVQuizRound::kLevelQuestions);
    ASSERT_TRUE(runFramesUntil([&] { return screen<QVLevelCompletedScene>() != nullptr && !inTransition(); }));
    // Every spoiled answer has gone out (a held one let go), then the rest is answered.
    if (holds(GetParam())) {
        for (int round = 0; round < 3; ++round) {
            pump([&] { return proxy_->held() > 0 || HttpClient::get()->pendingCount() == 0; }, 600);
            if (proxy_->held() == 0) break;
            released_ = false;
            settle();
        }
    }
    released_ = true;
    settle();
    const std::size_t spoiled = 3 - proxy_->faultsLeft();
    proxy_->clear();
    note("level played (" + std::to_string(spoiled) + " answers spoiled)", dismissDialogs());
    auto* done = screen<QVLevelCompletedScene>();
    ASSERT_NE(done, nullptr);
    const int coinsAfter = manager()->coins;
    EXPECT_GT(coinsAfter, coins);
    QVGameManager::ChapterType* chapter = manager()->getChapterData();
    ASSERT_NE(chapter, nullptr);
    const int score = chapter->levels[0].score;
    EXPECT_GT(score, 0);

    // Restarted: the coins and the level's score are on disk.
    becomeThroughProxy(d);
    EXPECT_EQ(manager()->coins, coinsAfter);
    manager()->currentChapter = "Addition";
    ASSERT_NE(manager()->getChapterData(), nullptr);
    EXPECT_EQ(manager()->getChapterData()->levels[0].score, score);

    // The next level, clean: the server's total is the player's.
    done = playLevel("Addition", 1, 8);
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());
    rememberIdentity();
    ASSERT_NE(d.key, "0");
    EXPECT_EQ(singleTotalOnServer(d), done->leaderboardTotal);
    note("next level, fault cleared", singleTotalOnServer(d) == done->leaderboardTotal ? "total on the server" : "total missing");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Faults, ::testing::ValuesIn(kFaults), [](const auto& info) {
    std::string name;
    for (char ch : std::string(faultName(info.param)))
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    return name;
});

}  // namespace
