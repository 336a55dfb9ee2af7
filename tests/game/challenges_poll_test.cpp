// The Challenge record, the manager's challenge list and the games poll: registration, the
// answer's every step as the games list sees it (a recording list stands in for the
// screen), all-"0" games, the ten-day rule with and without a discard, both notices, the
// session-out report, failures, and answers arriving out of order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Challenge.h"
#include "Classes/QVGamesListView.h"
#include "game/server_fixture.h"

namespace {

using kite::ScriptedAnswer;
using qvtest::ServerTest;

// The games list as the poll sees it: every call in order, and the rows at each reload.
class RecordingGamesList : public QVGamesListView {
public:
    // The call is recorded before the hook runs, so it is in the list even when the hook signs the
    // player out and replaces the manager.
    void checkForSessionOut() override {
        calls.push_back("sessionOut");
        if (onSessionOut) onSessionOut();
    }
    // The outline shows in the text only when it is on: "status(Refreshing Games....,outline)"
    // against "status(No Network Connection)".
    void showStatus(const std::string& text, bool outline) override {
        calls.push_back("status(" + text + (outline ? ",outline)" : ")"));
    }
    void hideStatus() override { calls.push_back("hideStatus"); }
    void showMessage(const std::string& text) override { calls.push_back("message(" + text + ")"); }
    void hideMessage() override { calls.push_back("hideMessage"); }
    void hideSignedOut() override { calls.push_back("hideSignedOut"); }
    // Reads the manager's games at the moment of the call, so the entry proves what the list held
    // when the rows were rebuilt, not what it holds when the test ends. Two games give
    // "reload[501,502]", none give "reload[]".
    void reloadTableView() override {
        std::string rows;
        const auto& games = QVGameManager::sharedManager()->challenges;
        for (std::size_t i = 0; i < games.size(); ++i) {
            if (i) rows += ',';
            rows += games[i]->userId;
        }
        calls.push_back("reload[" + rows + "]");
    }
    void removeActivityIndicator() override { calls.push_back("indicatorOff"); }

    // Grows until a test clears it; poll() clears it between the registration and the answer.
    std::vector<std::string> calls;
    // Lets a test act from inside the report, while the manager is still handling the answer;
    // empty means the report is just recorded.
    std::function<void()> onSessionOut;
};

// One entry of a "games" answer. previous is raw JSON (null or a string).
struct Game {
    // The members up to modified have no default and come first, so Game{"501", "700", kNow} is
    // enough for a valid entry. The signed-in player is "700": that turnId means the player's
    // turn, and a turnId equal to userId means the opponent's.
    std::string userId, turnId;
    long long modified;
    std::string challengeId = "77", previous = "null", name = "Bo", thumbnail = "pics.test/bo.png";
    std::string challengeStatus = "2", userStatus = "1", opponentStatus = "1";
    std::string win = "3", loss = "4";
};

// The answers carry this as their currentDate and the games' dates are offsets from it, so the
// ages do not depend on the clock of the machine.
constexpr long long kNow = 1700000000;

// Each value is written as a quoted string, the date too, except previous, which goes in as it
// stands so that it can be null. Nothing is escaped, so a quote or a backslash in a field would
// break the JSON.
std::string json(const Game& g) {
    return R"({"challengeId":")" + g.challengeId + R"(","previousChallengeId":)" + g.previous + R"(,"turnId":")" +
           g.turnId + R"(","win":")" + g.win + R"(","loss":")" + g.loss + R"(","userId":")" + g.userId +
           R"(","name":")" + g.name + R"(","thumbnail":")" + g.thumbnail + R"(","challengeStatus":")" +
           g.challengeStatus + R"(","userStatus":")" + g.userStatus + R"(","opponentStatus":")" + g.opponentStatus +
           R"(","modifiedDate":")" + std::to_string(g.modified) + R"("})";
}

// An empty vector gives "games":[]; now can be replaced to send a date the manager must reject,
// such as -5.
std::string gamesAnswer(const std::vector<Game>& games, long long now = kNow) {
    std::string s = R"({"msg":"Success","games":[)";
    for (std::size_t i = 0; i < games.size(); ++i) {
        if (i) s += ',';
        s += json(games[i]);
    }
    return s + R"(],"currentDate":")" + std::to_string(now) + R"("})";
}

// Has a "users" text in place of the "games" array.
const char* const kNoGames = R"({"msg":"No Challenge Users","users":"No Challenge Users","currentDate":"1700000000"})";

// Keeps order and duplicates, so comparing the result checks the order of the list as well as its
// content.
std::vector<std::string> userIds(const kite::Array<Challenge>& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list[i]->userId);
    return out;
}

// The list is a member of the fixture while the manager holds a plain pointer to it, so TearDown
// takes the pointer back before the list is destroyed.
class PollTest : public ServerTest {
protected:
    // Registers the list, answers the poll with body and returns the list's calls made by
    // the answer alone.
    std::vector<std::string> poll(const ScriptedAnswer& answer) {
        // The answer must be queued first, because registering the list sends the poll at once.
        http_.queue("/api/getgames", answer);
        manager()->updateChallengeList(&list_);
        // Drops what the registration itself called (the refreshing status and hideMessage); the
        // frame after it delivers the answer, so only the answer's calls are returned.
        list_.calls.clear();
        frames(1);
        return list_.calls;
    }
    void TearDown() override {
        // A test may have ended without a manager, so this uses the lookup that can give null.
        if (QVGameManager* m = QVGameManager::sharedManagerIfExists()) m->gameProgressScene = nullptr;
        ServerTest::TearDown();
    }
    RecordingGamesList list_;
};

// ---- The record and the list operations --------------------------------------------------

TEST_F(ServerTest, ChallengeCreateSetsTheOpponentAndLogsIt) {
    Challenge* c = Challenge::create("501", "Bo Li", "pics.test/bo.png");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->userId, "501");
    EXPECT_EQ(c->name, "Bo Li");
    EXPECT_EQ(c->thumbnail, "pics.test/bo.png");
    EXPECT_EQ(logLinesWith("::  userid is 501 name is Bo Li").size(), 1u);
    // Everything but the three opponent texts starts empty; pointers let one loop check them all.
    for (const std::string* text : {&c->categoryId, &c->difficultyId, &c->difficultyName, &c->challengeId,
                                    &c->previousChallengeId, &c->turnId, &c->win, &c->loss, &c->challengeStatus,
                                    &c->userStatus, &c->opponentStatus, &c->wonBy})
        EXPECT_EQ(*text, "");
    EXPECT_EQ(c->score, 0);
    EXPECT_EQ(c->opponentScore, 0);
    // The ten question places are there from creation, before any question is loaded.
    EXPECT_EQ(c->questions.size(), 10u);
    // The set-up takes the picture before the name.
    Challenge* d = Challenge::create();
    ASSERT_TRUE(d->init("9", "thumb", "Name"));
    EXPECT_EQ(d->thumbnail, "thumb");
    EXPECT_EQ(d->name, "Name");
}

TEST_F(ServerTest, ActiveChallengeIsRetainedBeforeTheOldOneGoes) {
    // The test's own reference keeps the record alive through both drains, so its count can still
    // be read after the manager lets go.
    kite::Ptr<Challenge> first = Challenge::create("1", "", "");
    manager()->setActiveChallenge(first.get());
    EXPECT_EQ(first->refCount(), 3u);  // the test, the pool, the manager
    manager()->setActiveChallenge(first.get());  // the same record again
    kite::drainAutoreleasePool();
    // The pool's reference is gone, which leaves the test and the manager. A second set that
    // retained without releasing would give 3, and one that released without retaining would give
    // 1.
    EXPECT_EQ(first->refCount(), 2u);
    Challenge* second = Challenge::create("2", "", "");
    manager()->setActiveChallenge(second);
    kite::drainAutoreleasePool();
    EXPECT_EQ(manager()->getActiveChallenge(), second);
    // The manager is now the sole owner of the second record; without its reference the drain
    // would have destroyed it. The first record is back to the test's reference alone.
    EXPECT_EQ(second->refCount(), 1u);
    EXPECT_EQ(first->refCount(), 1u);
}

TEST_F(ServerTest, ChallengeForUserIdIsTheFirstInListOrder) {
    Challenge* a = Challenge::create("501", "A", "");
    Challenge* b = Challenge::create("502", "B", "");
    // Shares its id with the first record, so a search that ran from the end or kept the last
    // match would return this one.
    Challenge* again = Challenge::create("501", "A2", "");
    for (Challenge* c : {a, b, again}) manager()->challenges.push(c);
    EXPECT_EQ(manager()->getChallengeForUserId("501"), a);
    EXPECT_EQ(manager()->getChallengeForUserId("502"), b);
    // "50" begins both "501" and "502"; ids must match whole.
    EXPECT_EQ(manager()->getChallengeForUserId("50"), nullptr);
    EXPECT_EQ(manager()->getChallengeForUserId(""), nullptr);
}

// ---- Registration and when polls go out ----------------------------------------------------

TEST_F(PollTest, RegisteringTheListPollsAndShowsRefreshing) {
    manager()->updateChallengeList(&list_);
    EXPECT_EQ(manager()->gameProgressScene, &list_);
    EXPECT_TRUE(manager()->challengeListActive);
    // No frame has run yet: the request goes out within the registration call.
    ASSERT_EQ(http_.requests().size(), 1u);
    EXPECT_EQ(lastAddress(), "getgames?APIKey=K1&challengeId=");
    EXPECT_EQ(http_.lastRequest().tag, "GET test2");
    EXPECT_EQ(list_.calls, (std::vector<std::string>{"status(Refreshing Games....,outline)", "hideMessage"}));
}

TEST_F(PollTest, NoPollAtAllWithTheKeyZero) {
    // "0" is the key a signed-out player has. Neither the registration nor the timer's call may
    // send anything, and the list is not even remembered.
    store()->setString("apiKey", "0");
    manager()->updateChallengeList(&list_);
    manager()->Refresh(20.0f);
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_EQ(manager()->gameProgressScene, nullptr);
    EXPECT_FALSE(manager()->challengeListActive);
    EXPECT_TRUE(list_.calls.empty());
    // An empty key (after a multiplayer session-out) still polls, and is answered as out.
    store()->setString("apiKey", "");
    manager()->Refresh(0);
    EXPECT_EQ(lastAddress(), "getgames?APIKey=&challengeId=");
}

// ---- Games -------------------------------------------------------------------------------------

TEST_F(PollTest, GamesAnswerRebuildsTheListInServerOrder) {
    // This record is not in the answer, so finding it afterwards would mean the answer was added
    // to the old list instead of replacing it.
    manager()->challenges.push(Challenge::create("999", "left over", ""));
    // Starts false so that the check further down proves that an answer with games sets it again.
    manager()->pollNoticePending = false;
    Game first{"501", "700", kNow - 60};
    first.challengeId = "81";
    first.previous = R"("80")";
    first.name = "Ana";
    Game declinedByBoth{"502", "502", kNow};
    // All three statuses must be "0" for a game to be left out. The next game has two of them at
    // "0" and stays.
    declinedByBoth.challengeStatus = declinedByBoth.userStatus = declinedByBoth.opponentStatus = "0";
    Game declinedByMe{"503", "503", kNow};
    declinedByMe.userStatus = declinedByMe.challengeStatus = "0";  // opponent "1": still listed
    Game waiting{"504", "504", kNow - 3600};

    auto calls = poll({200, gamesAnswer({first, declinedByBoth, declinedByMe, waiting})});
    EXPECT_EQ(userIds(manager()->challenges), (std::vector<std::string>{"501", "503", "504"}));
    // The indicator is taken down twice, when the answer arrives and again when the games are
    // done. The message is emptied before the reload, so no old notice stays over the rows.
    EXPECT_EQ(calls, (std::vector<std::string>{"hideStatus", "indicatorOff", "message()", "reload[501,503,504]",
                                               "indicatorOff"}));
    EXPECT_TRUE(manager()->pollNoticePending);
    EXPECT_TRUE(manager()->challengeListActive);

    const Challenge* c = manager()->challenges[0];
    EXPECT_EQ(c->challengeId, "81");
    EXPECT_EQ(c->previousChallengeId, "80");
    EXPECT_EQ(c->turnId, "700");
    EXPECT_EQ(c->win, "3");
    EXPECT_EQ(c->loss, "4");
    EXPECT_EQ(c->name, "Ana");
    EXPECT_EQ(c->thumbnail, "pics.test/bo.png");
    EXPECT_EQ(c->challengeStatus, "2");
    EXPECT_EQ(c->userStatus, "1");
    EXPECT_EQ(c->opponentStatus, "1");
    EXPECT_EQ(manager()->challenges[2]->previousChallengeId, "");  // null
}

TEST_F(PollTest, GamesOlderThanNineWholeDaysAreDroppedAndDiscardedUnlessItIsTheOpponentsTurn) {
    constexpr long long day = 86400, hour = 3600;
    // Age is counted in whole days and a game goes when it passes nine. Ten days are 864000 s,
    // which is 10 and is dropped; 9 days 23 hours are 860400 s and one second under ten days is
    // 863999 s, both 9 and kept.
    Game tenDays{"501", "700", kNow - 10 * day};  // the player's turn: discarded
    tenDays.challengeId = "91";
    Game nineDays23{"502", "700", kNow - 9 * day - 23 * hour};
    Game justUnderTen{"503", "503", kNow - 10 * day + 1};
    Game staleTheirTurn{"504", "504", kNow - 30 * day};  // dropped, not discarded
    // A date after the answer's own gives a negative age, which must count as fresh.
    Game fromTheFuture{"505", "700", kNow + day};

    http_.on("/api/discardchallenge", {200, R"({"msg":"Success","errorCode":0})"});
    poll({200, gamesAnswer({tenDays, nineDays23, justUnderTen, staleTheirTurn, fromTheFuture})});
    EXPECT_EQ(userIds(manager()->challenges), (std::vector<std::string>{"502", "503", "505"}));
    const auto discards = requestsTo("discardchallenge");
    ASSERT_EQ(discards.size(), 1u);
    // The request names the stale game by its own challengeId and by the opponent, and is sent
    // with the player's key.
    EXPECT_EQ(discards[0].url, std::string(qvtest::kApiBase) + "discardchallenge?APIKey=K1&challengeId=91&opponentUserId=501");
    EXPECT_EQ(discards[0].tag, "GET test2");
    // The discard's answer changes nothing.
    list_.calls.clear();
    // The poll ran a single frame, so the discard's answer is handled here, after the calls were
    // cleared.
    frames(2);
    EXPECT_EQ(userIds(manager()->challenges), (std::vector<std::string>{"502", "503", "505"}));
    EXPECT_TRUE(list_.calls.empty());
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(PollTest, OnlyStaleGamesGiveTheNoticeWithoutMe) {
    signIn("700", "0", "Guest_000042", qvtest::kKey);  // a guest: still no " (Me)" here
    // It is the opponent's turn, so the game is dropped without a discard, which the last check
    // confirms.
    Game stale{"501", "501", kNow - 11 * 86400};
    auto calls = poll({200, gamesAnswer({stale})});
    EXPECT_TRUE(manager()->challenges.empty());
    // Here the notice follows the reload, since it depends on no game being left; after a "No
    // Challenge Users" answer it comes before the reload.
    EXPECT_EQ(calls, (std::vector<std::string>{"hideStatus", "indicatorOff", "message()", "reload[]",
                                               "message(No Challenges exist for Guest_000042)", "indicatorOff"}));
    EXPECT_TRUE(requestsTo("discardchallenge").empty());
}

TEST_F(PollTest, AnswerForAnInactiveListOnlyRebuildsTheGames) {
    // A standing answer instead of a queued one, because both the registration and the later
    // Refresh ask for it.
    http_.on("/api/getgames", {200, gamesAnswer({Game{"501", "700", kNow}})});
    manager()->updateChallengeList(&list_);
    frames(1);
    // The list stays registered and only the flag is off, so the calls below show what the flag
    // alone holds back: status, message and reload, but not the indicator.
    manager()->challengeListActive = false;  // e.g. the hub took a notice and stopped listening
    manager()->challenges.clear();
    list_.calls.clear();
    manager()->Refresh(0);
    frames(1);
    EXPECT_EQ(userIds(manager()->challenges), std::vector<std::string>{"501"});
    EXPECT_EQ(list_.calls, (std::vector<std::string>{"indicatorOff", "indicatorOff"}));
}

TEST_F(PollTest, WithoutAListThePollStillRebuildsTheGamesAndClearsTheIndicator) {
    // Put up first so that its removal can be seen; with no list registered, the manager has to
    // take it down itself.
    ActivtyIndicator::activityIndicatorOnScene("Sending");
    http_.queue("/api/getgames", {200, gamesAnswer({Game{"501", "700", kNow}, Game{"502", "502", kNow}})});
    manager()->Refresh(0);
    frames(1);
    EXPECT_EQ(userIds(manager()->challenges), (std::vector<std::string>{"501", "502"}));
    EXPECT_FALSE(indicatorShown());
}

// ---- "No Challenge Users" ----------------------------------------------------------------------

struct NoticeCase {
    // Also the gtest name of the case, so letters and digits only.
    const char* label;
    std::string name, facebookId;
    bool noticePending;
    std::vector<std::string> calls;
};

// gtest prints a failing case through this function, by its label instead of its raw bytes.
void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.label; }

class NoGamesNotice : public PollTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoGamesNotice, ShowsTheNoticeOnlyWhilePending) {
    const NoticeCase& c = GetParam();
    signIn("700", c.facebookId, c.name, qvtest::kKey);
    manager()->pollNoticePending = c.noticePending;
    EXPECT_EQ(poll({200, kNoGames}), c.calls);
    // The list stops being active whether or not the notice was shown, and the pending flag stays
    // as it was. A session-out answer, by contrast, clears that flag.
    EXPECT_FALSE(manager()->challengeListActive);
    EXPECT_TRUE(manager()->challenges.empty());
    EXPECT_EQ(manager()->pollNoticePending, c.noticePending);
}

// A Facebook id of "0" or "" marks a guest, who gets " (Me)" after the name. Names are cut after
// 14 characters: "Guest_00004211" has exactly 14 and stays whole, while "Alexandra Konstantin" has
// 20 and becomes "Alexandra Kons...".
INSTANTIATE_TEST_SUITE_P(
    Players, NoGamesNotice,
    ::testing::Values(
        NoticeCase{"GuestFourteenCharacters", "Guest_00004211", "0", true,
                   {"hideStatus", "indicatorOff", "message(No Challeneges exist for Guest_00004211 (Me))",
                    "hideSignedOut", "reload[]"}},
        NoticeCase{"GuestWithoutFacebookId", "Guest_000042", "", true,
                   {"hideStatus", "indicatorOff", "message(No Challeneges exist for Guest_000042 (Me))",
                    "hideSignedOut", "reload[]"}},
        NoticeCase{"FacebookTwentyCharacters", "Alexandra Konstantin", "1000123", true,
                   {"hideStatus", "indicatorOff", "message(No Challeneges exist for Alexandra Kons...)",
                    "hideSignedOut", "reload[]"}},
        NoticeCase{"NotPending", "Ada", "1000123", false, {"hideStatus", "indicatorOff", "reload[]"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PollTest, AnotherUsersTextEmptiesTheMessageAndKeepsTheListActive) {
    // Any other text in "users" is not shown: the message is emptied, this time after the reload,
    // and the list goes on listening.
    auto calls = poll({200, R"({"msg":"Success","users":"Busy"})"});
    EXPECT_EQ(calls, (std::vector<std::string>{"hideStatus", "indicatorOff", "reload[]", "message()"}));
    EXPECT_TRUE(manager()->challengeListActive);
}

TEST_F(PollTest, AnswerWithNeitherUsersNorGamesChangesNothingMore) {
    // Starts false because an answer with games would set it; that it stays false shows this
    // answer was not taken for one.
    manager()->pollNoticePending = false;
    auto calls = poll({200, R"({"msg":"Success"})"});
    EXPECT_EQ(calls, (std::vector<std::string>{"hideStatus", "indicatorOff"}));
    EXPECT_FALSE(manager()->pollNoticePending);
    EXPECT_TRUE(manager()->challengeListActive);
}

// ---- Session out and failures ----------------------------------------------------------------

TEST_F(PollTest, SessionOutIsReportedOnceUntilTheNoticeIsPendingAgain) {
    for (const char* msg : {"APIKey session out!!!", "Invalid APIKey"}) {
        // The first text's round left the flag false, which would silence the report for the
        // second text.
        manager()->pollNoticePending = true;
        const std::string body = std::string(R"({"msg":")") + msg + R"("})";
        EXPECT_EQ(poll({200, body}), (std::vector<std::string>{"hideStatus", "indicatorOff", "sessionOut"})) << msg;
        EXPECT_FALSE(manager()->pollNoticePending);
        EXPECT_FALSE(manager()->challengeListActive);
        // The next session-out answer is silent.
        EXPECT_EQ(poll({200, body}), (std::vector<std::string>{"hideStatus", "indicatorOff"})) << msg;
        // poll() registered the list again, which made it active, so this answer must have
        // switched it off once more even though it reported nothing.
        EXPECT_FALSE(manager()->challengeListActive);
    }
    // The identity is the list's to reset (it signs the player out); the poll leaves it.
    EXPECT_EQ(identity(), (Identity{"700", "1000123", "Ada", "K1", ""}));
}

TEST_F(PollTest, AListThatSignsOutFromTheReportSurvivesTheManagerBeingReplaced) {
    QVGameManager* old = manager();
    // Signs out from within the old manager's handling of the answer, so that manager has to
    // outlive the call that replaces it.
    list_.onSessionOut = [&] { QVGameManager::sharedManager()->logout(); };
    auto calls = poll({200, R"({"msg":"Invalid APIKey"})"});
    EXPECT_EQ(calls, (std::vector<std::string>{"hideStatus", "indicatorOff", "sessionOut"}));
    QVGameManager* fresh = QVGameManager::sharedManagerIfExists();
    ASSERT_NE(fresh, nullptr);
    // The old manager is still waiting for its sign-out answer here, so the new one cannot have
    // taken over its address.
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh->gameProgressScene, nullptr);
    EXPECT_TRUE(fresh->pollNoticePending);
    EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
    frames(3);  // the old manager's sign-out answer, then it goes
}

struct BrokenAnswer {
    const char* label;
    ScriptedAnswer answer;
};
void PrintTo(const BrokenAnswer& c, std::ostream* os) { *os << c.label; }

class PollFailure : public PollTest, public ::testing::WithParamInterface<BrokenAnswer> {};

// The games of the last good answer stay, records and rows, with the offline text shown
// over them after the reload (a reload last would hide it).
TEST_P(PollFailure, ShowsNoNetworkConnectionOverTheLastGoodGames) {
    // A record and a cleared flag that no answer below contains or sets, so any part of a broken
    // answer that was applied would show.
    manager()->challenges.push(Challenge::create("999", "last good", ""));
    manager()->pollNoticePending = false;
    EXPECT_EQ(poll(GetParam().answer),
              (std::vector<std::string>{"hideStatus", "indicatorOff", "reload[999]", "status(No Network Connection)"}));
    ASSERT_EQ(manager()->challenges.size(), 1u);
    EXPECT_EQ(manager()->challenges[0]->name, "last good");
    EXPECT_FALSE(manager()->pollNoticePending);  // nothing of the answer was applied
    EXPECT_TRUE(requestsTo("discardchallenge").empty());
}

// A stale game (so that a half-applied answer would send a discard) with the value of one
// member replaced by raw JSON.
std::string brokenGame(const std::string& field, const std::string& rawValue) {
    // Twenty days old and on the player's turn, the kind of game that is discarded when its answer
    // is good.
    const std::string text = json(Game{"501", "700", kNow - 20 * 86400});
    const std::string key = "\"" + field + "\":";
    // The quote and colon around the name keep "userId" from matching inside a longer name. The
    // value ends at the next comma or brace, so it must contain neither: for turnId and null,
    // "turnId":"700","win" becomes "turnId":null,"win".
    const auto at = text.find(key) + key.size();
    const auto end = text.find_first_of(",}", at);
    return text.substr(0, at) + rawValue + text.substr(end);
}

// The good game comes first, so a manager that applied games while still reading them would
// already have put 502 in the list when it met the broken one.
std::string answerWithRaw(const std::string& rawGame) {
    return R"({"msg":"Success","games":[)" + json(Game{"502", "700", kNow}) + "," + rawGame +
           R"(],"currentDate":"1700000000"})";
}

// Each case breaks one thing. NoMsg cuts the 16 characters of "msg":"Success", that follow the
// opening brace, which leaves a valid object starting at "games".
INSTANTIATE_TEST_SUITE_P(
    Answers, PollFailure,
    ::testing::Values(
        BrokenAnswer{"Unreachable", ScriptedAnswer::failure()},
        BrokenAnswer{"EmptyBody", {200, ""}},
        BrokenAnswer{"NotJson", {503, "Service Unavailable"}},
        BrokenAnswer{"NoMsg", {200, gamesAnswer({Game{"501", "700", kNow}}).replace(1, 16, "")}},
        BrokenAnswer{"MsgNotAString", {200, R"({"msg":1,"games":[]})"}},
        BrokenAnswer{"GamesNotAnArray", {200, R"({"msg":"Success","games":{"a":1},"currentDate":"1"})"}},
        BrokenAnswer{"GameWithoutTurnId", {200, answerWithRaw(brokenGame("turnId", "null"))}},
        BrokenAnswer{"UserIdNotAString", {200, answerWithRaw(brokenGame("userId", "501"))}},
        BrokenAnswer{"ModifiedDateNotANumber", {200, answerWithRaw(brokenGame("modifiedDate", "\"yesterday\""))}},
        BrokenAnswer{"PreviousIdANumber", {200, answerWithRaw(brokenGame("previousChallengeId", "80"))}},
        BrokenAnswer{"GameNotAnObject", {200, answerWithRaw("\"501\"")}},
        BrokenAnswer{"NoCurrentDate",
                     {200, R"({"msg":"Success","games":[)" + json(Game{"501", "700", kNow}) + "]}"}},
        BrokenAnswer{"CurrentDateNegative", {200, gamesAnswer({Game{"501", "700", kNow}}, -5)}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Order of answers ------------------------------------------------------------------------

TEST_F(PollTest, TwoAnswersOutOfOrderTheLastHandledWins) {
    // Both orders run on the same manager; each pass releases both its answers, so the next one
    // again finds exactly two held.
    for (bool olderLast : {true, false}) {
        // Answers are handed out in the order queued, so the first poll gets the one with 501 and
        // the second the one with 502 and 503. Both wait until the test releases them.
        http_.queue("/api/getgames", ScriptedAnswer(200, gamesAnswer({Game{"501", "700", kNow}})).held());
        http_.queue("/api/getgames",
                    ScriptedAnswer(200, gamesAnswer({Game{"502", "700", kNow}, Game{"503", "700", kNow}})).held());
        manager()->updateChallengeList(&list_);  // first poll: answer A
        manager()->Refresh(20);                  // the timer's: answer B
        const auto held = http_.held();
        ASSERT_EQ(held.size(), 2u);
        // Held answers are listed in the order they were asked for, so a belongs to the older
        // poll.
        const std::size_t a = held[0], b = held[1];
        list_.calls.clear();
        http_.release(olderLast ? b : a);
        frames(1);
        http_.release(olderLast ? a : b);
        frames(1);
        // What counts is the order of handling, not of asking: when the older poll's answer comes
        // last, its single game replaces the two newer ones.
        const std::vector<std::string> expected =
            olderLast ? std::vector<std::string>{"501"} : std::vector<std::string>{"502", "503"};
        EXPECT_EQ(userIds(manager()->challenges), expected);
        // Each answer rebuilt the rows completely.
        const std::string first = olderLast ? "reload[502,503]" : "reload[501]";
        const std::string last = olderLast ? "reload[501]" : "reload[502,503]";
        std::vector<std::string> reloads;
        // Keeps the reloads alone; rfind from position 0 matches only at the start of the text.
        for (const auto& call : list_.calls)
            if (call.rfind("reload", 0) == 0) reloads.push_back(call);
        // Checks the state between the two answers as well, so rows merged from both would fail
        // here.
        EXPECT_EQ(reloads, (std::vector<std::string>{first, last}));
    }
}

}  // namespace
