// The game-sent screen: both submitchallenge forms byte for byte (the new challenge without
// a tag, the answer with "GET test2"), the compact game configuration with "&" sent as %26
// inside the encoded JSON, "wonBy" for 0-0, 1200-900 and 900-1200, the poll and poke after
// a new challenge, the local result after an answer, every failure dialog with its
// identity reset, answers that come after the screen has gone, and the challenge-more-
// friends button for a guest and for a Facebook player.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "Protocol/Query.h"

#include "Classes/QVGameModeScene.h"
#include "Classes/QVChallengeOtherFrdsScene.h"
#include "Classes/QVGameSentScene.h"
#include "Classes/QVLocalResultScene.h"
#include "game/multiplayer_turn_fixture.h"

using namespace kite;

namespace {

constexpr const char* kOk = R"({"msg":"Success"})";

class GameSent : public qvtest::TurnTest {
protected:
    void SetUp() override {
        qvtest::TurnTest::SetUp();
        giveQuestions(challenge());
        // Quotes inside a question have to be escaped in the JSON before it is encoded. Together
        // with the "&" in the first question this covers both layers.
        challenge()->questions[1].question = "Say \"hi\"";
        challenge()->categoryId = "4";
        challenge()->difficultyId = "2";
        challenge()->score = 1200;
    }
    // The screen made and on stage; its first answer held until the test lets it go.
    QVGameSentScene* start() {
        // With held() the request is logged at once but its answer waits for releaseAll(). That
        // lets a test look at the request, cut the network or leave the screen before the answer
        // arrives.
        http_.on("/api/submitchallenge", ScriptedAnswer(200, kOk).held());
        QVGameSentScene* sent = show<QVGameSentScene>();
        return sent;
    }
    // The answer is not held here, so it arrives without releaseAll(); start() would replace this
    // script with its own.
    void answerWith(ScriptedAnswer a) {
        http_.on("/api/submitchallenge", a);
    }
    // The pairs of a body, decoded.
    static protocol::ParsedQuery pairs(const std::string& body) { return protocol::parseQuery(body); }
    // "<absent>" keeps a missing name apart from one sent with an empty value, as wonBy is in a
    // new challenge.
    static std::string value(const protocol::ParsedQuery& q, const char* name) {
        const std::string* v = q.find(name);
        return v ? *v : "<absent>";
    }
};

TEST_F(GameSent, ANewChallengeGoesOutWithoutATagThenPollsAndPokes) {
    QVGameSentScene* sent = start();
    ASSERT_NE(sent, nullptr);
    auto submits = requestsTo("submitchallenge");
    ASSERT_EQ(submits.size(), 1u);
    const auto& r = submits[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, std::string(qvtest::kTurnApiBase) + "submitchallenge");
    EXPECT_EQ(r.tag, "");
    EXPECT_EQ(r.body.rfind("APIKey=K1&challengeId=&opponentUserId=800&turnId=800&difficultyId=2&categoryId=4&"
                           "gameConfig=",
                           0),
              0u)
        << r.body;
    // After the pairs of the form, the id the turn got when it was kept.
    const std::string uid = sent->keptTurn().turnUid;
    ASSERT_EQ(uid.size(), 32u);
    EXPECT_EQ(uid.find_first_not_of("0123456789abcdef"), std::string::npos) << uid;
    const std::string tail = "&userConfig=&score=1200&wonBy=&status=1&turnUid=" + uid;
    ASSERT_GE(r.body.size(), tail.size());
    EXPECT_EQ(r.body.substr(r.body.size() - tail.size()), tail);

    // The configuration: compact JSON of the six questions, escaped as JSON, then encoded,
    // so the question's "&" travels as %26 and never splits the body.
    const std::string encodedConfig =
        r.body.substr(r.body.find("gameConfig=") + 11, r.body.find("&userConfig=") - r.body.find("gameConfig=") - 11);
    EXPECT_NE(encodedConfig.find("3%20%26%204%20make%3f"), std::string::npos) << encodedConfig;
    EXPECT_EQ(encodedConfig.find('&'), std::string::npos);
    protocol::ParsedQuery q = pairs(r.body);
    ASSERT_TRUE(q.ok());
    const std::string config = value(q, "gameConfig");
    EXPECT_EQ(config.rfind(R"({"Questions":[{"question":"3 & 4 make?","Answer_A":"2","Answer_B":"x1",)"
                           R"("Answer_C":"y1","Answer_D":"z1","CorrectAnswer":"2","ImagePath":""},)"
                           R"({"question":"Say \"hi\"","Answer_A":"4",)",
                           0),
              0u)
        << config;
    EXPECT_EQ(config.find(' ', config.find("]}")), std::string::npos);
    rapidjson::Document doc;
    doc.Parse(config.c_str());
    ASSERT_FALSE(doc.HasParseError());
    ASSERT_EQ(doc["Questions"].Size(), 6u);
    EXPECT_STREQ(doc["Questions"][5]["question"].GetString(), "What is 6 + 6?");
    EXPECT_EQ(q.names(), (std::vector<std::string_view>{"APIKey", "challengeId", "opponentUserId", "turnId",
                                                         "difficultyId", "categoryId", "gameConfig", "userConfig",
                                                         "score", "wonBy", "status", "turnUid"}));
    // The indicator was gone before the request left.
    EXPECT_FALSE(indicatorOn(sent));

    http_.on("/api/getgames", {200, R"({"msg":"Success","games":[],"currentDate":"0"})"});
    http_.clear();
    http_.releaseAll();
    advance(1);
    ASSERT_EQ(http_.requests().size(), 2u);
    EXPECT_EQ(addressOf(http_.requests()[0]), "getgames?APIKey=K1&challengeId=");
    EXPECT_EQ(addressOf(http_.requests()[1]), "poke?APIKey=K1&pokeUserId=800&msg=Ada%20challenged%20%20you");
    EXPECT_EQ(http_.requests()[1].tag, "GET test2");
    advance(2);
    EXPECT_TRUE(dialogsOn(sent).empty());
    EXPECT_EQ(screen<QVGameSentScene>(), sent);  // the player leaves by a button
    EXPECT_EQ(sent->scoreLabel->getString(), "1200");
    EXPECT_TRUE(hasText("CHALLENGE SENT"));
    EXPECT_TRUE(hasText("Waiting"));
}

TEST_F(GameSent, TheAnswerDecidesTheWinnerAndShowsTheLocalResult) {
    struct Case {
        int score, opponentScore;
        const char* wonBy;
    } cases[] = {{0, 0, "0"}, {1200, 900, "700"}, {900, 1200, "800"}};
    for (const Case& c : cases) {
        challenge()->challengeId = "C9";
        challenge()->challengeStatus = "3";
        challenge()->score = c.score;
        challenge()->opponentScore = c.opponentScore;
        http_.clear();
        http_.on("/api/submitchallenge", {200, kOk});
        // The answer comes at once: the screen leaves for the local result by itself.
        replaceScreenWithoutTransition(QVGameSentScene::scene());
        auto submits = requestsTo("submitchallenge");
        ASSERT_EQ(submits.size(), 1u);
        EXPECT_EQ(submits[0].tag, "GET test2");
        const std::string score = std::to_string(c.score);
        const std::string head = "APIKey=K1&challengeId=C9&opponentUserId=800&turnId=700&difficultyId=2&categoryId=4"
                                 "&score=" + score + "&wonBy=" + c.wonBy + "&status=1&gameConfig=";
        EXPECT_EQ(submits[0].body.rfind(head, 0), 0u) << submits[0].body;
        const std::string tail = "&userConfig=&turnUid=" + manager()->keptTurnsOfPlayer().at(0).turnUid;
        ASSERT_GE(submits[0].body.size(), tail.size());
        EXPECT_EQ(submits[0].body.substr(submits[0].body.size() - tail.size()), tail);
        EXPECT_EQ(challenge()->wonBy, c.wonBy);
        EXPECT_EQ(challenge()->challengeStatus, "3");
        advanceSeconds(0.3f);
        EXPECT_TRUE(requestsTo("poke").empty());
        EXPECT_EQ(challenge()->challengeStatus, "1");
        auto* result = screen<QVLocalResultScene>();
        ASSERT_NE(result, nullptr) << c.score << "-" << c.opponentScore;
    }
}

struct Failure {
    const char* label;
    const char* status;  // "" new challenge, "3" answer
    ScriptedAnswer answer;
    const char* dialog;
    bool resets;
    bool okOffersRetry;
};
void PrintTo(const Failure& f, std::ostream* os) { *os << f.label; }

class GameSentFailure : public GameSent, public ::testing::WithParamInterface<Failure> {};

TEST_P(GameSentFailure, ShowsItsDialogAndStays) {
    const Failure& f = GetParam();
    challenge()->challengeStatus = f.status;
    challenge()->challengeId = "C9";
    answerWith(f.answer);
    QVGameSentScene* sent = show<QVGameSentScene>();
    ASSERT_NE(sent, nullptr);
    advance(1);
    EXPECT_EQ(dialogsOn(sent), std::vector<std::string>{f.dialog});
    DialogOk* dialog = dialogOn(sent);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getZOrder(), 5);
    EXPECT_FALSE(indicatorOn(sent));
    EXPECT_TRUE(requestsTo("poke").empty());
    EXPECT_EQ(screen<QVGameSentScene>(), sent);
    EXPECT_EQ(store()->getString("apiKey"), f.resets ? "" : "K1");
    if (f.resets) {
        EXPECT_EQ(store()->getString("userid"), "0");
    }
    // The turn stays kept for the player until the server has it (a session that ended
    // leaves no player to send it for).
    EXPECT_EQ(manager()->keptTurnsOfPlayer().size(), f.resets ? 0u : 1u);
    host_.clear();
    harness_->tap(dialog->okItem);
    advance(2);
    // The OK of the network and submission dialogs leaves the player here, with the turn
    // to send again.
    EXPECT_TRUE(eventsWithParameters().empty());
    EXPECT_EQ(screen<QVGameSentScene>(), sent);
    ASSERT_NE(sent->retryItem, nullptr);
    EXPECT_EQ(sent->retryItem->isVisible(), f.okOffersRetry);
}

// The same failure has different texts for a new challenge and for an answer, and they are
// compared literally, blanks and spelling included. Only the two session messages reset the
// identity, and their OK does not go back.
INSTANTIATE_TEST_SUITE_P(
    Answers, GameSentFailure,
    ::testing::Values(
        Failure{"NewUndecodable", "", ScriptedAnswer(200, "<html>"), "Quorvix / Submission Failed", false, true},
        Failure{"NewFailedTransfer", "1", ScriptedAnswer::failure(), "Quorvix / Submission Failed", false, true},
        Failure{"NewSessionOut", "0", ScriptedAnswer(200, R"({"msg":"APIKey session out!!!"})"),
                "Quorvix / Failed to submit challege  ,Try Again", true, false},
        Failure{"AnswerUndecodable", "3", ScriptedAnswer(500, ""), "Network Error / No Network Connection", false,
                true},
        Failure{"AnswerSessionOut", "2", ScriptedAnswer(200, R"({"msg":"Invalid APIKey"})"),
                "Quorvix / Failed to respond to  challege  ,Try Again", true, false}),
    [](const ::testing::TestParamInfo<Failure>& info) { return info.param.label; });

TEST_F(GameSent, WithoutNetworkNothingIsSent) {
    // Cut before the screen exists, so the check ahead of the submission is the one that catches
    // it.
    host_.networkConnected = false;
    QVGameSentScene* sent = show<QVGameSentScene>();
    ASSERT_NE(sent, nullptr);
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_EQ(dialogsOn(sent), std::vector<std::string>{"Network Error / No Network Connection"});
    EXPECT_FALSE(indicatorOn(sent));
}

TEST_F(GameSent, NetworkLostBeforeTheAnswerShowsTheNetworkDialog) {
    QVGameSentScene* sent = start();
    ASSERT_NE(sent, nullptr);
    // Here the submission is already out and will succeed. The connection is checked again when
    // the answer arrives, and its loss stops the poll and the poke.
    host_.networkConnected = false;
    http_.clear();
    http_.releaseAll();
    advance(2);
    EXPECT_EQ(dialogsOn(sent), std::vector<std::string>{"Network Error / No Network Connection"});
    EXPECT_TRUE(http_.requests().empty());  // no poll, no poke
}

TEST_F(GameSent, AnAnswerAfterTheScreenHasGoneIsIgnored) {
    QVGameSentScene* sent = start();
    ASSERT_NE(sent, nullptr);
    sent->goToHomeSceen();
    advanceSeconds(0.3f);
    // Makes sure another screen has really taken over before the held answer is let go; otherwise
    // the test would not cover a late answer.
    ASSERT_NE(screen<QVGameModeScene>(), nullptr);
    http_.clear();
    http_.releaseAll();
    advance(2);
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_TRUE(harness_->findAll<DialogOk>().empty());
}

TEST_F(GameSent, ChallengeMoreFriendsIsOffForAGuestAndOpensTheChallengePickerOtherwise) {
    signIn("700", "0", "Guest_000042");
    QVGameSentScene* guest = start();
    ASSERT_NE(guest, nullptr);
    ASSERT_NE(guest->challengeMoreItem, nullptr);
    // A Facebook id of "0" marks the guest, for whom the button exists but cannot be pressed.
    EXPECT_FALSE(guest->challengeMoreItem->isEnabled());
    EXPECT_TRUE(hasText("Guest_000042 (Me)"));

    signIn("700", "1000123", "Ada");
    QVGameSentScene* player = start();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->challengeMoreItem->isEnabled());
    EXPECT_TRUE(hasText("Ada"));
    settle();  // the sending indicator has gone
    // Set to something other than 0 first, so that the 0 at the end proves the tap wrote it.
    manager()->friendScreenOrigin = 1;
    harness_->tap(player->challengeMoreItem);
    advanceSeconds(0.5f);  // the picker slides in over this screen
    EXPECT_NE(screen<QVChallengeOtherFrdsScene>(), nullptr);
    EXPECT_TRUE(manager()->friendPickerForChallenge);
    EXPECT_EQ(manager()->friendScreenOrigin, 0);
}

TEST_F(GameSent, NextLogsTheTopic) {
    QVGameSentScene* sent = start();
    ASSERT_NE(sent, nullptr);
    host_.clear();
    sent->goBack();
    // One event: its name, one key with its value, and six places left empty.
    EXPECT_EQ(eventsWithParameters(),
              (std::vector<std::vector<std::string>>{{"Next - Multiplayer", "topicName", "ADDITION", "", "", "", "", "", ""}}));
}

// The rule on its own, with no scene needed. Zero against zero is a tie like any other and gives
// "0", never one of the ids.
TEST(GameSentRules, WonBy) {
    EXPECT_EQ(QVGameSentScene::wonByFor(0, 0, "me", "them"), "0");
    EXPECT_EQ(QVGameSentScene::wonByFor(1200, 900, "me", "them"), "me");
    EXPECT_EQ(QVGameSentScene::wonByFor(900, 1200, "me", "them"), "them");
}

}  // namespace
