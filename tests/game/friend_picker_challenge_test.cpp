// The challenge-more-friends picker on the real screen: the play list alone, the lookup of
// a tapped friend, the submitchallenge of the round just played byte for byte (ten question
// slots, both ids encoded, no tag), the poll and the poke, the friend taken off the list,
// the session-out answer with its reset, "already playing", and the empty list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/QVGameSentScene.h"
#include "Classes/QVGameUtility.h"
#include "game/friend_picker_fixture.h"

using namespace kite;
using namespace qvtest;

namespace {

// Drives the picker that passes the round just played on to further friends, and checks its
// requests, dialogs and list. SetUp makes a six-question round the active challenge and puts the
// game-sent screen under the picker. A chosen friend is looked up by Facebook id first, and the
// user id in that answer goes into the submit and then the poke. Tests that expect the flow to end
// at the lookup check that nothing was submitted. The text built by expectedConfig() has to mirror
// the questions filled in by SetUp, so the two must change together.
class ChallengeMore : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        // The round just played: six questions of a game, the first with an ampersand.
        Challenge* played = Challenge::create("800", "Bob", "pics.test/bob.png");
        // Values differ by question and by field, so a shifted or swapped one shows in the
        // submitted text: question 3 has a3, b3, c3 and d3, with a3 again as the correct answer.
        // Only the second has a picture, and its path contains a space.
        for (int i = 0; i < Challenge::kQuestionsPerGame; ++i) {
            Questions& q = played->questions[static_cast<std::size_t>(i)];
            const std::string n = std::to_string(i + 1);
            q.question = i == 0 ? "3 & 4?" : "Q" + n;
            q.answerA = "a" + n;
            q.answerB = "b" + n;
            q.answerC = "c" + n;
            q.answerD = "d" + n;
            q.correctAnswer = q.answerA;
            q.imagePath = i == 1 ? "Geometry Images/t.png" : "";
        }
        played->difficultyId = "2";
        // Two categories, so that the comma between them has to be escaped in the form body.
        played->categoryId = "1,2";
        played->score = 1200;
        manager()->setActiveChallenge(played);
        // The game-sent screen the picker is pushed over, its own round sent.
        http_.on("/api/submitchallenge", {200, R"({"msg":"Success"})"});
        http_.on("/api/poke", {200, R"({"msg":"Success"})"});
        // The answers above have to be scripted before this scene runs, because it submits its
        // round during the frames stepped here.
        replaceScreenWithoutTransition(QVGameSentScene::scene());
        advance(2);
        settle();
    }

    // Returns null when the picker is not on stage, so callers assert on the result. The records
    // are cleared only after deliver(), which reads the handle from the recorded fetchFriendsList
    // call; from then on a test counts just what its own steps cause.
    QVChallengeOtherFrdsScene* open(const Friends& installed) {
        QVChallengeOtherFrdsScene* p = openChallengePicker();
        if (!p) return nullptr;
        deliver({{"Nia", "n1"}}, installed);
        http_.clear();
        host_.clear();
        return p;
    }

    // The configuration the friend gets: ten slots, the last four empty.
    static std::string expectedConfig() {
        std::string s = R"({"Questions":[)";
        for (int i = 0; i < 10; ++i) {
            const std::string n = std::to_string(i + 1);
            if (i) s += ',';
            // Slots 7 to 10 keep all their keys with empty values. The 6 has to agree with
            // Challenge::kQuestionsPerGame, which SetUp loops over.
            if (i >= 6) {
                s += R"({"question":"","Answer_A":"","Answer_B":"","Answer_C":"","Answer_D":"","CorrectAnswer":"","ImagePath":""})";
                continue;
            }
            s += R"({"question":")";
            s += i == 0 ? "3 & 4?" : "Q" + n;
            // Slot 1 gets a1 to d1 as answers and a1 once more as CorrectAnswer. The order of the
            // keys matters, since the result is compared as text and not as parsed JSON.
            s += R"(","Answer_A":"a)" + n + R"(","Answer_B":"b)" + n + R"(","Answer_C":"c)" + n +
                 R"(","Answer_D":"d)" + n + R"(","CorrectAnswer":"a)" + n + R"(","ImagePath":")";
            s += i == 1 ? "Geometry Images/t.png" : "";
            s += R"("})";
        }
        s += "]}";
        return s;
    }
};

TEST_F(ChallengeMore, ShowsThePlayListAloneAndSignsInWithFacebook) {
    QVChallengeOtherFrdsScene* p = openChallengePicker();
    ASSERT_NE(p, nullptr);
    // Checked before any list is delivered: opening the picker is enough to cause both host calls,
    // once each.
    EXPECT_EQ(hostCalls("connectToFB").size(), 1u);
    EXPECT_EQ(hostCalls("fetchFriendsList").size(), 1u);
    // The highlights still exist without the tab menu, so they have to be hidden explicitly.
    EXPECT_EQ(p->tabMenu, nullptr);
    EXPECT_FALSE(p->playHighlight->isVisible());
    EXPECT_FALSE(p->inviteHighlight->isVisible());
    EXPECT_TRUE(manager()->friendPickerForChallenge);
    EXPECT_EQ(events(), (std::vector<std::string>{"Challenge more friends - Multiplayer"}));
    const float height = p->contentLayer->getContentSize().height;
    EXPECT_FLOAT_EQ(p->table->getViewSize().height, height - 200);
    EXPECT_EQ(p->table->getPosition(), Vec2(2, -3));
    // Four more than the step of the ordinary picker: a layer 1051 high would give 27 + 1 + 4 =
    // 32.
    EXPECT_FLOAT_EQ(p->indexStep(), 27 + (height - 1024) / 27 + 4);

    deliver({{"Nia", "n1"}}, {{"Cy", "c1"}, {"Bea", "b1"}});
    EXPECT_TRUE(p->playTabSelected);
    // Nia can only be invited, so she is left out; the other two were delivered in reverse order
    // and come out sorted.
    EXPECT_EQ(shown(p), (Names{"Bea", "Cy"}));
}

TEST_F(ChallengeMore, AChosenFriendGetsTheRoundIsPokedAndLeavesTheList) {
    QVChallengeOtherFrdsScene* p = open({{"Cy", "c1"}, {"Bea", "b1"}});
    ASSERT_NE(p, nullptr);
    // Held answers stop the flow after each request, so the state between tap, lookup and submit
    // can be examined.
    http_.on("/api/getfacebookuserdetails", ScriptedAnswer(200, lookupAnswer("901", "Bea B", "pics.test/bea.png")).held());
    http_.on("/api/submitchallenge", ScriptedAnswer(200, R"({"msg":"Success"})").held());
    http_.on("/api/poke", {200, R"({"msg":"Success"})"});
    harness_->tap(rowOf(p, "Bea"));
    ASSERT_EQ(sentTo("getfacebookuserdetails"),
              (std::vector<std::string>{"getfacebookuserdetails?facebookId=b1&APIKey=K1"}));
    EXPECT_EQ(http_.lastRequest().tag, "0");
    EXPECT_EQ(p->selectedFacebookId, "b1");
    EXPECT_EQ(indicatorOn(p)->indicatorLabel->getString(), "Selecting Bea");

    // Frees the lookup answer. The submit that follows is held in its turn, which keeps
    // newChallenge alive for the checks below.
    http_.releaseAll();
    advance(1);
    ASSERT_EQ(sentTo("submitchallenge").size(), 1u);
    const ScriptedTransport::Request submit = http_.lastRequest();
    EXPECT_EQ(submit.method, "POST");
    EXPECT_EQ(submit.url, std::string(kHubApiBase) + "submitchallenge");
    EXPECT_EQ(submit.tag, "");
    // The looked-up id serves as both opponent and turn, as the friend is to play next. Fields
    // without a value are still sent, and the escapes use lower-case hex, as in %2c.
    EXPECT_EQ(submit.body, "APIKey=K1&challengeId=&opponentUserId=901&turnId=901&difficultyId=2&categoryId=1%2c2"
                           "&gameConfig=" + urlencode(expectedConfig()) +
                               "&userConfig=&score=1200&wonBy=&status=1");
    // Left unescaped, the ampersand in the first question would end the gameConfig field early.
    EXPECT_NE(submit.body.find("3%20%26%204%3f"), std::string::npos);
    EXPECT_EQ(p->selectedUserId, "901");
    EXPECT_EQ(p->selectedName, "Bea B");
    EXPECT_EQ(p->selectedThumbnail, "pics.test/bea.png");
    ASSERT_NE(p->newChallenge.get(), nullptr);
    EXPECT_EQ(p->newChallenge->userId, "901");
    EXPECT_EQ(p->newChallenge->categoryId, "1,2");
    // The round the player played stays the active game.
    EXPECT_EQ(manager()->getActiveChallenge()->userId, "800");

    // Clearing drops the submit from the record but not its held answer, so the requests gathered
    // below are those which that answer sets off.
    http_.clear();
    http_.releaseAll();
    advance(1);
    // The poll, then the poke (the rows' pictures go elsewhere).
    std::vector<ScriptedTransport::Request> toServer;
    for (const auto& r : http_.requests())
        if (r.url.rfind(kHubApiBase, 0) == 0) toServer.push_back(r);
    ASSERT_EQ(toServer.size(), 2u);
    EXPECT_NE(toServer[0].url.find("/getgames?"), std::string::npos);
    // The message has two spaces before "you", hence the doubled %20.
    EXPECT_EQ(toServer[1].url, std::string(kHubApiBase) + "poke?APIKey=K1&pokeUserId=901&msg=Ada%20challenged%20%20you");
    EXPECT_EQ(toServer[1].tag, "GET test2");
    // Success ends the pending challenge and takes Bea out of the installed list as well as the
    // shown one.
    EXPECT_EQ(p->newChallenge.get(), nullptr);
    EXPECT_EQ(shown(p), (Names{"Cy"}));
    EXPECT_EQ(namesOf(p->installedFriendList), (Names{"Cy"}));
    advanceSeconds(0.3f);
    EXPECT_EQ(indicatorOn(p), nullptr);
    ASSERT_EQ(rows(p).size(), 1u);
    EXPECT_EQ(rows(p)[0]->friendName, "Cy");

    // The last one too: the list is empty and the player stays.
    http_.on("/api/getfacebookuserdetails", {200, lookupAnswer("902", "Cy C")});
    http_.on("/api/submitchallenge", {200, R"({"msg":"Success"})"});
    harness_->tap(rowOf(p, "Cy"));
    settle();
    advance(1);
    EXPECT_TRUE(shown(p).empty());
    EXPECT_TRUE(rows(p).empty());
    EXPECT_EQ(screen<QVChallengeOtherFrdsScene>(), p);
}

TEST_F(ChallengeMore, OnlyAnInvalidKeyEndsTheSessionAndItLeavesTheKeyZero) {
    QVChallengeOtherFrdsScene* p = open({{"Bea", "b1"}});
    ASSERT_NE(p, nullptr);
    http_.on("/api/getfacebookuserdetails", {200, R"({"msg":"Invalid APIKey"})"});
    p->sendPlayRequestInvitation("b1", "Bea");
    settle();
    advanceSeconds(0.3f);
    EXPECT_EQ(dialogs(), (std::vector<std::string>{"Network error / Failed to login ,try again @5"}));
    // The identity is overwritten with these values, so the second half of the test has to sign in
    // again.
    EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
    EXPECT_EQ(indicatorOn(p), nullptr);
    EXPECT_TRUE(sentTo("submitchallenge").empty());

    // The other session-out text is an answer like any other here.
    signIn("700", "1000123", "Ada", kHubKey);
    // The dialog of the first half would otherwise still be counted by the last check.
    for (DialogOk* d : harness_->findAll<DialogOk>()) d->removeFromParent(true);
    http_.on("/api/getfacebookuserdetails",
             {200, R"({"msg":"APIKey session out!!!","user":{"userId":"901","name":"Bea B","facebookThumbnail":""}})"});
    http_.on("/api/submitchallenge", {200, "{}"});
    p->sendPlayRequestInvitation("b1", "Bea");
    settle();
    EXPECT_EQ(sentTo("submitchallenge").size(), 1u);
    EXPECT_EQ(identity().key, kHubKey);
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(ChallengeMore, LookupFailuresShowTheirDialogsAndSubmitNothing) {
    struct Case {
        ScriptedAnswer answer;
        const char* dialog;
    };
    // In order: an unknown user, a failed transport, a body that is not JSON, and a success
    // without the user object. Only the first has a text of its own.
    const Case cases[] = {
        {{200, R"({"msg":"Facebook user not exists"})"}, "Network error / Facebook User  not exit @5"},
        {ScriptedAnswer::failure(), "Quorvix / Network Error @5"},
        {{200, "not json"}, "Quorvix / Network Error @5"},
        {{200, R"({"msg":"Success"})"}, "Quorvix / Network Error @5"},
    };
    QVChallengeOtherFrdsScene* p = open({{"Bea", "b1"}});
    ASSERT_NE(p, nullptr);
    // One picker serves all the cases, so each failure must also leave it able to start the next
    // lookup.
    for (const Case& c : cases) {
        for (DialogOk* d : harness_->findAll<DialogOk>()) d->removeFromParent(true);
        http_.on("/api/getfacebookuserdetails", c.answer);
        p->sendPlayRequestInvitation("b1", "Bea");
        settle();
        advanceSeconds(0.3f);
        EXPECT_EQ(dialogs(), (std::vector<std::string>{c.dialog})) << c.answer.body;
        EXPECT_EQ(indicatorOn(p), nullptr) << c.answer.body;
    }
    EXPECT_TRUE(sentTo("submitchallenge").empty());
    EXPECT_EQ(shown(p), (Names{"Bea"}));
}

TEST_F(ChallengeMore, AFriendAlreadyPlayingGetsNoSecondChallenge) {
    // Scripted before open(), because the poll that follows the loaded list is what tells the
    // picker about this game.
    PolledGame game;
    game.userId = "901";
    game.turnId = "700";
    http_.on("/api/getgames", {200, gamesAnswer({game})});
    QVChallengeOtherFrdsScene* p = open({{"Bea", "b1"}});
    ASSERT_NE(p, nullptr);
    // The list knows Bea as b1 and the game knows her as 901, so the match can only be found once
    // the lookup has answered.
    http_.on("/api/getfacebookuserdetails", {200, lookupAnswer("901", "Bea B")});
    harness_->tap(rowOf(p, "Bea"));
    settle();
    advanceSeconds(0.3f);
    EXPECT_EQ(dialogs(), (std::vector<std::string>{"Quorvix Quest / You are already playing against this player  @5"}));
    EXPECT_TRUE(sentTo("submitchallenge").empty());
    EXPECT_EQ(shown(p), (Names{"Bea"}));
    EXPECT_EQ(indicatorOn(p), nullptr);
}

TEST_F(ChallengeMore, NoMoreFriendsSaysSoAndItsOkGoesBack) {
    QVChallengeOtherFrdsScene* p = openChallengePicker();
    ASSERT_NE(p, nullptr);
    deliver({{"Nia", "n1"}}, {});
    // The ordinary picker turns to its invite tab when no friend is installed; this one stays on
    // the play list and shows a dialog.
    EXPECT_TRUE(p->playTabSelected);
    EXPECT_TRUE(shown(p).empty());
    ASSERT_EQ(dialogs(), (std::vector<std::string>{" / You dont have any  more friends to send challenge ! @20"}));
    DialogOk* dialog = harness_->findFirst<DialogOk>();
    ASSERT_NE(dialog, nullptr);
    harness_->tap(dialog->okItem);
    // Gives the picker time to leave and uncover the game-sent screen that SetUp put beneath it.
    advanceSeconds(0.6f);
    EXPECT_NE(screen<QVGameSentScene>(), nullptr);
    EXPECT_FALSE(manager()->friendPickerForChallenge);
    EXPECT_TRUE(manager()->pollNoticePending);
}

}  // namespace
