// The question download of a new multiplayer game: the categories asked for, the answer
// into the active challenge's first six questions and the current chapter, "image" null or
// a string, and the failures with their dialogs and reset.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Challenge.h"
#include "game/server_fixture.h"

namespace {

using kite::ScriptedAnswer;
using qvtest::ServerTest;

// The image argument is spliced in as raw JSON, so a caller passes null, a bare number, or a
// string with its own quotes, while category is put between quotes here. Question 3 reads "Q3 &
// more", has the options a3 to d3, and names b3, the text of option B, as its answer.
std::string question(int i, const std::string& image, const std::string& category = "Fraction") {
    const std::string n = std::to_string(i);
    return R"({"question":"Q)" + n + R"( & more","optionA":"a)" + n + R"(","optionB":"b)" + n + R"(","optionC":"c)" +
           n + R"(","optionD":"d)" + n + R"(","answer":"b)" + n + R"(","image":)" + image + R"(,"category":")" +
           category + R"("})";
}

// count questions; image i given as raw JSON by images (null when not listed).
std::string answer(int count, const std::vector<std::string>& images = {}) {
    // Only question 0 gets the category Fraction; the rest get Geometry. That lets a test see that
    // the chapter comes from the first question and not from a later one.
    std::string s = R"({"msg":"Success","questions":[)";
    for (int i = 0; i < count; ++i) {
        const std::string image = i < static_cast<int>(images.size()) ? images[i] : "null";
        if (i) s += ',';
        s += question(i, image, i == 0 ? "Fraction" : "Geometry");
    }
    return s + "]}";
}

// Puts an active challenge full of recognisable old values in place, so that a test can tell a
// question that was written from one that was left alone.
class ChallengeQuestionsTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        challenge_ = Challenge::create("501", "Bo", "");
        // Comes back in the request address as difficultyId=2.
        challenge_->difficultyId = "2";
        // Left-overs of an earlier game: the download must overwrite them.
        for (auto& q : challenge_->questions) {
            q.question = "old";
            q.imagePath = "old.png";
        }
        manager()->setActiveChallenge(challenge_);
        // Differs from both categories used in the answers, so a changed chapter proves the answer
        // was applied and an unchanged one proves it was not.
        manager()->currentChapter = "Addition";
    }
    // Sends the download and delivers its answer; the number of times loaded ran.
    int download(const ScriptedAnswer& a) {
        // The answer has to be scripted before the request is made. The request itself only puts
        // up the indicator; the callback runs inside frames(1), which is why the indicator is
        // checked before that call and why capturing the local counter by reference works.
        http_.on("/api/getquestions", a);
        int loaded = 0;
        EXPECT_TRUE(manager()->getquestions([&] { ++loaded; }));
        EXPECT_TRUE(indicatorShown());
        // Compares label pointers, so the text has to be on the indicator's own label and not
        // merely somewhere on the screen.
        EXPECT_EQ(harness_->findLabel("Loading questions...."), ActivtyIndicator::indicatorOf(scene_)->indicatorLabel);
        frames(1);
        return loaded;
    }
    // A plain pointer that owns nothing; the manager's reference to the active challenge keeps the
    // record alive during a test.
    Challenge* challenge_ = nullptr;
};

// The empty id stands for topics 1 to 7 and "111" for 8 to 15. "1111" comes back unchanged, which
// shows that the whole id is compared and not just its beginning.
TEST(QuestionCategories, MixedBagsAskForTheirTopicsOthersForThemselves) {
    EXPECT_EQ(QVGameManager::questionCategoriesFor(""), "1,2,3,4,5,6,7");
    EXPECT_EQ(QVGameManager::questionCategoriesFor("111"), "8,9,10,11,12,13,14,15");
    EXPECT_EQ(QVGameManager::questionCategoriesFor("16"), "16");
    EXPECT_EQ(QVGameManager::questionCategoriesFor("4"), "4");
    EXPECT_EQ(QVGameManager::questionCategoriesFor("1111"), "1111");
}

TEST_F(ChallengeQuestionsTest, RequestCarriesTheCategoriesDifficultyAndSix) {
    struct Case {
        const char* category;
        const char* sent;
    } cases[] = {{"", "1,2,3,4,5,6,7"}, {"111", "8,9,10,11,12,13,14,15"}, {"16", "16"}};
    // The same challenge is reused with a new category on each pass. No frame runs in between, so
    // each check reads the request just sent. A null callback is accepted.
    for (const Case& c : cases) {
        challenge_->categoryId = c.category;
        ASSERT_TRUE(manager()->getquestions(nullptr));
        EXPECT_EQ(lastAddress(), std::string("getquestions?APIKey=K1&categoryId=") + c.sent +
                                     "&difficultyId=2&noOfQuestions=6");
        EXPECT_EQ(http_.lastRequest().method, "GET");
        EXPECT_EQ(http_.lastRequest().tag, "randomplayer");
    }
}

TEST_F(ChallengeQuestionsTest, AnswerFillsTheFirstSixQuestionsAndTheChapter) {
    // Seven questions: only six are taken. Image of question 1 a string, of 2 null.
    const int loaded = download({200, answer(7, {"null", R"("triangle_3.png")", "null"})});
    EXPECT_EQ(loaded, 1);
    EXPECT_FALSE(indicatorShown());
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(manager()->currentChapter, "Fraction");  // the first question's category
    for (int i = 0; i < 6; ++i) {
        const Questions& q = challenge_->questions[i];
        const std::string n = std::to_string(i);
        EXPECT_EQ(q.question, "Q" + n + " & more");
        EXPECT_EQ(q.answerA, "a" + n);
        EXPECT_EQ(q.answerB, "b" + n);
        EXPECT_EQ(q.answerC, "c" + n);
        EXPECT_EQ(q.answerD, "d" + n);
        EXPECT_EQ(q.correctAnswer, "b" + n);
        EXPECT_EQ(q.imagePath, i == 1 ? "triangle_3.png" : "") << i;
    }
    // The seventh question of the answer would have landed here as "Q6 & more". The record holds
    // ten questions, and those at 6 to 9 keep their old contents.
    EXPECT_EQ(challenge_->questions[6].question, "old");
    EXPECT_EQ(challenge_->questions[9].imagePath, "old.png");
}

TEST_F(ChallengeQuestionsTest, AnswerWithoutImageMembersGivesNoPictures) {
    std::string body = answer(6);
    // 13 is the length of the text searched for, ,"image":null with its leading comma, so the JSON
    // stays valid after each removal. The assertion below makes sure that no image member is left
    // to test by accident.
    for (std::size_t at; (at = body.find(R"(,"image":null)")) != std::string::npos;) body.erase(at, 13);
    ASSERT_EQ(body.find("image"), std::string::npos);
    EXPECT_EQ(download({200, body}), 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(challenge_->questions[i].imagePath, "");
}

// The dialog is only a notice here: loaded still runs once, and the sixth question, the last one
// taken, is filled.
TEST_F(ChallengeQuestionsTest, StoredKeyZeroSaysInvalidApiKeyAndStillUsesTheAnswer) {
    store()->setString("apiKey", "0");
    EXPECT_EQ(download({200, answer(6)}), 1);
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Failed / Invalid ApiKey"});
    EXPECT_EQ(challenge_->questions[5].question, "Q5 & more");
    EXPECT_FALSE(indicatorShown());
}

// sessionOut marks the answers that must also reset the player's identity; after the other
// failures the identity stays as it was.
struct FailedDownload {
    const char* label;
    ScriptedAnswer answer;
    bool sessionOut;
};
void PrintTo(const FailedDownload& c, std::ostream* os) { *os << c.label; }

class ChallengeQuestionsFailure : public ChallengeQuestionsTest, public ::testing::WithParamInterface<FailedDownload> {};

TEST_P(ChallengeQuestionsFailure, ShowsTheDialogAndChangesNoQuestion) {
    const FailedDownload& c = GetParam();
    EXPECT_EQ(download(c.answer), 0);
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Network error / Failed to load question for you"});
    EXPECT_FALSE(indicatorShown());
    EXPECT_EQ(manager()->currentChapter, "Addition");
    // All ten questions must still be old, so a half-applied answer fails here. In AnswerMissing,
    // for example, five good questions come before the bad sixth, and none of the five may be
    // stored.
    for (const auto& q : challenge_->questions) EXPECT_EQ(q.question, "old");
    if (c.sessionOut)
        EXPECT_EQ(identity(), (Identity{"0", "", "", "", ""}));  // the multiplayer reset: key empty
    else
        EXPECT_EQ(identity(), (Identity{"700", "1000123", "Ada", "K1", ""}));
}

// The cases cover a failed connection, a body that is no JSON, two session messages, one question
// too few (five of six), no questions at all, and a single bad member among otherwise good
// questions.
INSTANTIATE_TEST_SUITE_P(
    Answers, ChallengeQuestionsFailure,
    ::testing::Values(FailedDownload{"Unreachable", ScriptedAnswer::failure(), false},
                      FailedDownload{"NotJson", {500, "Internal Server Error"}, false},
                      FailedDownload{"InvalidKey", {200, R"({"msg":"Invalid APIKey"})"}, true},
                      FailedDownload{"SessionExpired", {200, R"({"msg":"APIKey session out!!!"})"}, true},
                      FailedDownload{"FiveQuestions", {200, answer(5)}, false},
                      FailedDownload{"NoQuestions", {200, R"({"msg":"Success"})"}, false},
                      FailedDownload{"ImageANumber", {200, answer(6, {"null", "7"})}, false},
                      FailedDownload{"AnswerMissing",
                                     {200, R"({"msg":"Success","questions":[)" + question(0, "null") + "," +
                                               question(1, "null") + "," + question(2, "null") + "," +
                                               question(3, "null") + "," + question(4, "null") + "," +
                                               R"({"question":"Q5","optionA":"a","optionB":"b","optionC":"c","optionD":"d"}]})"},
                                     false}),
    [](const auto& info) { return std::string(info.param.label); });

// Runs on the plain server fixture because ChallengeQuestionsTest sets an active challenge. The
// extra frames would catch a callback that was merely put off.
TEST_F(ServerTest, NoActiveChallengeSendsNothing) {
    bool loaded = false;
    EXPECT_FALSE(manager()->getquestions([&] { loaded = true; }));
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_FALSE(indicatorShown());
    frames(2);
    EXPECT_FALSE(loaded);
}

}  // namespace
