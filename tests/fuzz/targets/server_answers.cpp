// getResponseBuffer and every server-answer handler of the game: a screen (or the manager)
// on the stage of the headless game sends its request through the real sender, and the
// scripted transport answers it, and every request that follows, with the input.
//
// Input: the flow's name on the first line (an unknown name picks a flow by its hash),
// the HTTP status on the second ("fail" for a failed transfer), the body after it.
// Whatever the answer, the flow ends (as its success, its dialog or a retry) without a
// crash, a leak or undefined behaviour, and the game goes on to the next input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Challenge.h"
#include "Classes/GameProgressCell.h"
#include "Classes/QVChallengeOtherFrdsScene.h"
#include "Classes/QVFacebookFriendListScreen.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameProgressScene.h"
#include "Classes/QVGameSentScene.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QVOptionScene.h"
#include "Classes/QVRankScene.h"
#include "Classes/QVResultScreen.h"
#include "Classes/QVSettings.h"
#include "Classes/QuorvixScene.h"
#include "backends/scripted/ScriptedTransport.h"
#include "base/Object.h"
#include "core/Director.h"
#include "fuzz/support/FuzzSupport.h"
#include "game/support/SignedInUiTest.h"
#include "scene/Scene.h"
#include "services/HttpClient.h"

namespace {

constexpr const char* kServer = "http://game.test:8642";

// The launched game with a signed-in player, kept for the whole run.
class AnswersEnv : public qvtest::SignedInUiTest {
public:
    AnswersEnv() : SignedInUiTest(kServer, "K1") {}
    void TestBody() override {}
    // A small phone (3:5, the low bucket): the same layout in points, a ninth of the label
    // pixels to draw, so a run spends its time in the handlers.
    kite::Size frame() const override { return kite::Size(288, 480); }
    using SignedInUiTest::advance;
    using SignedInUiTest::clearLog;
    using SignedInUiTest::finishPendingRequests;
    using SignedInUiTest::host_;
    using SignedInUiTest::http_;
    using SignedInUiTest::screen;
    using SignedInUiTest::SetUp;
    using SignedInUiTest::signIn;

    // Shows a fresh T without a transition and lets it enter; null if it could not be made.
    template <class T>
    T* show() {
        kite::Scene* scene = T::scene();
        if (!scene) return nullptr;
        replaceScreenWithoutTransition(scene);
        advance(2);
        return screen<T>();
    }
};

AnswersEnv& env() {
    static AnswersEnv* e = [] {
        auto* made = new AnswersEnv();
        made->SetUp();
        return made;
    }();
    return *e;
}

QVGameManager* manager() { return QVGameManager::sharedManager(); }

// A game against Bob with ids, a previous game and six questions, as the turn screens expect.
void giveActiveChallenge() {
    Challenge* c = Challenge::create("800", "Bob", "");
    c->challengeId = "41";
    c->previousChallengeId = "40";
    c->categoryId = "3";
    c->difficultyId = "2";
    c->turnId = "700";
    for (int i = 0; i < Challenge::kQuestionsPerGame; ++i) {
        Questions& q = c->questions[static_cast<std::size_t>(i)];
        q.question = "What is " + std::to_string(i) + " + 1?";
        q.answerA = std::to_string(i + 1);
        q.answerB = "x";
        q.answerC = "y";
        q.answerD = "z";
        q.correctAnswer = q.answerA;
    }
    manager()->setActiveChallenge(c);
}

// A games-list row of this kind on a fresh games list.
GameProgressCell* rowOnGamesList(GameRowKind kind) {
    auto* list = env().show<QVGameProgressScene>();
    if (!list) return nullptr;
    // The list's own poll has rebuilt the games from the input: the row's game joins them.
    env().finishPendingRequests(120);
    if (Challenge* c = manager()->getActiveChallenge()) manager()->challenges.push(c);
    GameProgressCell* cell = GameProgressCell::create("Bob", "1", "2", kind, "", false, "800", list);
    if (cell) list->addChild(cell);
    return cell;
}

struct Flow {
    const char* name;
    std::function<void()> start;  // puts its screen on stage and sends the request
};

const std::vector<Flow>& flows() {
    static const std::vector<Flow> all = {
        // The manager's own requests (their dialogs go to the running screen).
        {"init", [] { manager()->checkInterstitialfreq(); }},
        {"guest-signin", [] { manager()->sendGuestSignin(QVGameManager::GuestSigninForm::Ios, manager(), &QVGameManager::guestLoginCompleted); }},
        {"signout", [] { manager()->logout(); }},
        {"getgames", [] { if (env().show<QVGameProgressScene>()) manager()->Refresh(); }},
        {"discard-stale", [] { manager()->discardOnOldChallenge(manager()->getActiveChallenge()); }},
        {"getquestions", [] { manager()->getquestions([] {}); }},
        {"rank-check", [] { manager()->loadRankList(5000); }},
        {"submit-score", [] { manager()->submitScore(5000); }},
        // The turn screens.
        {"sent-new", [] { if (auto* s = env().show<QVGameSentScene>()) s->submitChallengePost(); }},
        {"sent-answer", [] { if (auto* s = env().show<QVGameSentScene>()) s->respondChallengePost(); }},
        {"sent-poke", [] { if (auto* s = env().show<QVGameSentScene>()) s->pokeOpponent(); }},
        {"friends-new", [] { if (auto* s = env().show<QVChallengeOtherFrdsScene>()) s->sendPlayRequestInvitation("1000456", "Bob"); }},
        {"friends-poke", [] { if (auto* s = env().show<QVChallengeOtherFrdsScene>()) s->pokeOpponent(); }},
        {"result", [] { if (auto* s = env().show<QVResultScreen>()) s->proceedAction(); }},
        {"result-current", [] { if (auto* s = env().show<QVResultScreen>()) s->callGetChallengeApi(); }},
        // The hub, its games list and the Facebook session.
        {"hub-guest", [] { if (auto* s = env().show<QVMultiPlayerScene>()) s->loginAsGuest(); }},
        {"random", [] { if (auto* s = env().show<QVMultiPlayerScene>()) s->randomSelectionRequestForRandomUser("any"); }},
        {"fb-signin", [] { if (auto* s = env().show<QVMultiPlayerScene>()) s->logintoServer(); }},
        {"fb-friends", [] { if (auto* s = env().show<QVMultiPlayerScene>()) s->validateFacebookList(); }},
        {"row-poke", [] { if (auto* c = rowOnGamesList(GameRowKind::OpponentTurn)) c->playOrPokeButtonAction(nullptr); }},
        {"row-declined", [] { if (auto* c = rowOnGamesList(GameRowKind::OpponentDeclined)) c->playOrPokeButtonAction(nullptr); }},
        {"row-discard", [] { if (auto* c = rowOnGamesList(GameRowKind::NewChallenge)) c->discardButtonAction(nullptr); }},
        {"invite-lookup", [] { if (auto* s = env().show<QVFacebookFriendListScreen>()) s->sendPlayRequestInvitation("1000456", "Bob"); }},
        // The leaderboards and the options.
        {"rank-single", [] { if (auto* s = env().show<QVRankScene>()) s->loadFriendRankList(QVRankScene::kSingleEndpoint, "month"); }},
        {"rank-multi", [] { if (auto* s = env().show<QVRankScene>()) s->loadGlobalRanlList(QVRankScene::kMultiEndpoint, "week"); }},
        {"rank-guest", [] { if (auto* s = env().show<QVRankScene>()) s->guestLogin(); }},
        {"options-signout", [] { if (auto* s = env().show<QVOptionScene>()) s->FBLogout(nullptr); }},
    };
    return all;
}

const Flow& flowNamed(std::string_view name) {
    for (const Flow& f : flows())
        if (name == f.name) return f;
    return flows()[std::hash<std::string_view>()(name) % flows().size()];
}

std::string_view takeLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AnswersEnv& e = env();
    std::string_view rest = qvfuzz::textOf(data, size);
    const Flow& flow = flowNamed(takeLine(rest));
    const std::string_view statusLine = takeLine(rest);
    kite::ScriptedAnswer answer = kite::ScriptedAnswer::failure("Connection reset by peer");
    if (statusLine != "fail") {
        long status = std::strtol(std::string(statusLine).c_str(), nullptr, 10);
        if (status < 100 || status > 599) status = 200;
        answer = kite::ScriptedAnswer(status, std::string(rest));
    }

    // Every address gets the input: the flow's request and whatever its handler sends next.
    e.http_.clearScript();
    e.http_.setDefault(answer);
    e.signIn("700", "1000123", "Ada", "K1");
    QVSettings::get()->setGameServer(kServer);
    manager()->isMultiplayer = true;
    giveActiveChallenge();

    flow.start();
    e.finishPendingRequests(120);
    e.advance(10);  // work put off to later frames, dialogs appearing
    e.finishPendingRequests(120);

    if (std::getenv("QV_FUZZ_VERBOSE")) {
        std::fprintf(stderr, "flow %s: %zu requests\n", flow.name, e.http_.requests().size());
        for (const auto& r : e.http_.requests()) std::fprintf(stderr, "  %s %s\n", r.method.c_str(), r.url.c_str());
    }

    // Back to a blank stage and a fresh manager for the next input.
    replaceScreenWithoutTransition(kite::Scene::create());
    e.advance(2);
    e.finishPendingRequests(120);
    QVGameManager::purgeSharedManager();
    kite::drainAutoreleasePool();
    e.http_.clear();
    e.host_.clear();
    e.clearLog();
    return 0;
}
