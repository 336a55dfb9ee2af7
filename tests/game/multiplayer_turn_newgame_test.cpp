// A new multiplayer game from the difficulty screen to the last question: the match-up
// panels and the " (Me)" rule, the network check before the question download, the exact
// getquestions requests for "", "111" and "16", the loading screen's texts and its
// question pictures (from the resources, downloaded, and a failed download that still lets
// the bar complete), then the six-question quiz handing its score to the challenge and
// ending on the game-sent screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/FileUtils.h"
#include "services/NotificationCenter.h"

#include "Classes/QVGameSentScene.h"
#include "Classes/QVLoadingScene.h"
#include "Classes/QVNewGameScene.h"
#include "Classes/QVPictureSprite.h"
#include "Classes/QVQuestionBankScene.h"
#include "game/multiplayer_turn_fixture.h"

using namespace kite;

namespace {

// A getquestions answer: six questions of `category`, question i with picture images[i]
// ("" for a null "image").
std::string questionsAnswer(const std::string& category, const std::vector<std::string>& images = {}) {
    std::string out = R"({"msg":"Success","questions":[)";
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i + 1);
        // A short or empty list is fine: the index is checked first, so questions past its end get
        // a bare null, while a name gets its JSON quotes here.
        const std::string image = static_cast<std::size_t>(i) < images.size() && !images[i].empty()
                                      ? "\"" + images[i] + "\""
                                      : "null";
        // The comma goes before every question but the first. The right answer repeats option A's
        // text: question 2 offers a2, b2, c2 and d2, with the answer a2.
        out += std::string(i ? "," : "") + R"({"category":")" + category + R"(","question":"Q)" + n +
               R"( is?","optionA":"a)" + n + R"(","optionB":"b)" + n + R"(","optionC":"c)" + n +
               R"(","optionD":"d)" + n + R"(","answer":"a)" + n + R"(","image":)" + image + "}";
    }
    return out + "]}";
}

class NewGame : public qvtest::TurnTest {
protected:
    // Clears the requests and host events recorded while the screen opened, so a test sees just
    // what its own taps cause. Script the challenge and the player before calling this, the
    // download's answer before tapping.
    QVNewGameScene* start() {
        QVNewGameScene* newGame = show<QVNewGameScene>();
        http_.clear();
        host_.clear();
        return newGame;
    }
    // Tag and picture must both match, so a button with the right tag but another level's picture
    // is not found and the result is null. Tags other than 1 and 2 are looked up with the hard
    // picture.
    MenuItem* difficultyButton(int tag) {
        for (auto* item : harness_->findAll<MenuItemImage>())
            if (item->getTag() == tag && endsWith(qvtest::restingPictureOf(item), tag == 1   ? "easy_btn.png"
                                                                              : tag == 2 ? "medium_btn.png"
                                                                                         : "hard_btn.png"))
                return item;
        return nullptr;
    }
    static bool endsWith(const std::string& s, const std::string& t) { return qvtest::endsWith(s, t); }

    // Through the download, the loading screen and into the quiz.
    QVQuestionBankScene* playThroughLoading() {
        // Steps single frames and stops as soon as the quiz is up, within 400 frames at most. If
        // it never comes the result is null, so callers must check it.
        for (int i = 0; i < 400 && !screen<QVQuestionBankScene>(); ++i) advance(1);
        advance(2);
        return screen<QVQuestionBankScene>();
    }
};

TEST_F(NewGame, ShowsTheMatchUpAndTheDifficulties) {
    challenge()->name = "Bob";
    QVNewGameScene* newGame = start();
    ASSERT_NE(newGame, nullptr);
    EXPECT_EQ(newGame->playerNameLabel->getString(), "Ada");
    EXPECT_EQ(newGame->opponentNameLabel->getString(), "Bob");
    EXPECT_FLOAT_EQ(newGame->playerNameLabel->getFontSize(), 30);
    EXPECT_TRUE(hasText("VS"));
    EXPECT_TRUE(hasText("DIFFICULTY LEVEL"));
    EXPECT_TRUE(hasText("MULTIPLAYER"));
    for (int tag = 1; tag <= 3; ++tag) EXPECT_NE(difficultyButton(tag), nullptr) << tag;
    // The player's panel is left of "VS", the opponent's right of it.
    EXPECT_LT(qvtest::Harness::centreOf(newGame->playerNameLabel).x, qvtest::Harness::centreOf(harness_->findLabel("VS")).x);
    EXPECT_GT(qvtest::Harness::centreOf(newGame->opponentNameLabel).x, qvtest::Harness::centreOf(harness_->findLabel("VS")).x);
}

TEST_F(NewGame, OnlyAGuestIsMarkedAsMe) {
    // A Facebook id of "0" and an empty one both mean a guest. The sign-in comes before start(),
    // so each pass builds a new screen for that player.
    for (const char* id : {"0", ""}) {
        signIn("700", id, "Guest_000042");
        QVNewGameScene* newGame = start();
        ASSERT_NE(newGame, nullptr);
        EXPECT_EQ(newGame->playerNameLabel->getString(), "Guest_000042 (Me)") << '"' << id << '"';
    }
}

TEST_F(NewGame, WithoutNetworkNothingIsAsked) {
    QVNewGameScene* newGame = start();
    ASSERT_NE(newGame, nullptr);
    // The connection drops after the screen is up, so it is the tap that has to notice it.
    host_.networkConnected = false;
    harness_->tap(difficultyButton(2));
    advance(2);
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_EQ(dialogsOn(newGame), std::vector<std::string>{"Network Error / No Network connection"});
    // The tap stores the level even though no request goes out.
    EXPECT_EQ(challenge()->difficultyId, "2");
    EXPECT_EQ(screen<QVNewGameScene>(), newGame);
}

struct Download {
    const char* categoryId;
    int tag;
    const char* query;
};

TEST_F(NewGame, AsksForTheTopicsCategoriesAndDifficulty) {
    // The topic id decides the categories asked for: an empty id becomes 1 to 7, "111" becomes 8
    // to 15, and "16" goes out as it is. The button's tag becomes the difficultyId.
    const Download cases[] = {
        {"", 1, "getquestions?APIKey=K1&categoryId=1,2,3,4,5,6,7&difficultyId=1&noOfQuestions=6"},
        {"111", 3, "getquestions?APIKey=K1&categoryId=8,9,10,11,12,13,14,15&difficultyId=3&noOfQuestions=6"},
        {"16", 2, "getquestions?APIKey=K1&categoryId=16&difficultyId=2&noOfQuestions=6"},
    };
    for (const Download& c : cases) {
        challenge()->categoryId = c.categoryId;
        QVNewGameScene* newGame = start();
        ASSERT_NE(newGame, nullptr);
        harness_->tap(difficultyButton(c.tag));
        // start() emptied the log, so the single request in it belongs to this tap.
        ASSERT_EQ(http_.requests().size(), 1u) << c.query;
        EXPECT_EQ(addressOf(http_.lastRequest()), c.query);
        EXPECT_EQ(http_.lastRequest().tag, "randomplayer");
        EXPECT_EQ(http_.lastRequest().method, "GET");
        EXPECT_TRUE(harness_->findLabel("Loading questions....") != nullptr);
        // Ends this pass's download before the next pass replaces the screen, so no late answer
        // falls into the next case.
        finishPendingRequests();
    }
}

TEST_F(NewGame, AFailedDownloadKeepsTheScreenForAnotherTry) {
    QVNewGameScene* newGame = start();
    ASSERT_NE(newGame, nullptr);
    // The transfer itself succeeds with status 200; it is the body that cannot be read.
    http_.on("/api/getquestions", {200, "not json"});
    harness_->tap(difficultyButton(1));
    advance(3);
    EXPECT_EQ(screen<QVNewGameScene>(), newGame);
    EXPECT_FALSE(harness_->findAll<DialogOk>().empty());
    // A further second shows that no delayed change of screen follows the dialog.
    advanceSeconds(1);
    EXPECT_EQ(screen<QVNewGameScene>(), newGame);
}

TEST_F(NewGame, SixDownloadedQuestionsArePlayedAndTheScoreGoesToTheChallenge) {
    challenge()->categoryId = "4";
    QVNewGameScene* newGame = start();
    ASSERT_NE(newGame, nullptr);
    http_.on("/api/getquestions", {200, questionsAnswer("Addition")});
    harness_->tap(difficultyButton(2));
    advance(3);
    auto* loading = screen<QVLoadingScene>();
    // The loading screen may not have taken over after three frames, so it gets another 0.2
    // seconds before it is required.
    if (!loading) {
        advanceSeconds(0.2f);
        loading = screen<QVLoadingScene>();
    }
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->titleLabel->getString(), "Multiplayer");
    EXPECT_EQ(loading->subtitleLabel->getString(), "ADDITION");
    EXPECT_EQ(loading->noteLabel->getString(), "Medium");
    EXPECT_EQ(manager()->currentChapter, "Addition");
    // Each row is the event's name followed by four key and value pairs, with unused ones left
    // empty: nine strings in all.
    EXPECT_EQ(eventsWithParameters(), (std::vector<std::vector<std::string>>{
                                          {"Open ADDITION - MultiPlayer", "difficultyLevel", "Medium", "", "", "",
                                           "", "", ""}}));
    // Index 5 is the sixth question, so the whole list has reached the challenge, not just its
    // beginning.
    EXPECT_EQ(challenge()->questions[5].question, "Q6 is?");

    QVQuestionBankScene* quiz = playThroughLoading();
    ASSERT_NE(quiz, nullptr);
    EXPECT_EQ(quiz->counterLabel->getString(), "1/6");
    EXPECT_EQ(quiz->round().length(), 6);
    http_.clear();
    // Every question answered at once and correctly: 6 x 250.
    for (int n = 0; n < 6; ++n) {
        ASSERT_EQ(screen<QVQuestionBankScene>(), quiz) << n;
        int right = -1;
        // The right option is found by its text because its place among the buttons is not taken
        // for granted. The four texts of a question differ, so one index matches.
        for (int k = 0; k < 4; ++k)
            if (quiz->round().optionText(k) == quiz->round().correctAnswerText()) right = k;
        ASSERT_GE(right, 0);
        harness_->tap(quiz->answerButtons[static_cast<std::size_t>(right)]);
        // Gives the quiz time to show the result and move on; the next pass then answers the
        // following question.
        advanceSeconds(2.1f);
    }
    advanceSeconds(0.3f);
    EXPECT_EQ(challenge()->score, 1500);
    EXPECT_EQ(manager()->lastLevelScore, 1500);
    ASSERT_NE(screen<QVGameSentScene>(), nullptr);
    // The new challenge went out with that score.
    ASSERT_FALSE(requestsTo("submitchallenge").empty());
    // The "&" on both sides pins the whole value, so a score of 15000 would not match.
    EXPECT_NE(requestsTo("submitchallenge").front().body.find("&score=1500&"), std::string::npos);
}

TEST_F(NewGame, TheResultFlagNamesTheEventAndIsCleared) {
    // With this flag set the event is "Challenge Back - New Game - Multiplayer" and carries the
    // topic as a parameter, unlike the "Open ..." event of the previous test. The topic "111" is
    // logged as "Mixed Bag 2", not under the category name in the answer.
    manager()->newGameFromResult = true;
    challenge()->categoryId = "111";
    QVNewGameScene* newGame = start();
    ASSERT_NE(newGame, nullptr);
    http_.on("/api/getquestions", {200, questionsAnswer("MixBag2")});
    harness_->tap(difficultyButton(3));
    advance(3);
    // The flag serves one game; left set, it would give the next one the wrong event.
    EXPECT_FALSE(manager()->newGameFromResult);
    EXPECT_EQ(eventsWithParameters(),
              (std::vector<std::vector<std::string>>{{"Challenge Back - New Game - Multiplayer", "topic Selected",
                                                      "Mixed Bag 2", "difficultyLevel", "Hard", "", "", "", ""}}));
}

// --- The loading screen's question pictures ----------------------------------------------------

class ChallengePictures : public qvtest::TurnTest {
protected:
    void SetUp() override {
        qvtest::TurnTest::SetUp();
        giveQuestions(challenge());
    }
    // Returns after one frame, when downloads have been requested but their answers are still to
    // come; the tests rely on that to read the progress in between. Set the image paths first, as
    // the pictures are prepared from them.
    QVLoadingScene* startLoading() {
        target_ = Scene::create();
        Scene* loading = QVLoadingScene::scene("Multiplayer", "ADDITION", "Easy", target_.get());
        if (!loading) return nullptr;
        replaceScreenWithoutTransition(loading);
        advance(1);
        return screen<QVLoadingScene>();
    }
    // A picture's bytes, as the server would send them.
    static std::string pngBytes() {
        // Real picture data from the resources, so that the downloaded file can be decoded.
        std::string bytes;
        FileUtils::get()->readFile("multiplayer scene/img_thumb.png", bytes);
        return bytes;
    }
    // Holds the scene that follows the loading screen, which is handed over as a bare pointer.
    Ptr<Scene> target_;
};

TEST_F(ChallengePictures, ResourcesAreUsedAndMissingOnesDownloaded) {
    // One picture that the resources have and one that only the server has; the other slots get
    // placeholders.
    challenge()->questions[1].imagePath = "geometry_01_01.png";
    challenge()->questions[3].imagePath = "server_only.png";
    http_.on("/api/server_only.png", {200, pngBytes()});
    QVLoadingScene* loading = startLoading();
    ASSERT_NE(loading, nullptr);
    // There are ten slots although the challenge has six questions. Each finished slot adds 0.1 to
    // a progress that starts at 0.1: eight give 0.9, nine 1.0 and ten 1.1.
    ASSERT_EQ(manager()->preloadImages.size(), 10u);
    // Nine at once (eight placeholders and the resource), the download still out.
    EXPECT_NEAR(loading->targetProgress, 1.0f, 1e-4);
    ASSERT_EQ(http_.requests().size(), 1u);
    EXPECT_EQ(http_.lastRequest().url, std::string(qvtest::kTurnApiBase) + "server_only.png");
    EXPECT_TRUE(qvtest::endsWith(qvtest::pictureOf(static_cast<kite::Node*>(manager()->preloadImages[1])), "Geometry Images/geometry_01_01.png"));

    // The next frame delivers the scripted answer, which finishes the tenth slot.
    advance(1);
    EXPECT_NEAR(loading->targetProgress, 1.1f, 1e-4);
    auto* downloaded = dynamic_cast<QVPictureSprite*>(manager()->preloadImages[3]);
    ASSERT_NE(downloaded, nullptr);
    EXPECT_EQ(downloaded->state(), QVPictureSprite::State::Loaded);
    EXPECT_EQ(QVLoadingScene::preparedPicture(3), downloaded);
    const std::string cached = FileUtils::get()->getWritablePath() +
                               QVPictureSprite::nameFromUrl(std::string(qvtest::kTurnApiBase) + "server_only.png");
    // readFile() takes a path relative to the writable folder, so that prefix is cut off again.
    // The cached file must equal the served bytes exactly.
    EXPECT_EQ(readFile(cached.substr(FileUtils::get()->getWritablePath().size())), pngBytes());
}

TEST_F(ChallengePictures, AFailedDownloadCountsSoTheBarCompletesAndTheQuestionHasNoPicture) {
    // Two pictures that cannot be had: only eight announcements could ever come.
    challenge()->questions[0].imagePath = "gone_a.png";
    challenge()->questions[2].imagePath = "gone_b.png";
    // Two kinds of failure: a transfer that breaks off, and a complete answer with status 404.
    // Both have to count as finished.
    http_.on("/api/gone_a.png", kite::ScriptedAnswer::failure("timed out"));
    http_.on("/api/gone_b.png", {404, "no such picture"});
    // Here the real quiz is the target, since the test goes on to see how it shows a question
    // without its picture.
    Ptr<Scene> quizScene = QVQuestionBankScene::scene();
    ASSERT_NE(quizScene, nullptr);
    target_ = quizScene;
    Scene* loadingScene = QVLoadingScene::scene("Multiplayer", "ADDITION", "Easy", quizScene.get());
    replaceScreenWithoutTransition(loadingScene);
    advance(1);
    auto* loading = screen<QVLoadingScene>();
    ASSERT_NE(loading, nullptr);
    EXPECT_NEAR(loading->targetProgress, 0.9f, 1e-4);
    advance(1);
    EXPECT_NEAR(loading->targetProgress, 1.1f, 1e-4);
    // A failed picture is reported as null, while question 1, which never asked for one, still has
    // its placeholder.
    EXPECT_EQ(QVLoadingScene::preparedPicture(0), nullptr);
    EXPECT_EQ(QVLoadingScene::preparedPicture(2), nullptr);
    EXPECT_NE(QVLoadingScene::preparedPicture(1), nullptr);
    // Long enough for the bar to fill and the quiz to take over.
    advanceSeconds(3.3f);
    auto* quiz = screen<QVQuestionBankScene>();
    ASSERT_NE(quiz, nullptr);
    EXPECT_FALSE(manager()->loadingSceneActive);
    // Whichever question comes first, a failed picture is simply left out.
    for (int n = 0; n < 6; ++n) {
        // The position in the quiz need not be the question's index in the challenge, so the
        // record number is asked for. Four questions are unaffected, so record 0 or 2 has to turn
        // up by the fifth at the latest.
        const int record = quiz->round().currentRecord();
        if (record == 0 || record == 2) {
            EXPECT_EQ(quiz->questionLayer->getChildrenCount(), 0u) << record;
            EXPECT_FLOAT_EQ(quiz->questionLabel->getFontSize(), 40) << record;
            return;
        }
        // Any answer will do here; it just brings up the next question.
        harness_->tap(quiz->answerButtons[0]);
        advanceSeconds(2.1f);
    }
    ADD_FAILURE() << "neither question without its picture was shown";
}

}  // namespace
