// Two desktop players who are sandbox Facebook friends play a challenge through the friend
// picker, against the real reference server on loopback (the devices, frames and waits of
// e2e_fixture.h). Each device runs the desktop host services on its own data directory;
// both share one sandbox friend graph, so whoever has logged in on this machine is the
// other's friend.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/TextInput.h"

#include "Classes/FacebookFriendCell.h"
#include "Classes/QVFacebookFriendListScreen.h"
#include "Desktop/DesktopHostServices.h"
#include "Desktop/SandboxLoginPanel.h"
#include "Desktop/SandboxSocial.h"
#include "e2e/e2e_fixture.h"

using namespace kite;
using namespace qve2e;

namespace {

class FacebookFriends : public EndToEnd {
protected:
    void TearDown() override {
        closeApp();
        dropDesktop();
        EndToEnd::TearDown();
    }

    // The game launched on device d with the desktop host services, as the desktop build runs.
    void becomeOnDesktop(Device& d, const std::string& graphFile = "") {
        closeApp();
        dropDesktop();
        desktop_ = std::make_unique<DesktopHostServices>(d.dir.path() + "/", graphFile.empty() ? graphFile_ : graphFile);
        HostServices::setActive(desktop_.get());
        become(d);
        desktop_->attach(720);
    }
    void dropDesktop() {
        if (!desktop_) return;
        desktop_->detach();
        HostServices::setActive(&host_);
        desktop_.reset();
    }

    // The hub's new game, its Facebook button, the sandbox login with a typed name; the
    // game's Facebook sign-in with the server leads to the friend picker with its lists.
    // The hub's Facebook button and the sandbox login with a typed name, up to the game's
    // sign-in with the server; false when a step is missing.
    bool loginFromHub(const std::string& name) {
        QVMultiPlayerScene* hub = openHub();
        if (!hub) return false;
        harness_->tap(hub->newGameButton);
        runFrames(2);
        if (!hub->newGamePopup) return false;
        MenuItem* facebook = nullptr;
        for (auto* item : harness_->findAll<MenuItem>(hub->newGamePopup.get()))
            if (item->getTag() == QVMultiPlayerScene::kFacebookOpponentTag) facebook = item;
        if (!facebook) return false;
        harness_->tap(facebook);
        if (!pump([this] { return desktop_->loginPanel() != nullptr; }, 600)) return false;
        Director::get()->getTextInputDispatcher()->dispatchInsertText(name);
        harness_->tap(desktop_->loginPanel()->loginButton());
        return true;
    }

    QVFacebookFriendListScreen* loginAndOpenPicker(const std::string& name) {
        QVMultiPlayerScene* hub = openHub();
        if (!hub) {
            ADD_FAILURE() << "no hub";
            return nullptr;
        }
        harness_->tap(hub->newGameButton);
        runFrames(2);
        if (!hub->newGamePopup) {
            ADD_FAILURE() << "no new-game pop-up";
            return nullptr;
        }
        MenuItem* facebook = nullptr;
        for (auto* item : harness_->findAll<MenuItem>(hub->newGamePopup.get()))
            if (item->getTag() == QVMultiPlayerScene::kFacebookOpponentTag) facebook = item;
        if (!facebook) {
            ADD_FAILURE() << "no Facebook button";
            return nullptr;
        }
        harness_->tap(facebook);
        if (!pump([this] { return desktop_->loginPanel() != nullptr; }, 600)) {
            ADD_FAILURE() << "no sandbox login; dialogs: " << ::testing::PrintToString(dialogs());
            return nullptr;
        }
        Director::get()->getTextInputDispatcher()->dispatchInsertText(name);
        harness_->tap(desktop_->loginPanel()->loginButton());
        auto* picker = await<QVFacebookFriendListScreen>();
        if (!picker) {
            ADD_FAILURE() << "no friend picker; dialogs: " << ::testing::PrintToString(dialogs());
            return nullptr;
        }
        // The lists are in (host, then the server's confirmation, then the poll) and the
        // indicator has faded out: until then it takes the touches.
        pump([&] { return !picker->displayedFriends.empty() || !dialogs().empty(); }, 600);
        pump([] { return HttpClient::get()->pendingCount() == 0; }, 600);
        runFrames(20);
        return picker;
    }

    static std::vector<std::string> shown(const QVFacebookFriendListScreen* picker) {
        std::vector<std::string> out;
        for (const auto& record : picker->displayedFriends) out.push_back(record->get("name"));
        return out;
    }
    static FacebookFriendCell* rowOf(const QVFacebookFriendListScreen* picker, const std::string& name) {
        for (const auto& c : picker->table->usedCells())
            if (auto* cell = dynamic_cast<FacebookFriendCell*>(c.get()); cell && cell->friendName == name) return cell;
        return nullptr;
    }

    qvtest::TempDir shared_;
    std::string graphFile_ = shared_.path() + "/quorvixquest-sandbox/social.json";
    std::string secretFile_ = shared_.path() + "/quorvixquest-sandbox/facebook-secret";
    std::unique_ptr<DesktopHostServices> desktop_;
};

// B logs in with the sandbox Facebook first; A logs in after and finds B on the picker's
// play tab, taps B and challenges; B's poll lists A's challenge, B accepts and loses; both
// sides show the outcome.
TEST_F(FacebookFriends, TwoFriendsChallengeEachOtherThroughThePicker) {
    // The server proves each sandbox login with the secret the machine's desktop players sign
    // with, as make run starts it.
    startServer({"--bots", "0", "--facebook-verify", "sandbox", "--facebook-secret-file", secretFile_});
    Device a, b;

    // B: the first player of this machine; the picker offers nobody to play.
    becomeOnDesktop(b);
    QVFacebookFriendListScreen* picker = loginAndOpenPicker("Bea Brook");
    ASSERT_NE(picker, nullptr);
    rememberIdentity();
    ASSERT_NE(b.userId, "0");
    ASSERT_EQ(b.key.size(), 32u);
    EXPECT_EQ(b.name, "Bea Brook");
    EXPECT_EQ(KeyValueStore::get()->getString("facebookid"), SandboxSocial::idForName("Bea Brook"));
    EXPECT_TRUE(picker->installedFriendList.empty());

    // A: B is a friend with an account, on the play tab.
    becomeOnDesktop(a);
    picker = loginAndOpenPicker("Ada Lane");
    ASSERT_NE(picker, nullptr);
    rememberIdentity();
    ASSERT_NE(a.userId, "0");
    ASSERT_NE(a.userId, b.userId);
    EXPECT_EQ(a.name, "Ada Lane");
    EXPECT_TRUE(picker->playTabSelected);
    EXPECT_EQ(shown(picker), std::vector<std::string>{"Bea Brook"});
    // The sandbox's bots have no account under a Facebook id on this server: to invite,
    // with the invitees.
    EXPECT_EQ(picker->notInstalledFriendList.size(), SandboxSocial::invitees().size() + SandboxSocial::bots().size());
    FacebookFriendCell* bea = rowOf(picker, "Bea Brook");
    ASSERT_NE(bea, nullptr);
    EXPECT_EQ(bea->friendId, SandboxSocial::idForName("Bea Brook"));
    EXPECT_FALSE(bea->isInvite);
    harness_->tap(bea);
    QVQuestionBankScene* quiz = chooseTopicAndDifficulty(2);
    ASSERT_NE(quiz, nullptr);
    ASSERT_NE(challenge(), nullptr);
    EXPECT_EQ(challenge()->userId, b.userId);
    EXPECT_EQ(challenge()->name, b.name);
    EXPECT_EQ(challenge()->difficultyId, "2");
    const Played first = playQuiz(quiz, 6);
    ASSERT_EQ(first.questions.size(), 6u);
    EXPECT_GT(first.score, 0);
    ASSERT_NE(await<QVGameSentScene>(), nullptr) << ::testing::PrintToString(dialogs());
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());

    // B: the poll lists A's challenge; B accepts and gets three of the same six right.
    becomeOnDesktop(b);
    QVMultiPlayerScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    GameProgressCell* row = rowFor(a.userId);
    ASSERT_NE(row, nullptr) << ::testing::PrintToString(harness_->labelTexts());
    EXPECT_EQ(row->kind, GameRowKind::NewChallenge);
    EXPECT_EQ(row->nameLabel->getString(), a.name);
    QVResultScreen* result = openResult(row);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(challenge()->opponentScore, first.score);
    quiz = acceptTurn(result);
    ASSERT_NE(quiz, nullptr);
    const Played answer = playQuiz(quiz, 3);
    EXPECT_EQ(asSet(answer.questions), asSet(first.questions));
    EXPECT_LT(answer.score, first.score);
    auto* local = await<QVLocalResultScene>();
    ASSERT_NE(local, nullptr) << ::testing::PrintToString(dialogs());
    EXPECT_EQ(local->resultLabel->getString(), kLocalLost);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());

    // A: the answered game waits for B, who starts the next one, and counts A's win.
    becomeOnDesktop(a);
    hub = openHub();
    row = rowFor(b.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::OpponentTurn);
    EXPECT_EQ(row->nameLabel->getString(), b.name);
    EXPECT_EQ(row->winLabel->getString(), "0");
    EXPECT_EQ(row->lossLabel->getString(), "1");
}

// A player of another machine types a name that has an account here: the same sandbox id,
// but a token signed with that machine's secret. The server refuses it, the game shows the
// sign-in failure, and the account here is untouched.
TEST_F(FacebookFriends, AnotherMachinesSandboxCannotSignInAsAPlayerHere) {
    startServer({"--bots", "0", "--facebook-verify", "sandbox", "--facebook-secret-file", secretFile_});
    Device b, intruder;
    becomeOnDesktop(b);
    ASSERT_NE(loginAndOpenPicker("Bea Brook"), nullptr);
    rememberIdentity();
    ASSERT_NE(b.userId, "0");

    qvtest::TempDir elsewhere;
    becomeOnDesktop(intruder, elsewhere.path() + "/quorvixquest-sandbox/social.json");
    ASSERT_TRUE(loginFromHub("Bea Brook"));
    pump([&] { return !dialogs().empty() && HttpClient::get()->pendingCount() == 0; });
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Server error / Unable login to Quorvix server"});
    rememberIdentity();
    EXPECT_NE(intruder.userId, b.userId);
    EXPECT_NE(intruder.key.size(), 32u) << "the intruder got a key";
    EXPECT_NE(server_->log().find("facebook_signin_refused"), std::string::npos);

    // Bea's own device still plays with its key.
    becomeOnDesktop(b);
    ASSERT_NE(openHub(), nullptr);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());
    EXPECT_EQ(KeyValueStore::get()->getString("apiKey"), b.key);
}

// A Facebook player with 5,000 friends (Facebook's most) opens the friends leaderboard: the
// request names every friend and the player (about 90 kB of target), the server takes it,
// and the list shows the two who play, by total. Before, past some 250 friends the target
// was refused and the screen said "Server Error!".
TEST_F(FacebookFriends, TheFriendsLeaderboardOfFiveThousandFriends) {
    startServer({"--bots", "0", "--facebook-verify", "sandbox", "--facebook-secret-file", secretFile_});
    Device a, b;
    becomeOnDesktop(b);
    ASSERT_NE(loginAndOpenPicker("Bea Brook"), nullptr);
    rememberIdentity();
    QVLevelCompletedScene* done = playLevel("Addition", 0, 3);
    ASSERT_NE(done, nullptr);
    const int bTotal = done->leaderboardTotal;
    ASSERT_GT(bTotal, 0);

    becomeOnDesktop(a);
    ASSERT_NE(loginAndOpenPicker("Ada Lane"), nullptr);
    rememberIdentity();
    done = playLevel("Addition", 0, 10);
    ASSERT_NE(done, nullptr);
    const int aTotal = done->leaderboardTotal;
    ASSERT_GT(aTotal, bTotal);
    // B among 4,999 friends who have never played.
    kite::Array<kite::StringDict> friends;
    for (int i = 0; i < 5000; ++i) {
        kite::StringDict* record = kite::StringDict::create();
        const bool bea = i == 2500;
        record->set("id", bea ? SandboxSocial::idForName("Bea Brook") : std::to_string(100000000000000LL + i));
        record->set("name", bea ? "Bea Brook" : "Friend " + std::to_string(i));
        friends.push(record);
    }
    manager()->friends = friends;

    harness_->tap(done->leaderboardItem);
    QVRankScene* ranking = awaitRanking();
    ASSERT_NE(ranking, nullptr);
    harness_->tap(ranking->friendsButton);
    ASSERT_TRUE(pump([&] { return !ranking->rows.empty() || !dialogs().empty(); }, 600));
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());
    EXPECT_FALSE(ranking->isGlobal);
    EXPECT_EQ(rankRows(ranking), (std::vector<std::string>{"1|Ada Lane|" + std::to_string(aTotal) + "*",
                                                          "2|Bea Brook|" + std::to_string(bTotal)}));
}

}  // namespace
