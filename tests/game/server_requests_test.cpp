// The client's sender: every request form as it leaves the game (address from the
// gameServer setting, the stored API key in its place, GET query or POST body, tag), the
// target kept until its handler ran, the API key kept out of every log line and host call;
// the shared failure and session-out steps with both reset forms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/QVGameUtility.h"
#include "Classes/QVServerRequest.h"
#include "Classes/RequestFailure.h"
#include "Protocol/Endpoints.h"
#include "game/server_fixture.h"

namespace {

using protocol::EndpointId;
using qvtest::kApiBase;
using qvtest::ServerTest;

// Counts its answers; flags its destruction.
class Receiver : public kite::Object {
public:
    // Hands the new object's reference to the autorelease pool. A test that drains the pool, or
    // reads the receiver after frames have run, has to hold a kite::Ptr of its own or rely on the
    // pending request to keep it alive.
    static Receiver* create() {
        auto* r = new Receiver();
        r->autorelease();
        return r;
    }
    // Writes through gone, so the flag it points to must outlive the receiver. A null gone means
    // that no test watches this one.
    ~Receiver() override {
        if (gone) *gone = true;
    }
    // A null response is recorded as status 0, which keeps it apart from the -1 that a failed
    // transfer reports.
    void onAnswer(kite::Object*, kite::HttpResponse* response) {
        ++answers;
        lastStatus = response ? response->getResponseCode() : 0;
    }
    // A count rather than a flag, so that a handler run twice for one request shows up as 2 where
    // a test expects 1.
    int answers = 0;
    long lastStatus = 0;
    // Borrowed from the test that sets it, usually a local bool, and not owned by the receiver.
    bool* gone = nullptr;
};

// One request form: the call's input (id, values, requestNumber) and the exact method, address,
// body and tag that must leave the game for it.
struct SendCase {
    const char* label;
    EndpointId id;
    std::vector<std::string> values;  // every value but the API key, in wire order
    const char* method;
    std::string address;  // after the API base
    // Empty for the GET forms. A POST form may still carry the key in its address:
    // Getfacebookusers sends "?APIKey=K1" there and "&facebookId=11,22," here.
    std::string body;
    std::string tag;
    // Last and defaulted, so that a row may leave it out. Getfacebookuserdetails passes 17 and
    // expects the tag "17"; the other rows keep 0 and expect the tag of their form.
    int requestNumber = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SendCase. A failure then names the row by its label instead of dumping the bytes of the struct.
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.label; }

// With the stored key "K1". Values chosen so that the encoded ones show their encoding.
const SendCase kSends[] = {
    {"SigninGuestAndroid", EndpointId::SigninGuestAndroid, {"", "", "", "Guest_000042", "", "07311"}, "GET",
     "signin?userId=&facebookId=&gender=&name=Guest_000042&facebookThumbnail=&androidPushId=07311", "",
     "GET test2"},
    {"SigninGuestIos", EndpointId::SigninGuestIos, {"", "", "", "Guest_141592", "", "58206"}, "GET",
     "signin?userId=&facebookId=&gender=&name=Guest_141592&facebookThumbnail=&iosPushId=58206", "", "GET test2"},
    {"SigninFacebook", EndpointId::SigninFacebook,
     {"700", "1000123", "Zoë O'Neil", "female", "https://graph.example/p.jpg", "00042", "sbx1.17.ab"}, "GET",
     "signin?userId=700&facebookId=1000123&name=Zo%c3%ab%20O'Neil&gender=female"
     "&facebookThumbnail=https%3a%2f%2fgraph%2eexample%2fp%2ejpg&androidPushId=00042&accessToken=sbx1%2e17%2eab",
     "", "GET test2"},
    {"Signout", EndpointId::Signout, {}, "GET", "signout?APIKey=K1", "", "GET test2"},
    {"Getgames", EndpointId::Getgames, {""}, "GET", "getgames?APIKey=K1&challengeId=", "", "GET test2"},
    {"DiscardStale", EndpointId::Discardchallenge, {"77", "501"}, "GET",
     "discardchallenge?APIKey=K1&challengeId=77&opponentUserId=501", "", "GET test2"},
    {"DiscardFromList", EndpointId::DiscardchallengeList, {"7-7", "50 1"}, "GET",
     "discardchallenge?APIKey=K1&challengeId=7%2d7&opponentUserId=50%201", "", "GET test2"},
    {"Getrandomuser", EndpointId::Getrandomuser, {"any"}, "GET", "getrandomuser?APIKey=K1&gender=any", "",
     "randomplayer"},
    {"Getquestions", EndpointId::Getquestions, {"8,9,10,11,12,13,14,15", "3", "6"}, "GET",
     "getquestions?APIKey=K1&categoryId=8,9,10,11,12,13,14,15&difficultyId=3&noOfQuestions=6", "", "randomplayer"},
    {"SubmitNew", EndpointId::SubmitchallengeNew,
     {"", "501", "501", "2", "4", R"({"Questions":[{"question":"1 & 2"}]})", "", "1200", "", "1"}, "POST",
     "submitchallenge",
     "APIKey=K1&challengeId=&opponentUserId=501&turnId=501&difficultyId=2&categoryId=4"
     "&gameConfig=%7b%22Questions%22%3a%5b%7b%22question%22%3a%221%20%26%202%22%7d%5d%7d&userConfig=&score=1200"
     "&wonBy=&status=1",
     ""},
    {"SubmitNewFriend", EndpointId::SubmitchallengeNewFriend, {"", "502", "502", "1", "1,2", "{}", "", "900", "", "1"},
     "POST", "submitchallenge",
     "APIKey=K1&challengeId=&opponentUserId=502&turnId=502&difficultyId=1&categoryId=1%2c2&gameConfig=%7b%7d"
     "&userConfig=&score=900&wonBy=&status=1",
     ""},
    {"SubmitAnswer", EndpointId::SubmitchallengeAnswer, {"77", "501", "700", "3", "111", "0", "0", "1", "{}", ""},
     "POST", "submitchallenge",
     "APIKey=K1&challengeId=77&opponentUserId=501&turnId=700&difficultyId=3&categoryId=111&score=0&wonBy=0"
     "&status=1&gameConfig=%7b%7d&userConfig=",
     "GET test2"},
    {"Poke", EndpointId::Poke, {"501", "Ada did not accept your challenge!"}, "GET",
     "poke?APIKey=K1&pokeUserId=501&msg=Ada%20did%20not%20accept%20your%20challenge!", "", "GET test2"},
    {"PokeLimit", EndpointId::PokeLimit, {"501", "Ada just poked you !", "60"}, "GET",
     "poke?APIKey=K1&pokeUserId=501&msg=Ada%20just%20poked%20you%20!&limit=60", "", "GET test2"},
    {"Getchallenge", EndpointId::Getchallenge, {""}, "GET", "getchallenge?APIKey=K1&challengeId=", "", "GET test2"},
    {"Playchallenge", EndpointId::Playchallenge, {"77", "501"}, "GET",
     "playchallenge?APIKey=K1&challengeId=77&opponentUserId=501", "", "GET test2"},
    {"Getfacebookusers", EndpointId::Getfacebookusers, {"11,22,"}, "POST", "getfacebookusers?APIKey=K1",
     "&facebookId=11,22,", "GET test2"},
    {"Getfacebookuserdetails", EndpointId::Getfacebookuserdetails, {"1000123"}, "GET",
     "getfacebookuserdetails?facebookId=1000123&APIKey=K1", "", "17", 17},
    {"SingleRankingCheck", EndpointId::Getsingleplayerranking1, {"", "", "monthly"}, "GET",
     "getsingleplayerranking1?APIKey=K1&facebookIds=&country=&filter=monthly", "", "GET test2"},
    {"SingleRankingList", EndpointId::Getsingleplayerranking1Limit, {"11,22,1000123", "", "weekly", "10"}, "GET",
     "getsingleplayerranking1?APIKey=K1&facebookIds=11,22,1000123&country=&filter=weekly&limit=10", "",
     "GET test2"},
    {"MultiRanking", EndpointId::Getmultiplayerranking, {"", "", "", "10"}, "GET",
     "getmultiplayerranking?APIKey=K1&facebookIds=&country=&filter=&limit=10", "", "GET test2"},
    {"Savesingleplayerdetails", EndpointId::Savesingleplayerdetails, {"14250"}, "GET",
     "savesingleplayerdetails?APIKey=K1&score=14250", "", "GET test2"},
};

// The views point into the strings of v, so v must outlive the result. The callers pass rows of
// kSends, which last for the whole run.
std::vector<std::string_view> views(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

class SenderBytes : public ServerTest, public ::testing::WithParamInterface<SendCase> {};

// Runs once per row of kSends. Comparing whole strings also pins the order of the parameters and
// their encoding, which differs between forms: Getquestions keeps the commas of its category list
// while SubmitNewFriend sends "1%2c2".
TEST_P(SenderBytes, SendsTheExactRequestToTheConfiguredServer) {
    const SendCase& c = GetParam();
    Receiver* receiver = Receiver::create();
    const auto values = views(c.values);
    // Fatal on purpose of order: a refused send records nothing, and the comparisons below need a
    // last request to read.
    ASSERT_TRUE(QVServerRequest::sendRequest(c.id, values, receiver, kite::httpHandler(&Receiver::onAnswer),
                                             c.requestNumber));
    // The fixture's set-up cleared the start-up request, so the count starts from zero here and a
    // form that sent twice would fail.
    ASSERT_EQ(http_.requests().size(), 1u);
    const auto& r = http_.lastRequest();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.url, kApiBase + c.address);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.tag, c.tag);
}

// The label becomes the suffix of the test's name, so it must be unique within kSends and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryForm, SenderBytes, ::testing::ValuesIn(kSends),
                         [](const auto& info) { return std::string(info.param.label); });

// Uses the numeric value of the EndpointId as an index into endpoints(), so both must keep the
// same order. A form added to the table without a row in kSends leaves its slot false and fails
// under its own name; several rows for one id do no harm.
TEST(SenderTable, CoversEveryRequestForm) {
    std::vector<bool> seen(protocol::endpoints().size(), false);
    for (const SendCase& c : kSends) seen[static_cast<std::size_t>(c.id)] = true;
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << protocol::endpoints()[i].name;
}

// Sends the same form before and after the stored key changes. A key cached at start-up or at the
// first send would still read K1 in the second address.
TEST_F(ServerTest, KeyIsReadWhenTheRequestIsBuiltAndAnEmptyKeyIsStillSent) {
    QVServerRequest::send(EndpointId::Getgames, {""}, manager(), &QVGameManager::discardOnOldChallengeDone);
    EXPECT_EQ(lastAddress(), "getgames?APIKey=K1&challengeId=");
    store()->setString("apiKey", "");  // after a multiplayer session-out
    QVServerRequest::send(EndpointId::Getgames, {""}, manager(), &QVGameManager::discardOnOldChallengeDone);
    EXPECT_EQ(lastAddress(), "getgames?APIKey=&challengeId=");
    // This address ends in a slash, unlike kGameServer, and the result must still have a single
    // slash before "quorvix". lastAddress() strips kApiBase and would return "" for this server,
    // so the full address is compared.
    QVSettings::get()->setGameServer("http://other.test/");
    QVServerRequest::send(EndpointId::Signout, {}, manager(), &QVGameManager::LoginOutDone);
    EXPECT_EQ(http_.lastRequest().url, "http://other.test/quorvix/mathapi/api/signout?APIKey=");
}

// The values given to send() leave the key out, so Getgames takes one: {} is one too few and {"",
// "K1"} one too many. Signout takes none, so even a single value is refused.
TEST_F(ServerTest, ValuesThatDoNotFitTheFormSendNothing) {
    // Held by a Ptr because the receiver is read again after the two frames below, and a refused
    // request gives it no other owner.
    kite::Ptr<Receiver> receiver = Receiver::create();
    EXPECT_FALSE(QVServerRequest::send(EndpointId::Getgames, {}, receiver.get(), &Receiver::onAnswer));
    EXPECT_FALSE(QVServerRequest::send(EndpointId::Getgames, {"", "K1"}, receiver.get(), &Receiver::onAnswer));
    EXPECT_FALSE(QVServerRequest::send(EndpointId::Signout, {"K1"}, receiver.get(), &Receiver::onAnswer));
    EXPECT_TRUE(http_.requests().empty());
    // The text names the count that was given, so it matches the first refusal alone and not the
    // one with two values.
    EXPECT_EQ(logLinesWith("getgames takes 1 values, 0 given").size(), 1u);
    // Answers arrive at a frame, so a request queued in spite of the refusal would need these
    // frames to reach the handler.
    frames(2);
    EXPECT_EQ(receiver->answers, 0);
}

// The receiver is deliberately not held by the test: once the pool is drained, the pending request
// is what keeps it alive, and the flag tells when that reference is dropped.
TEST_F(ServerTest, TargetLivesUntilItsHandlerRanThenGoes) {
    bool gone = false;
    Receiver* receiver = Receiver::create();
    receiver->gone = &gone;
    // A held answer waits for release() with the number of its request, so frames can pass while
    // the request is still open.
    http_.on("/api/poke", kite::ScriptedAnswer(200, R"({"msg":"ok"})").held());
    QVServerRequest::send(EndpointId::Poke, {"501", "hi"}, receiver, &Receiver::onAnswer);
    kite::drainAutoreleasePool();  // the screen that sent it has gone
    frames(3);
    // Fatal, because the next line reads the receiver, and that memory is no longer valid if it
    // has been destroyed.
    ASSERT_FALSE(gone);
    EXPECT_EQ(receiver->answers, 0);
    ASSERT_TRUE(http_.release(http_.lastRequest().number));
    // One frame both runs the handler and lets the request go. From here on the receiver pointer
    // is dangling, so the flag is the one thing left to read.
    frames(1);
    EXPECT_TRUE(gone);  // answered once, then released with the request
}

// A caller takes its waiting indicator down in its handler, so a transfer that never reached the
// server must still run it once, with -1 in place of an HTTP status.
TEST_F(ServerTest, AFailedTransferStillEndsInItsHandler) {
    kite::Ptr<Receiver> receiver = Receiver::create();
    http_.on("/api/getchallenge", kite::ScriptedAnswer::failure("Couldn't connect to server"));
    QVServerRequest::send(EndpointId::Getchallenge, {"77"}, receiver.get(), &Receiver::onAnswer);
    frames(1);
    EXPECT_EQ(receiver->answers, 1);
    EXPECT_EQ(receiver->lastStatus, -1);
}

// Every form, with a key that must not show anywhere but on the wire: not in the request
// log, not in the decoded answer's dump (even when the server echoes it), not in a failed
// transfer's lines, not in a host call (analytics).
TEST_F(ServerTest, TheApiKeyReachesNoLogLineAndNoHostCall) {
    const std::string secret = "S3cr3tK3y9f86d0";
    store()->setString("apiKey", secret);
    // Covers the whole API, so the two narrower answers set after it have to win for their own
    // endpoints; the check for "Connection reset" further down fails if the poke gets this one
    // instead.
    http_.on("/api/", {200, R"({"msg":"Success","user":{"userId":"1","name":"Ada","APIKey":")" + secret + R"("}})"});
    // The blank before the colon differs from the compact echo above, so hiding the key cannot
    // depend on one exact spelling of the JSON. The 500 status takes the answer down the path of a
    // server error as well.
    http_.on("/api/getgames", {500, R"({"APIKey" : ")" + secret + R"(", "msg":"APIKey session out!!!"})"});
    http_.on("/api/poke", kite::ScriptedAnswer::failure("Connection reset"));
    clearLog();
    host_.clear();

    // Passes each answer through the game's own decoding instead of just counting it, so that
    // whatever the decoding writes to the log is part of the check.
    struct Echo : kite::Object {
        void onAnswer(kite::Object* sender, kite::HttpResponse* response) {
            rapidjson::Document d(nullptr, 1024);
            QVGameUtility::getResponseBuffer(sender, response, d);
            ++answers;
        }
        int answers = 0;
    };
    // Echo has no create(), so the Ptr takes over the reference that new returned; no autorelease
    // is involved.
    kite::Ptr<Echo> echo = kite::Ptr<Echo>::adopt(new Echo());
    // The requests are queued together without a frame between them; their answers come during the
    // frames stepped further down.
    for (const SendCase& c : kSends) {
        const auto values = views(c.values);
        ASSERT_TRUE(QVServerRequest::sendRequest(c.id, values, echo.get(), kite::httpHandler(&Echo::onAnswer),
                                                 c.requestNumber));
    }
    // The manager's own requests too: the poll, a stale discard, a sign-out.
    manager()->Refresh(0);
    Challenge* stale = Challenge::create("501", "Bo", "");
    stale->challengeId = "77";
    manager()->discardOnOldChallenge(stale);
    frames(2);
    // Failed and 500 answers count too: with 22 rows the handler must have run 22 times.
    EXPECT_EQ(echo->answers, static_cast<int>(std::size(kSends)));
    // Comes last because a sign-out resets the stored identity, while the requests before it have
    // to carry the secret.
    manager()->logout();
    frames(2);

    // The three sign-in rows carry no key, so 19 of the 22 rows count here. The manager's own
    // requests have to supply at least three more to reach the bound below.
    std::size_t keyed = 0;
    for (const auto& r : http_.requests())
        if (r.url.find(secret) != std::string::npos || r.body.find(secret) != std::string::npos) ++keyed;
    EXPECT_GE(keyed, std::size(kSends));  // it did go out
    // These three checks prove that the request, dump and failure lines were written at all.
    // Without them an empty log would pass the search for the secret.
    EXPECT_FALSE(logLinesWith("http: GET /quorvix/mathapi/api/getgames").empty());
    EXPECT_FALSE(logLinesWith("Http Test, dump data:").empty());
    EXPECT_FALSE(logLinesWith("error buffer: Connection reset").empty());
    for (const std::string& line : logLinesWith(secret)) ADD_FAILURE() << line;
    for (const std::string& call : host_.texts())
        EXPECT_EQ(call.find(secret), std::string::npos) << call;
}

// ---- Failure and session-out steps --------------------------------------------------

TEST_F(ServerTest, FailureStepRemovesTheIndicatorAndShowsTheDialogOnTop) {
    // With a null screen the step works on the running scene, which is why scene_ is expected as
    // the parent of the dialog.
    ActivtyIndicator::activityIndicatorOnScene("Loading questions....");
    ASSERT_TRUE(indicatorShown());
    RequestFailure::show(nullptr, "Network error", "Failed to load question for you");
    // The indicator is still attached at this point, but it is running its closing action, which
    // indicatorShown() counts as gone. The node itself is looked for after 30 more frames.
    EXPECT_FALSE(indicatorShown());
    ASSERT_EQ(dialogs(), std::vector<std::string>{"Network error / Failed to load question for you"});
    EXPECT_EQ(firstDialog()->getParent(), scene_);
    EXPECT_EQ(firstDialog()->getZOrder(), 200000000);
    frames(30);
    EXPECT_EQ(ActivtyIndicator::indicatorOf(scene_), nullptr);
}

// The same step aimed at a layer instead of the scene: both the search for the indicator and the
// new dialog must use that layer, and the given z replaces the default.
TEST_F(ServerTest, FailureStepOnAGivenScreenAtItsZOrder) {
    kite::Layer* list = kite::Layer::create();
    scene_->addChild(list);
    ActivtyIndicator::activityIndicatorOnScene("Discarding challenge", list);
    RequestFailure::show(list, "Quorvix", "Failed to discard challege  ,Try Again", 5);
    ASSERT_EQ(dialogs(), std::vector<std::string>{"Quorvix / Failed to discard challege  ,Try Again"});
    EXPECT_EQ(firstDialog()->getParent(), list);
    EXPECT_EQ(firstDialog()->getZOrder(), 5);
    // indicatorShown() looks at scene_, so the indicator on the list is examined directly: still
    // attached, with its closing action running.
    EXPECT_FALSE(ActivtyIndicator::indicatorOf(list)->getNumberOfRunningActions() == 0);
}

// One server message against one handler's choice of texts and reset form. When out is false the
// test returns before keyAfter is compared, so those rows leave it empty.
struct SessionCase {
    const char* label;
    std::string msg;
    QVSessionTexts texts;
    QVSessionReset reset;
    bool out;            // the step ends the flow
    std::string keyAfter;
};

void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.label; }

class SessionOutStep : public ServerTest, public ::testing::WithParamInterface<SessionCase> {};

// The step either does everything (reset, dialog, indicator removed) or nothing. The false rows
// therefore check that identity, dialogs and indicator are untouched.
TEST_P(SessionOutStep, ResetsToItsFormAndShowsTheHandlersDialog) {
    const SessionCase& c = GetParam();
    // The fixture signs in without a picture address, so one is stored here to give the reset
    // something to clear.
    store()->setString("facebookUrl", "http://pics.test/ada.png");
    ActivtyIndicator::activityIndicatorOnScene("Finding a player");
    const Identity before = identity();

    const bool out = RequestFailure::endIfSessionOut(c.msg, nullptr, "Quorvix", "Failed to find player \n Try Again",
                                                      c.reset, RequestFailure::kTopZOrder, c.texts);
    EXPECT_EQ(out, c.out);
    if (!c.out) {
        EXPECT_EQ(identity(), before);
        EXPECT_TRUE(dialogs().empty());
        EXPECT_TRUE(indicatorShown());
        return;
    }
    // identity() reads a missing user id or key as "0" and a missing name as "", so an EmptyKey
    // reset must really store "" to match its row. The extra parentheses keep the commas of the
    // braces out of the macro's arguments.
    EXPECT_EQ(identity(), (Identity{"0", "", "", c.keyAfter, ""}));
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Quorvix / Failed to find player \n Try Again"});
    EXPECT_FALSE(indicatorShown());
    // Flushed: the reset survives the store being read again from disk.
    store()->reset();
    // Read from the file this time: a reset held just in memory would bring the old identity back
    // here.
    EXPECT_EQ(identity(), (Identity{"0", "", "", c.keyAfter, ""}));
}

// The first four rows cross both session texts with both reset forms. The leaderboard rows show
// that InvalidKeyOnly lets the expired text pass, and the last four that the match is on the whole
// text: a small "i" or a trailing blank is enough to miss.
INSTANTIATE_TEST_SUITE_P(
    Forms, SessionOutStep,
    ::testing::Values(
        SessionCase{"InvalidKeyMultiplayer", "Invalid APIKey", QVSessionTexts::Both, QVSessionReset::EmptyKey, true, ""},
        SessionCase{"ExpiredMultiplayer", "APIKey session out!!!", QVSessionTexts::Both, QVSessionReset::EmptyKey, true,
                    ""},
        SessionCase{"InvalidKeySignOutForm", "Invalid APIKey", QVSessionTexts::Both, QVSessionReset::KeyZero, true, "0"},
        SessionCase{"ExpiredSignOutForm", "APIKey session out!!!", QVSessionTexts::Both, QVSessionReset::KeyZero, true,
                    "0"},
        SessionCase{"LeaderboardInvalidKey", "Invalid APIKey", QVSessionTexts::InvalidKeyOnly, QVSessionReset::KeyZero,
                    true, "0"},
        SessionCase{"LeaderboardIgnoresExpired", "APIKey session out!!!", QVSessionTexts::InvalidKeyOnly,
                    QVSessionReset::KeyZero, false, ""},
        SessionCase{"OtherText", "Success", QVSessionTexts::Both, QVSessionReset::EmptyKey, false, ""},
        SessionCase{"CaseMatters", "invalid APIKey", QVSessionTexts::Both, QVSessionReset::EmptyKey, false, ""},
        SessionCase{"NoTrailingBlank", "Invalid APIKey ", QVSessionTexts::Both, QVSessionReset::EmptyKey, false, ""},
        SessionCase{"Empty", "", QVSessionTexts::Both, QVSessionReset::EmptyKey, false, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// An empty title and message suppress the dialog, but the identity is still reset and the
// indicator still removed.
TEST_F(ServerTest, SilentSessionOutResetsWithoutADialog) {
    ActivtyIndicator::activityIndicatorOnScene("x");
    EXPECT_TRUE(RequestFailure::endIfSessionOut("Invalid APIKey", nullptr, "", "", QVSessionReset::KeyZero,
                                                 RequestFailure::kTopZOrder, QVSessionTexts::InvalidKeyOnly));
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(indicatorShown());
    EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
}

}  // namespace
