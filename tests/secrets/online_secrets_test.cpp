// The online flows against the real reference server, headless, with canary secrets: the
// game starts with a canary API key the server never issued (refused, so the session-out
// path runs), signs in with a canary Facebook id and token handed over by the host, plays a
// challenge against a bot, a single-player level with its score submission, the
// leaderboards of every term, and signs out. Afterwards neither a canary nor a key the
// server issued is in the game log, the desktop host's analytics file, any label or dialog
// shown, the server's log or its metrics.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/HostEntries.h"
#include "Classes/HostServices.h"
#include "Classes/QVOptionScene.h"
#include "Classes/QVProfileImageManager.h"
#include "Desktop/DesktopHostServices.h"
#include "e2e/e2e_fixture.h"
#include "secrets/Canaries.h"
#include "scene/Scene.h"
#include "support/TempDir.h"

using namespace kite;
using namespace qve2e;

namespace {

// The desktop host (its analytics file, links, store), except that Facebook is a host
// that answers with the canary identity, as a phone's Facebook SDK would hand one over.
class CanaryHost : public HostServices {
public:
    CanaryHost(const std::string& dataDir, const std::string& graphFile) : desktop_(dataDir, graphFile) {}
    DesktopHostServices& desktop() { return desktop_; }

    void showAd(bool show) override { desktop_.showAd(show); }
    void addBannerAds() override { desktop_.addBannerAds(); }
    void loadInterstitialAd() override { desktop_.loadInterstitialAd(); }
    void showInterstitialAd() override { desktop_.showInterstitialAd(); }
    void logFlurryEvent(const std::string& name) override { desktop_.logFlurryEvent(name); }
    void logFlurryEventWithParameter(const std::string& event, const std::string& n1, const std::string& v1,
                                     const std::string& n2, const std::string& v2, const std::string& n3,
                                     const std::string& v3, const std::string& n4, const std::string& v4) override {
        desktop_.logFlurryEventWithParameter(event, n1, v1, n2, v2, n3, v3, n4, v4);
    }
    void changeFlurryUserId(const std::string& id) override { desktop_.changeFlurryUserId(id); }
    void showRateus() override { desktop_.showRateus(); }
    void openLink(const std::string& url) override { desktop_.openLink(url); }
    void openFacebookUrl() override { desktop_.openFacebookUrl(); }
    void openRateUsUrl() override { desktop_.openRateUsUrl(); }
    bool isNetworkConnected() override { return true; }
    void sendInAppRequest(int kind, const std::string& productId) override { desktop_.sendInAppRequest(kind, productId); }

    bool hasFacebook() override { return true; }
    void connectToFB(ScreenHandle screen) override { loginFor = screen; }
    void fetchFriendsList(ScreenHandle screen) override { friendsFor = screen; }
    void logoutOfFB() override {}

    ScreenHandle loginFor = 0, friendsFor = 0;

private:
    DesktopHostServices desktop_;
};

class OnlineSecrets : public EndToEnd {
protected:
    void TearDown() override {
        closeApp();
        if (host_canary_) {
            host_canary_->desktop().detach();
            HostServices::setActive(&host_);
            host_canary_.reset();
        }
        EndToEnd::TearDown();
    }

    void becomeWithCanaryHost(Device& d) {
        host_canary_ = std::make_unique<CanaryHost>(d.dir.path() + "/", graph_.path() + "/social.json");
        HostServices::setActive(host_canary_.get());
        become(d);
        host_canary_->desktop().attach(720);
    }

    // Every label on the running screen (dialogs included) goes to the watch.
    void look(const std::string& step) {
        for (const std::string& text : harness_->labelTexts()) watch_.see("label at " + step, text);
        for (const std::string& text : dialogs()) watch_.see("dialog at " + step, text);
    }

    qvsecrets::SecretWatch watch_;
    qvtest::TempDir graph_;
    std::unique_ptr<CanaryHost> host_canary_;
};

TEST_F(OnlineSecrets, NoCanaryOrIssuedKeyReachesALogAFileADialogOrTheMetrics) {
    startServer({"--bots", "2"});
    Device a;
    becomeWithCanaryHost(a);

    // A key the server never issued: the first poll is refused and the session-out step runs.
    KeyValueStore::get()->setString("userid", "5");
    KeyValueStore::get()->setString("facebookid", qvsecrets::kCanaryFacebookId);
    KeyValueStore::get()->setString("facebookname", "Canary Player");
    KeyValueStore::get()->setString("apiKey", qvsecrets::kCanaryApiKey);
    QVMultiPlayerScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    look("hub with the canary key");
    EXPECT_NE(KeyValueStore::get()->getString("apiKey"), qvsecrets::kCanaryApiKey) << "the refused key was kept";
    EXPECT_FALSE(dialogs().empty()) << "the refused key ended without its dialog";

    // A fresh hub, signed out (by way of another screen: openHub finds the hub on top).
    replaceScreenWithoutTransition(Scene::create());
    runFrames(2);
    hub = openHub();
    ASSERT_NE(hub, nullptr);

    // Facebook: the host hands over the canary id and token; the game signs in with them.
    harness_->tap(hub->newGameButton);
    runFrames(2);
    ASSERT_NE(hub->newGamePopup.get(), nullptr);
    MenuItem* facebook = nullptr;
    for (auto* item : harness_->findAll<MenuItem>(hub->newGamePopup.get()))
        if (item->getTag() == QVMultiPlayerScene::kFacebookOpponentTag) facebook = item;
    ASSERT_NE(facebook, nullptr);
    harness_->tap(facebook);
    ASSERT_TRUE(pump([&] { return host_canary_->loginFor != 0; }, 600)) << ::testing::PrintToString(dialogs());
    // The server proves the sign-in's token: the host hands over one that proves the canary
    // id to this server (watched for as a secret too), and the canary token beside it.
    const std::string token = server_->facebookToken(qvsecrets::kCanaryFacebookId, "Canary Player");
    ASSERT_FALSE(token.empty());
    watch_.addSecret(token);
    HostEntries::getUserInfo("Canary Player", qvsecrets::kCanaryFacebookId, "female",
                             QVProfileImageManager::facebookPictureUrl(qvsecrets::kCanaryFacebookId), "", token,
                             qvsecrets::kCanaryFacebookToken, host_canary_->loginFor);
    ASSERT_TRUE(pump([&] { return host_canary_->friendsFor != 0 && HttpClient::get()->pendingCount() == 0; }, 2400))
        << ::testing::PrintToString(dialogs());
    HostEntries::addFriendsList({"Ivy Invitee"}, {"918273645500001"}, {}, {}, host_canary_->friendsFor);
    pump([] { return HttpClient::get()->pendingCount() == 0; }, 600);
    runFrames(30);
    look("friend picker");
    rememberIdentity();
    ASSERT_EQ(a.key.size(), 32u) << "no key from the Facebook sign-in";
    EXPECT_EQ(KeyValueStore::get()->getString("facebookid"), qvsecrets::kCanaryFacebookId);
    watch_.addSecret(a.key);

    // A challenge against a bot: topic, quiz, submission, the sent screen.
    replaceScreenWithoutTransition(Scene::create());
    runFrames(2);
    hub = openHub();
    ASSERT_NE(hub, nullptr);
    askForRandomOpponent(hub);
    QVQuestionBankScene* quiz = chooseTopicAndDifficulty(2);
    ASSERT_NE(quiz, nullptr) << ::testing::PrintToString(dialogs()) << harness_->dumpTree();
    look("quiz of the challenge");
    playQuiz(quiz, 4);
    ASSERT_NE(await<QVGameSentScene>(), nullptr) << ::testing::PrintToString(dialogs());
    look("game sent");

    // A single-player level and its silent score submission.
    ASSERT_NE(playLevel("Addition", 0, 6), nullptr);
    look("level completed");

    // The leaderboards, every term of both lists.
    replaceScreenWithoutTransition(QVRankScene::scene());
    QVRankScene* ranking = awaitRanking();
    ASSERT_NE(ranking, nullptr);
    for (const auto& [term, rows] : everyTerm(ranking))
        for (const std::string& row : rows) watch_.see("ranking row (" + term + ")", row);
    look("leaderboards");

    // Sign-out from the options.
    rememberIdentity();
    watch_.addSecret(a.key);
    replaceScreenWithoutTransition(QVOptionScene::scene());
    auto* options = await<QVOptionScene>();
    ASSERT_NE(options, nullptr);
    options->FBLogout(nullptr);
    pump([] { return HttpClient::get()->pendingCount() == 0; }, 600);
    runFrames(30);
    look("signed out");
    closeApp();

    for (const std::string& line : logLinesWith("")) watch_.see("game log", line);
    watch_.see("analytics file", qvtest::readWholeFile(a.dir.file(DesktopHostServices::kAnalyticsFile)));
    watch_.see("server log", server_->log());
    const qvtest::Reply metrics = server_->get("/metrics");
    EXPECT_EQ(metrics.status, 200);
    watch_.see("server metrics", metrics.body);

    // The settings store keeps the key and the Facebook id by design (they are the
    // identity); the Facebook token is kept in no file at all.
    for (const std::string& name : qvtest::listDirectory(a.dir.path()))
        EXPECT_EQ(qvtest::readWholeFile(a.dir.file(name)).find(qvsecrets::kCanaryFacebookToken), std::string::npos)
            << name << " keeps the Facebook token";

    EXPECT_FALSE(qvtest::readWholeFile(a.dir.file(DesktopHostServices::kAnalyticsFile)).empty())
        << "the analytics file was never written";
    EXPECT_TRUE(watch_.leaks().empty()) << ::testing::PrintToString(watch_.leaks());
}

}  // namespace
