// The manager's silent single-player submission: the monthly check without "limit", the
// comparison with the player's listed score, the submission bytes, a total of 0, the guest
// sign-in when signed out and the repeat after it, "Invalid APIKey" on either answer, and
// that nothing of it ever shows a dialog or touches an activity indicator..

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/server_fixture.h"

namespace qvtest {
namespace {

// SubmissionRules compares this address whole, so a reordered, missing or added parameter fails
// the test, not only a wrong endpoint.
constexpr const char* kCheck = "getsingleplayerranking1?APIKey=K1&facebookIds=&country=&filter=monthly";

// The fixed leader, user 5 with 99999, stands before the row under test. A check that read the
// first row instead of the player's own would find 99999 above a total of 4200 and send nothing,
// so the submitting cases would fail.
std::string oneRowAnswer(const std::string& userId, const std::string& score) {
    return R"({"msg":"Success","users":[{"userId":"5","rank":"1","name":"Bo","score":"99999"},{"userId":")" + userId +
           R"(","rank":"2","name":"Ada","score":")" + score + R"("}]})";
}

class RankManager : public ServerTest {
protected:
    // The base set-up runs first. Every submission then succeeds by default, so a test scripts
    // that endpoint only when it needs another answer.
    void SetUp() override {
        ServerTest::SetUp();
        http_.on("savesingleplayerdetails", {200, R"({"msg":"Success"})"});
    }
    // The addresses sent, after the API base.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        // An address that does not start with the API base is kept whole instead of being skipped,
        // so a request to a wrong place shows up in the comparison.
        for (const auto& r : http_.requests())
            out.push_back(r.url.rfind(kApiBase, 0) == 0 ? r.url.substr(std::string(kApiBase).size()) : r.url);
        return out;
    }
    // The endpoint names of addresses.
    static std::vector<std::string> endpointsOf(const std::vector<std::string>& addresses) {
        std::vector<std::string> out;
        // Cuts at the "?", so "signin?userId=" gives "signin". Without a "?", find returns npos
        // and substr keeps the whole address.
        for (const std::string& a : addresses) out.push_back(a.substr(0, a.find('?')));
        return out;
    }
    // Frames until every answer (and what it sent next) has run.
    void settle() { ASSERT_TRUE(finishPendingRequests()); }
};

// total is the score handed to loadRankList, and submits says whether a submission must follow the
// check. name becomes part of the test's name, so it has to be unique and made of letters, digits
// or underscores.
struct SubmitCase {
    const char* name;
    std::string answer;
    int total;
    bool submits;
};

class SubmissionRules : public RankManager, public ::testing::WithParamInterface<SubmitCase> {};

// The check must always be the first request, and the submission, if there is one, the second.
// Comparing the complete list also rules out a repeated check or a double submission.
TEST_P(SubmissionRules, SubmitsOnlyATotalAboveTheListedScore) {
    const SubmitCase& c = GetParam();
    http_.on("getsingleplayerranking1", {200, c.answer});
    manager()->loadRankList(c.total);
    settle();
    std::vector<std::string> expected{kCheck};
    if (c.submits) expected.push_back("savesingleplayerdetails?APIKey=K1&score=" + std::to_string(c.total));
    EXPECT_EQ(sent(), expected);
    // The flag is wider than "was sent". With a total of 0 and no listed row it is set although no
    // request goes out, while an equal total, 4200 against 4200, leaves it clear. It also stays
    // set after a successful submission.
    EXPECT_EQ(manager()->scoreNeedsSubmit, c.submits || c.total == 0);
    EXPECT_EQ(manager()->pendingScore, c.total);
    EXPECT_TRUE(dialogs().empty());
}

// The first three cases pin the comparison as strictly greater: 4200 is sent over a listed 4199,
// but not over 4200 or 5000.
INSTANTIATE_TEST_SUITE_P(
    Listed, SubmissionRules,
    ::testing::Values(SubmitCase{"Equal", oneRowAnswer("700", "4200"), 4200, false},
                      SubmitCase{"ListedHigher", oneRowAnswer("700", "5000"), 4200, false},
                      SubmitCase{"ListedLower", oneRowAnswer("700", "4199"), 4200, true},
                      SubmitCase{"NotListed", oneRowAnswer("701", "9"), 4200, true},
                      SubmitCase{"EmptyList", R"({"msg":"Success","users":[]})", 4200, true},
                      SubmitCase{"NoRankingAvailable", R"({"msg":"No Ranking Available!!!"})", 4200, true},
                      // The listed text counts up to its first non-digit, and as 0 without one.
                      SubmitCase{"DigitsThenText", oneRowAnswer("700", "4200 pts"), 4200, false},
                      SubmitCase{"NoDigits", oneRowAnswer("700", "n/a"), 1, true},
                      // Only the first row of the player counts.
                      SubmitCase{"FirstOwnRowCounts",
                                 R"({"msg":"","users":[{"userId":"700","score":"10"},{"userId":"700","score":"90000"}]})",
                                 50, true},
                      // A total of 0 is never sent, even for a player not listed.
                      SubmitCase{"ZeroNotListed", oneRowAnswer("701", "9"), 0, false},
                      SubmitCase{"ZeroNoRanking", R"({"msg":"No Ranking Available!!!"})", 0, false}),
    [](const ::testing::TestParamInfo<SubmitCase>& info) { return std::string(info.param.name); });

// Reading starts at the first character, so a sign or a leading space already ends it and gives 0.
// A number too long for an int stops at 2147483647, the largest 32-bit value, instead of wrapping
// to a negative one.
TEST_F(RankManager, ListedScoreReading) {
    EXPECT_EQ(QVGameManager::listedScoreValue("4200"), 4200);
    EXPECT_EQ(QVGameManager::listedScoreValue("12ab"), 12);
    EXPECT_EQ(QVGameManager::listedScoreValue(""), 0);
    EXPECT_EQ(QVGameManager::listedScoreValue("-5"), 0);
    EXPECT_EQ(QVGameManager::listedScoreValue(" 7"), 0);
    EXPECT_EQ(QVGameManager::listedScoreValue("99999999999999999999"), 2147483647);
}

TEST_F(RankManager, FailuresAndOtherAnswersAreDroppedSilently) {
    const std::vector<kite::ScriptedAnswer> answers = {
        kite::ScriptedAnswer::failure(), {500, "<html>busy</html>"}, {200, ""}, {200, R"({"msg":"APIKey session out!!!"})"},
        {200, R"({"users":"nobody"})"},  // not rows: nobody is listed
    };
    // Placed before the rounds, so that a manager removing whatever indicator it finds would be
    // noticed at the end.
    ActivtyIndicator::activityIndicatorOnScene("Someone else's wait", scene_);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        // Forgets the requests of the previous round, so the submission count below covers this
        // answer only.
        http_.clear();
        http_.on("getsingleplayerranking1", answers[i]);
        manager()->loadRankList(300);
        settle();
        // Only the rows answer submits; an expired session is not the manager's concern.
        const std::size_t submits = i == 4 ? 1 : 0;
        EXPECT_EQ(requestsTo("savesingleplayerdetails").size(), submits);
        // The identity has to survive every round, including the expired session. Only "Invalid
        // APIKey" makes the manager reset it.
        EXPECT_EQ(identity(), (Identity{"700", "1000123", "Ada", kKey, ""}));
    }
    EXPECT_TRUE(dialogs().empty());
    EXPECT_TRUE(indicatorShown());  // another screen's indicator is left alone
}

TEST_F(RankManager, NothingIsSentWithoutNetwork) {
    host_.networkConnected = false;
    manager()->loadRankList(800);
    manager()->submitScore(800);
    // Signing out in between covers the other path as well: offline, the guest sign-in is held
    // back just like the check. The score is still remembered in pendingScore.
    signIn("0", "", "", "0");
    manager()->loadRankList(800);
    settle();
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_EQ(manager()->pendingScore, 800);
}

TEST_F(RankManager, SignedOutPlayerGetsAGuestAccountAndTheCheckRunsAgain) {
    signIn("0", "", "", "0");
    // A friend left over from before, which the guest sign-in has to clear.
    kite::StringDict* friendRecord = kite::StringDict::create();
    friendRecord->set("id", "11");
    manager()->friends.push(friendRecord);
    http_.on("signin", {200, R"({"user":{"userId":"4211","name":"Guest_004211","APIKey":"G7"}})"});
    http_.on("getsingleplayerranking1", {200, R"({"msg":"No Ranking Available!!!"})"});
    // Seeding twice with the same number makes the manager draw the value drawn here, so its
    // random guest name is known in advance. This holds only while the name takes the manager's
    // first draw after the seeding.
    srand48(4211);
    const std::string name = QVGameManager::guestNameFor(lrand48());
    srand48(4211);
    manager()->loadRankList(2500);
    settle();
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          "signin?userId=&facebookId=&gender=&name=" + name + "&facebookThumbnail=&iosPushId=58206",
                          "getsingleplayerranking1?APIKey=G7&facebookIds=&country=&filter=monthly",
                          "savesingleplayerdetails?APIKey=G7&score=2500"}));
    EXPECT_EQ(identity(), (Identity{"4211", "0", "Guest_004211", "G7", ""}));
    // username keeps the name that was sent, whereas the identity above takes the name from the
    // server's answer.
    EXPECT_EQ(manager()->username, name);
    EXPECT_TRUE(manager()->friends.empty());
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(RankManager, SubmitWhileSignedOutSignsInAndChecksFirst) {
    signIn("0", "", "", "0");
    http_.on("signin", {200, R"({"user":{"userId":"4211","name":"Guest_004211","APIKey":"G7"}})"});
    http_.on("getsingleplayerranking1", {200, oneRowAnswer("4211", "100")});
    // Signed out, the score is not sent directly: sign-in and check come first. Here 900 beats the
    // guest's listed 100, so the submission follows.
    manager()->submitScore(900);
    settle();
    EXPECT_EQ(endpointsOf(sent()), (std::vector<std::string>{"signin", "getsingleplayerranking1", "savesingleplayerdetails"}));
    EXPECT_EQ(sent().back(), "savesingleplayerdetails?APIKey=G7&score=900");
}

TEST_F(RankManager, InvalidKeyOnEitherAnswerResetsAndSignsInAGuest) {
    struct Case {
        const char* name;
        std::string checkAnswer, submitAnswer;
    } cases[] = {
        {"check", R"({"msg":"Invalid APIKey"})", R"({"msg":"Success"})"},
        {"submit", R"({"msg":"No Ranking Available!!!"})", R"({"msg":"Invalid APIKey"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round ended as guest G9, so the player is signed in again.
        signIn("700", "1000123", "Ada", kKey);
        http_.clear();
        http_.clearScript();
        http_.queue("getsingleplayerranking1", {200, c.checkAnswer});
        http_.queue("savesingleplayerdetails", {200, c.submitAnswer});
        // The guest sign-in is held so the reset it follows can be seen.
        http_.on("signin", kite::ScriptedAnswer(200, R"({"user":{"userId":"9","name":"Guest_000009","APIKey":"G9"}})").held());
        manager()->loadRankList(700);
        finishPendingRequests();  // all but the held sign-in
        EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
        ASSERT_EQ(endpointsOf(sent()).back(), "signin");
        // Scripted after the reset and before the release, so that the repeat under the new key
        // can run through to its submission.
        http_.on("getsingleplayerranking1", {200, R"({"msg":"No Ranking Available!!!"})"});
        http_.on("savesingleplayerdetails", {200, R"({"msg":"Success"})"});
        http_.releaseAll();
        settle();
        EXPECT_EQ(identity().key, "G9");
        // The 700 handed over before the reset is sent under the new key, so the score must
        // outlive the change of identity.
        EXPECT_EQ(sent().back(), "savesingleplayerdetails?APIKey=G9&score=700");
        EXPECT_TRUE(dialogs().empty());
    }
}

}  // namespace
}  // namespace qvtest
