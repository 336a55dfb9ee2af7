// The desktop's push fetcher, headless: through the scripted transport for the exact
// request and every answer (a poke refreshing the open hub and showing its notice, an
// empty answer doing nothing, a failure asked again at the next interval, nothing while
// signed out, while the desktop's network is off (F2) or while a fetch is out, the desktop overlay's notice), and against the real server, where a new challenge
// made by another player arrives as a message and brings the game into the hub's list.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Director.h"
#include "core/Redraw.h"
#include "render/Label.h"
#include "services/HttpClient.h"
#include "services/KeyValueStore.h"

#include "Classes/GameProgressCell.h"
#include "Classes/HostEntries.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameProgressScene.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QVSettings.h"
#include "Classes/QuorvixScene.h"
#include "Desktop/DesktopHostServices.h"
#include "Desktop/DesktopOverlay.h"
#include "Desktop/PushFetcher.h"
#include "game/support/UiTest.h"
#include "server/ServerProcess.h"

using namespace kite;

namespace {

// Drives the push fetcher with simulated time and checks which requests leave, which notices come
// out and whether the games list is asked for again. The scripted tests share one fixture that
// puts a signed-in player on the hub, starts the fetcher's timer and then clears the request
// record, so each test counts from zero. Answers are scripted first, then an interval is run, then
// requests and notices are compared; held answers separate the sending of a request from its
// delivery. The last fixture swaps the scripted transport for the real one and a server process,
// and calls the fetcher by hand.
constexpr const char* kServer = "http://push.test:8642";

// Builds an answer with exactly one message. The arguments are spliced into the JSON unescaped, so
// neither may contain a quote or a backslash.
std::string pokeAnswer(const std::string& kind, const std::string& text) {
    return R"({"msg":"Success","messages":[{"id":"4","kind":")" + kind + R"(","text":")" + text +
           R"(","fromUserId":"800","challengeId":"12","date":"1700000000"}]})";
}

class PushFetch : public qvtest::UiTest {
protected:
    // The order matters: the sign-in values and the games answer are in place before the hub
    // opens, and the fetcher starts only once the hub is on screen.
    void SetUp() override {
        qvtest::UiTest::SetUp();
        ASSERT_TRUE(qvtest::haveGameContent()) << "needs the generated game content (make content)";
        launch(Size(720, 1280), qvtest::gameResources());
        advance(1);
        QVSettings::get()->setGameServer(kServer);
        KeyValueStore::get()->setString("userid", "700");
        KeyValueStore::get()->setString("facebookname", "Ada");
        KeyValueStore::get()->setString("apiKey", "K1");
        ASSERT_NE(QVGameManager::sharedManager(), nullptr);
        advance(2);
        // An empty games list for the hub's own poll; a later test answers with the same body
        // again to stand for games that have not changed.
        http_.on("/api/getgames", {200, R"({"msg":"No Challenge Users","users":"No Challenge Users","currentDate":"1700000000"})"});
        replaceScreenWithoutTransition(QVMultiPlayerScene::scene());
        advance(3);
        ASSERT_NE(screen<QVMultiPlayerScene>(), nullptr);
        // Drops what was recorded while the hub opened; otherwise its own games poll would be
        // counted by sent() as a refresh caused by a push.
        http_.clear();
        fetcher_ = std::make_unique<PushFetcher>();
        fetcher_->setNotice([this](const std::string& text) { notices_.push_back(text); });
        fetcher_->start();
    }
    void TearDown() override {
        // The notice callback holds this fixture and writes to notices_, which is destroyed before
        // fetcher_ because it is declared after it. Resetting here ends the fetcher while both the
        // callback's target and the harness still exist.
        fetcher_.reset();
        qvtest::UiTest::TearDown();
    }
    // Counts by substring of the address, so the query string does not matter. A request whose
    // answer is still held counts too, since it has been sent.
    std::size_t sent(const std::string& part) const {
        std::size_t n = 0;
        for (const auto& r : http_.requests())
            if (r.url.find(part) != std::string::npos) ++n;
        return n;
    }
    // Through one interval and the frames that deliver its answer and run what it starts.
    void oneInterval() {
        advanceSeconds(PushFetcher::kIntervalSeconds);
        advance(3);
    }

    std::unique_ptr<PushFetcher> fetcher_;
    std::vector<std::string> notices_;
};

TEST_F(PushFetch, AsksTheSandboxForTheSignedInPlayersMessagesEveryInterval) {
    http_.on("/sandbox/push", {200, R"({"msg":"Success","messages":[]})"});
    // Half a second short of the interval nothing may be sent; the next 0.6 s end 0.1 s past it,
    // which brings exactly one request. This also shows that start() does not fetch at once.
    advanceSeconds(PushFetcher::kIntervalSeconds - 0.5f);
    EXPECT_EQ(sent("/sandbox/push"), 0u);
    advanceSeconds(0.6f);
    ASSERT_EQ(sent("/sandbox/push"), 1u);
    // The key travels in the query string, K1 being the value SetUp stored under apiKey, and the
    // GET carries no body.
    EXPECT_EQ(http_.lastRequest().url, std::string(kServer) + "/sandbox/push?APIKey=K1");
    EXPECT_EQ(http_.lastRequest().method, "GET");
    EXPECT_TRUE(http_.lastRequest().body.empty());
    oneInterval();
    EXPECT_EQ(sent("/sandbox/push"), 2u);
}

struct Message {
    const char* label;
    const char* kind;
    bool refreshes;
};
// GoogleTest finds this overload by the argument's type and prints the label in failure messages
// instead of the struct's raw bytes.
void PrintTo(const Message& m, std::ostream* os) { *os << m.label; }

class PushMessages : public PushFetch, public ::testing::WithParamInterface<Message> {};

// The same text is sent for every kind, so the kind alone decides: an unknown one must cause
// neither a refresh nor a notice.
TEST_P(PushMessages, APokeOrAChallengeRefreshesTheGamesAndShowsItsText) {
    const Message& m = GetParam();
    http_.on("/sandbox/push", {200, pokeAnswer(m.kind, "Bob just poked you !")});
    oneInterval();
    ASSERT_EQ(sent("/sandbox/push"), 1u);
    EXPECT_EQ(sent("/api/getgames"), m.refreshes ? 1u : 0u);
    EXPECT_EQ(notices_, m.refreshes ? std::vector<std::string>{"Bob just poked you !"} : std::vector<std::string>{});
}

// The labels become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, PushMessages,
                         ::testing::Values(Message{"Poke", "poke", true}, Message{"Challenge", "challenge", true},
                                           Message{"UnknownKind", "newsletter", false}),
                         [](const ::testing::TestParamInfo<Message>& info) { return info.param.label; });

struct Quiet {
    const char* label;
    ScriptedAnswer answer;
};
void PrintTo(const Quiet& q, std::ostream* os) { *os << q.label; }

class QuietAnswers : public PushFetch, public ::testing::WithParamInterface<Quiet> {};

// Each answer must leave no trace, and must not stop the timer or leave the fetcher waiting
// either. The counts run on through both intervals, so two push requests but one games request
// prove that only the second answer had an effect.
TEST_P(QuietAnswers, DoNothingAndTheNextIntervalAsksAgain) {
    http_.on("/sandbox/push", GetParam().answer);
    oneInterval();
    EXPECT_EQ(sent("/sandbox/push"), 1u);
    EXPECT_EQ(sent("/api/getgames"), 0u);
    EXPECT_TRUE(notices_.empty());
    EXPECT_NE(screen<QVMultiPlayerScene>(), nullptr);
    // The next interval asks again, and a poke then gets through.
    http_.on("/sandbox/push", {200, pokeAnswer("poke", "again")});
    oneInterval();
    EXPECT_EQ(sent("/sandbox/push"), 2u);
    EXPECT_EQ(sent("/api/getgames"), 1u);
    EXPECT_EQ(notices_, std::vector<std::string>{"again"});
}

// The 503 carries a well-formed poke, so only its status can keep the notice away. The last case
// mixes an object without a kind, a number and a null, so every element's type has to be checked
// before it is read.
INSTANTIATE_TEST_SUITE_P(
    Answers, QuietAnswers,
    ::testing::Values(Quiet{"Empty", ScriptedAnswer(200, R"({"msg":"Success","messages":[]})")},
                      Quiet{"Failed", ScriptedAnswer::failure("Couldn't connect to server")},
                      Quiet{"ServerError", ScriptedAnswer(503, pokeAnswer("poke", "not this"))},
                      Quiet{"NotJson", ScriptedAnswer(200, "<html>")},
                      Quiet{"MessagesNotAnArray", ScriptedAnswer(200, R"({"msg":"Success","messages":{"kind":"poke"}})")},
                      Quiet{"MessageWithoutKind", ScriptedAnswer(200, R"({"messages":[{"text":"x"},7,null]})")}),
    [](const ::testing::TestParamInfo<Quiet>& info) { return info.param.label; });

TEST_F(PushFetch, NothingIsAskedWhileSignedOut) {
    // Both a key of "0" and an empty one mean signed out. Calling fetch() directly shows that the
    // refusal is in the fetch itself and not just in the timer.
    for (const char* key : {"0", ""}) {
        KeyValueStore::get()->setString("apiKey", key);
        oneInterval();
        EXPECT_EQ(sent("/sandbox/push"), 0u) << '"' << key << '"';
        EXPECT_FALSE(fetcher_->fetch());
    }
}

// Answers that change nothing on the hub draw nothing: an empty push answer, and the poll a
// poke brings when the games are the same as before.
TEST_F(PushFetch, AnswersThatChangeNothingDrawNoFrame) {
    // Lasts to the end of the test; while it is in force a frame that changes nothing is not
    // drawn, which lastFrameDrawn() then reports.
    Redraw::Scope onlyWhenChanged(true);
    // Held back so that the answer arrives in a frame of its own, apart from the frame in which
    // the timer fires.
    http_.on("/sandbox/push", ScriptedAnswer(200, R"({"msg":"Success","messages":[]})").held());
    advanceSeconds(PushFetcher::kIntervalSeconds);
    advance(5);  // the timer's own frame, then a still screen
    // The screen has to be still before the release, or a drawn frame afterwards could not be
    // blamed on the answer.
    ASSERT_FALSE(Redraw::lastFrameDrawn()) << harness_->dumpTree();
    ASSERT_EQ(http_.held().size(), 1u);
    http_.releaseAll();
    advance(1);
    EXPECT_EQ(sent("/sandbox/push"), 1u);
    EXPECT_FALSE(Redraw::lastFrameDrawn());

    http_.on("/sandbox/push", {200, pokeAnswer("poke", "Bob just poked you !")});
    // The same body the hub was given in SetUp, so the refresh finds nothing to change. The push
    // answer itself is not held, only the games answer that follows it.
    http_.on("/api/getgames",
             ScriptedAnswer(200, R"({"msg":"No Challenge Users","users":"No Challenge Users","currentDate":"1700000000"})")
                 .held());
    oneInterval();
    ASSERT_EQ(sent("/api/getgames"), 1u);
    advance(5);
    ASSERT_FALSE(Redraw::lastFrameDrawn()) << harness_->dumpTree();
    http_.releaseAll();
    advance(1);
    EXPECT_FALSE(Redraw::lastFrameDrawn());
    // The notice did arrive, so the undrawn frame is not simply the result of a poke that was
    // ignored.
    EXPECT_EQ(notices_, std::vector<std::string>{"Bob just poked you !"});
}

// F2 on the desktop switches the network off: the fetcher asks nothing until it is back.
TEST_F(PushFetch, NothingIsAskedWhileTheDesktopSaysTheNetworkIsOff) {
    DesktopHostServices desktop(dir_.path() + "/");
    // Puts the previous host back even when an assertion leaves the test early. The member
    // initializer saves the old host before the constructor body replaces it, and as this object
    // is declared after the desktop it is destroyed first, so the active host never points to a
    // dead one.
    struct ActiveHost {
        HostServices* was = HostServices::active();
        explicit ActiveHost(HostServices* h) { HostServices::setActive(h); }
        ~ActiveHost() { HostServices::setActive(was); }
    } active(&desktop);
    // The poke is ready from the beginning, so the two silent intervals can only come from the
    // network being off.
    http_.on("/sandbox/push", {200, pokeAnswer("poke", "back online")});
    desktop.toggleNetwork();
    ASSERT_FALSE(desktop.online());
    oneInterval();
    oneInterval();
    EXPECT_EQ(sent("/sandbox/push"), 0u);
    EXPECT_FALSE(fetcher_->fetch());
    desktop.toggleNetwork();
    // A single interval is enough after switching back, so the timer kept its rhythm while the
    // network was off and needs no new start().
    oneInterval();
    EXPECT_EQ(sent("/sandbox/push"), 1u);
    EXPECT_EQ(notices_, std::vector<std::string>{"back online"});
}

// With the answer held, two more intervals pass without a second request, and a direct fetch() is
// refused as well. Once the answer is delivered, fetching() turns false and the notice appears
// once.
TEST_F(PushFetch, OneFetchAtATime) {
    http_.on("/sandbox/push", ScriptedAnswer(200, pokeAnswer("poke", "late")).held());
    oneInterval();
    ASSERT_EQ(sent("/sandbox/push"), 1u);
    EXPECT_TRUE(fetcher_->fetching());
    oneInterval();
    oneInterval();
    EXPECT_EQ(sent("/sandbox/push"), 1u);
    EXPECT_FALSE(fetcher_->fetch());
    ASSERT_TRUE(http_.release(http_.requests().back().number));
    advance(3);
    EXPECT_FALSE(fetcher_->fetching());
    EXPECT_EQ(notices_, std::vector<std::string>{"late"});
}

TEST_F(PushFetch, AnAnswerAfterTheFetcherIsGoneIsDropped) {
    http_.on("/sandbox/push", ScriptedAnswer(200, pokeAnswer("poke", "orphan")).held());
    oneInterval();
    ASSERT_EQ(sent("/sandbox/push"), 1u);
    // The request is still out when its fetcher goes. Its answer is then delivered as usual and
    // must reach neither the notice callback nor the hub; notices_ belongs to the fixture, so it
    // can still be checked.
    fetcher_.reset();
    ASSERT_TRUE(http_.release(http_.requests().back().number));
    advance(3);
    EXPECT_TRUE(notices_.empty());
    EXPECT_EQ(sent("/api/getgames"), 0u);
}

TEST_F(PushFetch, OnTheDesktopTheOverlayShowsTheNoticeForThreeSeconds) {
    DesktopHostServices desktop(dir_.path() + "/");
    desktop.attach(720);
    fetcher_->setNotice(PushFetcher::overlayNotice(desktop));
    http_.on("/sandbox/push", {200, pokeAnswer("poke", "Bob just poked you !")});
    oneInterval();
    ASSERT_NE(desktop.overlay(), nullptr);
    EXPECT_EQ(desktop.overlay()->noticeText(), "Bob just poked you !");
    EXPECT_TRUE(desktop.overlay()->notice()->isVisible());
    EXPECT_NE(screen<QVMultiPlayerScene>(), nullptr);  // over the hub, which stays
    // Checks both sides of the end: 0.3 s before the notice time the text still stands, and the
    // next step ends 0.2 s after notice time plus fade, when it must be hidden.
    advanceSeconds(PushFetcher::kNoticeSeconds - 0.3f);
    EXPECT_EQ(desktop.overlay()->noticeText(), "Bob just poked you !");
    advanceSeconds(DesktopOverlay::kNoticeFadeSeconds + 0.5f);
    EXPECT_FALSE(desktop.overlay()->notice()->isVisible());
    desktop.detach();
}

// What --from-notification does before the launch: the splash leads to the hub, not the
// title screen.
class FromNotification : public qvtest::UiTest {};

TEST_F(FromNotification, TheLaunchLeadsToTheHub) {
    ASSERT_TRUE(qvtest::haveGameContent()) << "needs the generated game content (make content)";
    // Has to come before the launch, since it decides where the splash leads.
    HostEntries::callMultiPlayerOnNotification();
    launch(Size(720, 1280), qvtest::gameResources());
    // Stops at the first frame that has the hub, and gives up after 600 frames so that a wrong
    // screen fails the test instead of hanging it.
    for (int i = 0; i < 60 * 10 && !screen<QVMultiPlayerScene>(); ++i) advance(1);
    EXPECT_NE(screen<QVMultiPlayerScene>(), nullptr) << ::testing::PrintToString(harness_->labelTexts());
}

// The real server: another player's new challenge is queued for this player, the fetcher
// brings it over libcurl, and the refresh it starts lists the game.
class PushFromServer : public qvtest::UiTest {
protected:
    void SetUp() override {
        qvtest::UiTest::SetUp();
        ASSERT_TRUE(qvtest::haveGameContent()) << "needs the generated game content (make content)";
        // The base class installs the scripted transport; it is taken out and the client is given
        // none, which returns it to its real one.
        http_.uninstall();
        HttpClient::get()->setTransport(nullptr);
        // As make run starts it: with the push sandbox the fetcher asks.
        server_ = std::make_unique<qvtest::ServerProcess>(std::vector<std::string>{"--bots", "0", "--sandbox"});
        ASSERT_TRUE(server_->started()) << server_->log();
    }
    void TearDown() override {
        // The fetcher goes first so that it cannot send anything new, then the requests still out
        // are drained, within a bound, while the server is still running: server_ is destroyed
        // only with the fixture, after this method.
        fetcher_.reset();
        for (int i = 0; i < 600 && HttpClient::get()->pendingCount() > 0; ++i) {
            HttpClient::get()->waitForAnswers(1, 250);
            advance(1);
        }
        qvtest::UiTest::TearDown();
    }
    // Runs frames until the condition holds. It blocks for an answer only when a request is out,
    // because real answers take real time while frames do not; with nothing pending the frames
    // just run on. The condition is tested once more after the last frame.
    bool pump(const std::function<bool()>& done, int maxFrames = 1200) {
        for (int frame = 0; frame < maxFrames; ++frame) {
            if (done()) return true;
            if (HttpClient::get()->pendingCount() > 0) HttpClient::get()->waitForAnswers(1, 250);
            advance(1);
        }
        return done();
    }
    std::unique_ptr<qvtest::ServerProcess> server_;
    std::unique_ptr<PushFetcher> fetcher_;
};

TEST_F(PushFromServer, ANewChallengeArrivesAndTheHubListsIt) {
    const std::string base = "http://127.0.0.1:" + std::to_string(server_->port());
    // Both accounts are made by direct calls to the server. The first one's id, name and key are
    // then written to the store, so the game starts as that player without a sign-in of its own.
    const qvtest::Account me = qvtest::signInGuest(*server_, "Guest_000001");
    const qvtest::Account other = qvtest::signInGuest(*server_, "Guest_000002");
    ASSERT_FALSE(me.key.empty());
    ASSERT_FALSE(other.key.empty());

    launch(Size(720, 1280), qvtest::gameResources());
    advance(1);
    // Calls both setters through member pointers, so that the two addresses lead to the test's
    // server.
    for (auto set : {&QVSettings::setGameServer, &QVSettings::setInitService}) (QVSettings::get()->*set)(base);
    KeyValueStore::get()->setString("userid", me.userId);
    KeyValueStore::get()->setString("facebookid", "0");
    KeyValueStore::get()->setString("facebookname", me.name);
    KeyValueStore::get()->setString("apiKey", me.key);
    replaceScreenWithoutTransition(QVMultiPlayerScene::scene());
    auto* hub = screen<QVMultiPlayerScene>();
    // Waits for the hub's first games poll to finish as well. The list is then known to be empty
    // before the challenge exists, so a row seen later must come from the refresh.
    pump([&] { return (hub = screen<QVMultiPlayerScene>()) && HttpClient::get()->pendingCount() == 0; });
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(hub->gameProgressScene->table->usedCells().empty());

    // The other player challenges, and pokes with the text the game sends.
    const qvtest::Reply submitted =
        server_->call(protocol::EndpointId::SubmitchallengeNew,
                      {other.key, "", me.userId, me.userId, "2", "", qvtest::sampleGameConfig(), "", "900", "", "1"});
    ASSERT_EQ(submitted.member("msg"), "Challenge submitted") << submitted.body;
    const qvtest::Reply poked =
        server_->call(protocol::EndpointId::Poke, {other.key, me.userId, other.name + " challenged  you"});
    ASSERT_EQ(poked.member("msg"), "Poke sent") << poked.body;

    std::vector<std::string> notices;
    // start() is not called, so no timer runs and the only fetches are the two made by hand below.
    fetcher_ = std::make_unique<PushFetcher>();
    fetcher_->setNotice([&](const std::string& text) { notices.push_back(text); });
    ASSERT_TRUE(fetcher_->fetch());
    GameProgressCell* row = nullptr;
    pump([&] {
        // Looked up afresh in every frame, and not at all during a refresh, because the table's
        // cells may change and a pointer kept from an earlier frame could be stale.
        row = nullptr;
        if (!hub->gameProgressScene->isRefreshing())
            for (const auto& c : hub->gameProgressScene->table->usedCells())
                if (auto* cell = dynamic_cast<GameProgressCell*>(c.get()); cell && cell->userId == other.userId)
                    row = cell;
        // Waiting for the fetch to end too matters for the second fetch() below, which is refused
        // while one is still out.
        return row != nullptr && !fetcher_->fetching();
    });
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::NewChallenge);
    ASSERT_FALSE(notices.empty());
    // Only the last notice is compared, since the challenge may bring one of its own before the
    // poke's. The two spaces in the text are part of what was sent and must come back unchanged.
    EXPECT_EQ(notices.back(), other.name + " challenged  you");
    // Taken from the queue: the next fetch brings nothing new.
    ASSERT_TRUE(fetcher_->fetch());
    const std::size_t before = notices.size();
    pump([&] { return !fetcher_->fetching(); });
    EXPECT_EQ(notices.size(), before);
}

}  // namespace
