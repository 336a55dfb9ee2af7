// The desktop's sandbox Facebook, driven through a real screen of the Facebook family with
// the desktop host installed (headless, the scripted transport for the game server): the
// login dialog in the overlay (pick, type, cancel, Esc, no network), the profile it answers
// with (the sandbox id, the picture on the picture service), the friend graph shared by two
// data directories, invitations, logout, and sandbox files that are damaged or cannot be
// written.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Director.h"
#include "core/TextInput.h"
#include "services/FileUtils.h"

#include "Classes/BlockingLayers.h"
#include "Classes/QVFacebookCommom.h"
#include "Desktop/DesktopHostServices.h"
#include "Desktop/SandboxLoginPanel.h"
#include "Desktop/SandboxSocial.h"
#include "Protocol/SandboxToken.h"
#include "game/server_fixture.h"
#include "support/TempDir.h"

using namespace kite;
namespace fs = std::filesystem;
using Person = SandboxSocial::Person;
using Names = std::vector<std::string>;

namespace {

// Writes down the callbacks in the order they arrive, so a test can check which answer came, how
// often, and that none came too early.
class ProbeScreen : public QVFacebookCommom {
public:
    static ProbeScreen* create() { return createAutoreleased<ProbeScreen>(); }
    // With continueToFriends off the base class's follow-up is skipped, so a test asks for the
    // friend list itself and can count the requests that result.
    void onCompleteLogin() override {
        hooks.push_back("login");
        if (continueToFriends) QVFacebookCommom::onCompleteLogin();
    }
    void onCompleteLoadingFriendList() override { hooks.push_back("loaded"); }
    // Recorded before the base class runs, so the entry is there whatever the base does next.
    void FacebookCancel() override {
        hooks.push_back("cancel");
        QVFacebookCommom::FacebookCancel();
    }
    std::vector<std::string> hooks;
    bool continueToFriends = false;
};

Names namesOf(const std::vector<Person>& people) {
    Names out;
    for (const auto& p : people) out.push_back(p.name);
    return out;
}

Names idsOf(const Array<StringDict>& records) {
    Names out;
    for (const auto& r : records) out.push_back(r->get("id"));
    return out;
}

// Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened reads
// as "", the same as an empty one, so a caller who must tell them apart checks for existence.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole address is compared, so the order and values of the query parameters are part of what
// the tests hold fixed.
std::string pictureFor(const std::string& id) {
    return std::string(qvtest::kNowhere) + "/" + id + "/picture?width=200&height=200&return_ssl_resources=0";
}

class DesktopSocial : public qvtest::ServerTest {
protected:
    // The base set-up must run first: it provides the writable directory, the scene and the
    // scripted transport used below. The desktop host must be active and attached before the
    // screen is created and asks it for anything.
    void SetUp() override {
        ServerTest::SetUp();
        dataDir_ = FileUtils::get()->getWritablePath();
        // rfind(x, 0) == 0 means "starts with x". If the writable path is outside the test's
        // temporary directory the set-up stops here, before a host is made that would write there.
        ASSERT_EQ(dataDir_.rfind(dir_.path(), 0), 0u);
        desktop_ = std::make_unique<DesktopHostServices>(dataDir_, graphFile_);
        // The raw pointer leaves ownership with desktop_, so it has to be replaced before desktop_
        // is destroyed.
        HostServices::setActive(desktop_.get());
        desktop().attach(720);
        screen_ = ProbeScreen::create();
        scene_->addChild(screen_.get());
        frames(1);
        http_.clear();
        // The 701 is the server's own user id. It differs from the sandbox Facebook id, so a
        // mix-up of the two would show in the profile checks.
        http_.on("signin", {200, R"({"msg":"Login successful","user":{"userId":"701","name":"x","APIKey":"K2"}})"});
        // By default no friend has a server account; a test that needs one scripts its own answer
        // before fetching.
        http_.on("getfacebookusers", {200, R"({"msg":"Success","facebookIds":[]})"});
    }
    // The order matters: let go of the screen, detach the host, make the base's host active again,
    // and only then destroy the desktop host, so the active pointer does not dangle. The null
    // check covers a set-up that stopped before the host was made, since the tear-down still runs
    // then.
    void TearDown() override {
        screen_ = nullptr;
        if (desktop_) desktop_->detach();
        HostServices::setActive(&host_);
        desktop_.reset();
        ServerTest::TearDown();
    }

    // Another desktop player of this machine, with a data directory of their own.
    SandboxSocial otherPlayer() const { return SandboxSocial(graphFile_, other_.path() + "/"); }

    // Null while no dialog is open. Fetched anew at each use, because a login, a cancel or a
    // second request ends the current panel.
    SandboxLoginPanel* panel() const { return desktop().loginPanel(); }
    // Goes through the text input dispatcher as keyboard input does, so the text reaches whichever
    // field is attached, and "\n" acts as the Return key.
    void type(const std::string& text) { Director::get()->getTextInputDispatcher()->dispatchInsertText(text); }
    // The login button of the panel, or the panel's button for a name.
    LayerColor* nameButton(const std::string& name) const {
        SandboxLoginPanel* p = panel();
        if (!p) return nullptr;
        for (LayerColor* b : p->nameButtons())
            if (harness_->findLabel(name, b)) return b;
        return nullptr;
    }
    // Gives the names in the order shown. The result is empty both for a dialog without names and
    // for no dialog at all, so tests check panel() as well.
    Names offeredNames() const {
        Names out;
        if (SandboxLoginPanel* p = panel())
            for (LayerColor* b : p->nameButtons()) {
                // A button without a label still adds an entry, so the count and positions match
                // the buttons.
                Names texts = harness_->labelTexts(b);
                out.push_back(texts.empty() ? "" : texts.front());
            }
        return out;
    }
    std::string notice() { return desktop().overlay() ? desktop().overlay()->noticeText() : ""; }

    // Logs in through the dialog with a typed name; the answer has arrived afterwards.
    void loginTyping(const std::string& name) {
        screen_->facebookLogin();
        // A fatal assertion leaves this helper but not the calling test, which is why callers
        // check the profile afterwards.
        ASSERT_NE(panel(), nullptr);
        type(name);
        harness_->tap(panel()->loginButton());
        frames(2);
    }

    // One directory holds the graph file both players use, the other is the second player's own
    // data directory. shared_ must stay declared before graphFile_, whose initialiser reads its
    // path.
    qvtest::TempDir shared_, other_;
    std::string graphFile_ = shared_.path() + "/quorvixquest-sandbox/social.json";
    std::string dataDir_;
    // Made once the test's own writable directory is set.
    std::unique_ptr<DesktopHostServices> desktop_;
    // Dereferences without a check, so it may be used only between the end of SetUp and the reset
    // in TearDown.
    DesktopHostServices& desktop() const { return *desktop_; }
    Ptr<ProbeScreen> screen_;
};

}  // namespace

// ---- Identities ------------------------------------------------------------------------

TEST(SandboxIdentity, TheIdComesFromTheNameAloneAndLooksLikeAFacebookId) {
    const std::string ada = SandboxSocial::idForName("Ada Lovelace");
    // Pinned: a player's id must not move between versions, or their friends and their
    // server account lose them.
    EXPECT_EQ(ada, "100050896857704");
    // Fifteen digits starting with 1000, as in 100050896857704.
    EXPECT_EQ(ada.size(), 15u);
    EXPECT_EQ(ada.rfind("1000", 0), 0u);
    EXPECT_EQ(ada.find_first_not_of("0123456789"), std::string::npos);
    struct Case {
        const char* name;
        bool same;
    };
    // Letter case, outer blanks and the length or kind of inner blanks do not change the id, so "
    // ADA   Lovelace " equals "ada lovelace". Whether there is a blank at all does matter:
    // "AdaLovelace" is another person.
    for (const Case& c : {Case{"ada lovelace", true}, Case{"  ADA   Lovelace ", true}, Case{"Ada\tLovelace", true},
                          Case{"Ada Lovelac", false}, Case{"AdaLovelace", false}, Case{"Ada Lovelace2", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SandboxSocial::idForName(c.name) == ada, c.same);
    }
    EXPECT_NE(SandboxSocial::idForName("Bob"), SandboxSocial::idForName("Bo"));
}

TEST(SandboxIdentity, NamesAreCleanedAndCapped) {
    struct Case {
        std::string in, out;
    };
    // Control bytes and bytes that are not valid UTF-8 are dropped without leaving a blank, while
    // accented letters stay. The literals are split after \x01 and \xff because a hex escape would
    // otherwise swallow the following "d" as one more digit. In the last case 12 a's and 12 é's
    // are kept: 24 characters, though 36 bytes.
    for (const Case& c : {Case{"  Ada   Lovelace ", "Ada Lovelace"}, Case{"A\x01" "da\x7f", "Ada"}, Case{"   ", ""},
                          Case{"Zoë Ångström", "Zoë Ångström"}, Case{"abc\xff" "d", "abcd"},
                          Case{std::string(40, 'x'), std::string(SandboxSocial::kMaxNameChars, 'x')},
                          // The cap counts characters, and a blank before a word that does not fit goes too.
                          Case{std::string(23, 'y') + " zz", std::string(23, 'y')},
                          Case{std::string(12, 'a') + "éééééééééééééééééééé", std::string(12, 'a') + "éééééééééééé"}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(SandboxSocial::cleanName(c.in), c.out);
    }
}

// ---- The login dialog --------------------------------------------------------------------

TEST_F(DesktopSocial, TypingANewNameLogsInWithTheSandboxIdAndPicture) {
    // Over the game's indicator, which takes every touch of the game.
    ActivtyIndicator::activityIndicatorOnScene("Checking with Facebook", screen_.get());
    screen_->facebookLogin();
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(Director::get()->getOverlay(), desktop().overlay());
    EXPECT_TRUE(offeredNames().empty());  // nobody has logged in on this machine yet
    EXPECT_TRUE(panel()->field()->isAttachedWithIME());  // typing goes straight to the field
    // The extra blanks go in as typed; cleaning them is part of the login, so the notice, the
    // profile and the request below all carry "Ada Lovelace".
    type("  Ada   Lovelace");
    harness_->tap(panel()->loginButton());
    // The answer comes at a later frame, not inside the tap.
    EXPECT_EQ(screen_->FacebookProfile.userId, "");
    frames(2);
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(notice(), "Logged in as Ada Lovelace (sandbox Facebook)");

    const std::string id = SandboxSocial::idForName("Ada Lovelace");
    const auto& p = screen_->FacebookProfile;
    EXPECT_EQ(p.userName, "Ada Lovelace");
    EXPECT_EQ(p.userId, id);
    EXPECT_EQ(p.userPictureUrl, pictureFor(id));
    // The game signs in with the server as this Facebook player.
    ASSERT_EQ(requestsTo("signin").size(), 1u);
    // The match includes the ampersands on both sides, so the id and the name must be complete
    // values, with the blank sent as %20.
    EXPECT_NE(requestsTo("signin")[0].url.find("&facebookId=" + id + "&name=Ada%20Lovelace&"), std::string::npos);
    // Joined the machine's graph, and this directory's session.
    EXPECT_EQ(otherPlayer().players(), (std::vector<Person>{{id, "Ada Lovelace"}}));
    EXPECT_EQ(desktop().social().session(), (Person{id, "Ada Lovelace"}));
}

TEST_F(DesktopSocial, TheProfileComesWithATokenSignedByTheMachinesPrivateSecret) {
    loginTyping("Ada Lovelace");
    const std::string token = screen_->FacebookProfile.extra1;
    EXPECT_EQ(screen_->FacebookProfile.extra2, "");
    auto parsed = protocol::sandboxtoken::parse(token);
    ASSERT_TRUE(parsed) << token;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    EXPECT_GE(parsed->expiry, now + protocol::sandboxtoken::kLifetimeSeconds - 5);
    EXPECT_LE(parsed->expiry, now + protocol::sandboxtoken::kLifetimeSeconds + 5);

    // One secret for the machine, made on the first login, readable by its owner alone.
    const std::string secretFile = shared_.path() + "/quorvixquest-sandbox/facebook-secret";
    EXPECT_EQ(desktop().social().secretFile(), secretFile);
    struct stat st {};
    ASSERT_EQ(stat(secretFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string secret = slurp(secretFile);
    EXPECT_EQ(secret.size(), 65u);  // 32 bytes as hex, and a line break
    // Another data directory of this machine signs with the same secret: the same profile
    // and expiry give the same token; another player's does not.
    SandboxSocial other = otherPlayer();
    EXPECT_EQ(other.accessToken({SandboxSocial::idForName("Ada Lovelace"), "Ada Lovelace"},
                                parsed->expiry - protocol::sandboxtoken::kLifetimeSeconds),
              token);
    EXPECT_NE(other.accessToken({SandboxSocial::idForName("Bea"), "Bea"},
                                parsed->expiry - protocol::sandboxtoken::kLifetimeSeconds),
              token);
    EXPECT_EQ(slurp(secretFile), secret) << "the secret stays";
    EXPECT_TRUE(logLinesWith(secret.substr(0, 16)).empty()) << "the secret reached the log";

    // A secret others may read is not used: no token, and the server will refuse the login.
    chmod(secretFile.c_str(), 0644);
    EXPECT_EQ(other.accessToken({"1", "Bea"}, now), "");
}

// Another game of this user writing the secret at the same moment, in another pid namespace
// (so with this game's pid): its temporary file is neither reused nor removed, and the
// secret comes whole, with nothing of this game's left beside it.
TEST_F(DesktopSocial, AnotherGamesHalfWrittenSecretIsLeftAlone) {
    const std::string dir = shared_.path() + "/quorvixquest-sandbox";
    const std::string secretFile = dir + "/facebook-secret";
    const std::string theirs = secretFile + ".new" + std::to_string(getpid());
    const std::string half = "0123456789abcdef";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    {
        std::ofstream out(theirs, std::ios::binary);
        out << half;
    }
    loginTyping("Ada Lovelace");
    EXPECT_NE(screen_->FacebookProfile.extra1, "");
    EXPECT_EQ(slurp(theirs), half) << "the other game's temporary file was written over";
    const std::string secret = slurp(secretFile);
    EXPECT_EQ(secret.size(), 65u);
    EXPECT_NE(secret.substr(0, half.size()), half);
    for (const std::string& name : qvtest::listDirectory(dir))
        if (name.find(".new") != std::string::npos) {
            EXPECT_EQ(dir + "/" + name, theirs) << "left behind";
        }
}

TEST_F(DesktopSocial, TheNamesOfThisMachineArePickedMostRecentFirst) {
    // The second argument is the login time. The times are out of step with the order of the
    // calls, so 300, 200, 100 must give Cleo, Dan, Bob, which neither call order nor its reverse
    // would.
    SandboxSocial other = otherPlayer();
    other.login("Bob", 100);
    other.login("Cleo", 300);
    other.login("Dan", 200);
    screen_->facebookLogin();
    ASSERT_EQ(offeredNames(), (Names{"Cleo", "Dan", "Bob"}));
    harness_->tap(nameButton("Dan"));
    frames(2);
    EXPECT_EQ(screen_->FacebookProfile.userName, "Dan");
    EXPECT_EQ(screen_->FacebookProfile.userId, SandboxSocial::idForName("Dan"));
    // Dan logged in again: now first.
    EXPECT_EQ(namesOf(other.players()).front(), "Dan");
}

TEST_F(DesktopSocial, AtMostSixNamesAreOffered) {
    SandboxSocial other = otherPlayer();
    // The times run from 100 to 108. The six latest belong to players 8 down to 3, and players 0
    // to 2 are left out.
    for (int i = 0; i < 9; ++i) other.login("Player " + std::to_string(i), 100 + i);
    screen_->facebookLogin();
    EXPECT_EQ(offeredNames(), (Names{"Player 8", "Player 7", "Player 6", "Player 5", "Player 4", "Player 3"}));
}

TEST_F(DesktopSocial, ReturnLogsInAndABlankNameOrTooLongATextDoesNot) {
    screen_->facebookLogin();
    ASSERT_NE(panel(), nullptr);
    // Blank: nothing happens, the dialog stays.
    type("   ");
    // Both ways of confirming are tried on the blank text, since either one could log in on its
    // own.
    harness_->tap(panel()->loginButton());
    type("\n");
    frames(2);
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(screen_->hooks.empty());
    // Characters past the cap are refused as they are typed.
    panel()->field()->setString("");
    // Six more characters than fit are typed, one at a time.
    for (std::size_t i = 0; i < SandboxSocial::kMaxNameChars + 6; ++i) type("q");
    // A different letter shows that a late character neither gets in nor replaces the last one:
    // the field still holds nothing but q's.
    type("r");
    EXPECT_EQ(panel()->field()->getString(), std::string(SandboxSocial::kMaxNameChars, 'q'));
    panel()->field()->setString("Eve");
    type("\n");
    frames(2);
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(screen_->FacebookProfile.userName, "Eve");
}

TEST_F(DesktopSocial, CancelByButtonOrEscAnswersTheCancelAndChangesNothing) {
    // Bob's login makes sure the graph file exists. Otherwise the comparison at the end could pass
    // with two empty strings.
    otherPlayer().login("Bob", 100);
    const std::string before = slurp(graphFile_);
    for (bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "Esc" : "Cancel button");
        screen_->hooks.clear();
        screen_->facebookLogin();
        ASSERT_NE(panel(), nullptr);
        // A name is waiting in the field when the dialog is cancelled; it must reach neither the
        // graph, the session nor the server.
        type("Mallory");
        // The return value says whether there was a dialog to cancel. The desktop can use it to
        // tell a spent Esc from one with nothing to act on.
        if (esc) EXPECT_TRUE(desktop().cancelLogin());
        else harness_->tap(panel()->cancelButton());
        EXPECT_TRUE(screen_->hooks.empty());  // not inside the host's own call
        frames(2);
        EXPECT_EQ(panel(), nullptr);
        EXPECT_EQ(screen_->hooks, (Names{"cancel"}));
        EXPECT_FALSE(desktop().cancelLogin());  // nothing left to cancel
    }
    EXPECT_TRUE(requestsTo("signin").empty());
    // The session is optional and stays empty after a cancel, and the graph file must match its
    // earlier content byte for byte.
    EXPECT_FALSE(desktop().social().session());
    EXPECT_EQ(slurp(graphFile_), before);
}

TEST_F(DesktopSocial, ASecondLoginRequestCancelsTheFirstDialog) {
    ProbeScreen* first = screen_.get();
    Ptr<ProbeScreen> second = ProbeScreen::create();
    scene_->addChild(second.get());
    frames(1);
    first->facebookLogin();
    SandboxLoginPanel* old = panel();
    // Only one dialog can be open, so the first screen's request has to be answered before it is
    // replaced. If it were dropped silently, that screen would wait for an answer that does not
    // come.
    second->facebookLogin();
    ASSERT_NE(panel(), nullptr);
    EXPECT_NE(panel(), old);
    type("Zed");
    harness_->tap(panel()->loginButton());
    frames(2);
    // Exactly one cancel and no login: the name typed later belongs to the second screen's request
    // alone.
    EXPECT_EQ(first->hooks, (Names{"cancel"}));
    EXPECT_EQ(first->FacebookProfile.userId, "");
    EXPECT_EQ(second->FacebookProfile.userName, "Zed");
}

TEST_F(DesktopSocial, WithASessionTheLoginAnswersAtOnceUntilLogout) {
    loginTyping("Ada");
    ASSERT_EQ(screen_->FacebookProfile.userName, "Ada");
    // Emptied so that the id checked below can come only from the second login, not from the
    // first.
    screen_->FacebookProfile = {};
    screen_->facebookLogin();
    EXPECT_EQ(panel(), nullptr);  // Facebook knows the player already
    frames(2);
    EXPECT_EQ(screen_->FacebookProfile.userId, SandboxSocial::idForName("Ada"));

    // Logging out ends the session of this data directory only. The player stays in the shared
    // graph, so the next dialog offers the name again.
    desktop().logoutOfFB();
    EXPECT_FALSE(desktop().social().session());
    EXPECT_EQ(namesOf(otherPlayer().players()), (Names{"Ada"}));  // the graph stays
    screen_->facebookLogin();
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(offeredNames(), (Names{"Ada"}));
}

TEST_F(DesktopSocial, NoNetworkAnswersTheNoNetworkEntryForLoginAndFriends) {
    // This flips the state instead of setting it, so the calls in a test have to be counted: off
    // here, on for the login, off again for the friends.
    desktop().toggleNetwork();
    screen_->facebookLogin();
    EXPECT_EQ(panel(), nullptr);
    frames(3);
    EXPECT_EQ(dialogs(), (Names{"Failed / No Network found"}));
    // The first dialog has to go, or the second check would find two entries and could not tell
    // which request caused them.
    for (DialogOk* d : harness_->findAll<DialogOk>()) d->removeFromParent();

    desktop().toggleNetwork();
    // The friend list needs a session, so the login is done while the network is on.
    loginTyping("Ada");
    desktop().toggleNetwork();
    screen_->hooks.clear();
    screen_->FetchFriendList();
    frames(3);
    EXPECT_EQ(dialogs(), (Names{"Failed / No Network found"}));
    EXPECT_TRUE(screen_->friendList.empty());
    // A failed fetch does not report "loaded", so a screen cannot take the empty list for a
    // finished one.
    EXPECT_TRUE(screen_->hooks.empty());
}

// ---- Friends -----------------------------------------------------------------------------

TEST_F(DesktopSocial, TwoPlayersOfThisMachineAreEachOthersFriendsWithTheBots) {
    // Bob logged in under another data directory; Ada logs in here.
    SandboxSocial bob = otherPlayer();
    ASSERT_TRUE(bob.login("Bob", 100));
    loginTyping("Ada");
    const std::string adaId = SandboxSocial::idForName("Ada"), bobId = SandboxSocial::idForName("Bob");

    // The server has an account for Bob's Facebook id only.
    http_.on("getfacebookusers", {200, R"({"msg":"Success","facebookIds":[")" + bobId + R"("]})"});
    screen_->FetchFriendList();
    frames(2);  // the host's answer
    // The host's answer makes the game ask the server. The installed and not installed lists are
    // checked only after that second reply has been handled.
    ASSERT_TRUE(finishPendingRequests());
    // The host's lists: Bob and the server's bots with the game, the invitees without.
    Names withGame{bobId}, bots, invitees;
    for (const auto& b : SandboxSocial::bots()) bots.push_back(b.id);
    for (const auto& i : SandboxSocial::invitees()) invitees.push_back(i.id);
    withGame.insert(withGame.end(), bots.begin(), bots.end());
    // The invitees come first, so index invitees.size() is Bob, the first friend with the game,
    // and the next one is the first bot.
    Names all = invitees;
    all.insert(all.end(), withGame.begin(), withGame.end());
    EXPECT_EQ(idsOf(screen_->friendList), all);
    EXPECT_EQ(screen_->friendList[invitees.size()]->get("name"), "Bob");
    EXPECT_EQ(screen_->friendList[invitees.size() + 1]->get("name"), "Maya Brooks");
    EXPECT_EQ(screen_->friendList[invitees.size() + 1]->get("id"), "bot1");
    // The game asks the server which of those with the game have an account.
    ASSERT_EQ(requestsTo("getfacebookusers").size(), 1u);
    // Each id is followed by a comma, the last one included, so the body reads "&facebookId=" then
    // Bob's id, ",bot1," and so on. Invitees are not asked about.
    std::string body = "&facebookId=";
    for (const auto& id : withGame) body += id + ",";
    EXPECT_EQ(requestsTo("getfacebookusers")[0].body, body);
    // Bob to play; the bots, whom the server knows by no Facebook id, to invite.
    EXPECT_EQ(idsOf(screen_->installedFriendList), (Names{bobId}));
    Names invite = invitees;
    invite.insert(invite.end(), bots.begin(), bots.end());
    EXPECT_EQ(idsOf(screen_->notInstalledFriendList), invite);
    // No "loaded" entry before or besides the one that follows the server's reply.
    EXPECT_EQ(screen_->hooks, (Names{"login", "loaded"}));

    // And Bob, from his directory, sees Ada.
    SandboxSocial::Friends his = bob.friendsOf(*bob.session());
    EXPECT_EQ(namesOf(his.withGame).front(), "Ada");
    // A player is not listed as their own friend, so Bob's list is Ada plus the bots, which gives
    // the 1 in the size check below.
    for (const auto& f : his.withGame) EXPECT_NE(f.id, bobId);
    EXPECT_EQ(his.withoutGame.size(), SandboxSocial::invitees().size());
    EXPECT_EQ(his.withGame.size(), 1 + SandboxSocial::bots().size());
    EXPECT_EQ(his.withGame.front().id, adaId);
}

TEST_F(DesktopSocial, AnInviteeWhoLogsInMovesToTheFriendsWithTheGame) {
    const Person rosa = SandboxSocial::invitees().front();
    otherPlayer().login(rosa.name, 100);
    loginTyping("Ada");
    SandboxSocial::Friends f = desktop().social().friendsOf(*desktop().social().session());
    // The comparison covers id and name. It holds because an invitee's id is the one that logging
    // in under that name gives, which is also how the two entries are recognised as one person.
    EXPECT_EQ(f.withGame.front(), rosa);
    for (const auto& p : f.withoutGame) EXPECT_NE(p.id, rosa.id);
}

TEST_F(DesktopSocial, WithoutASessionThereIsNoFriendList) {
    screen_->FetchFriendList();
    // Even the empty answer comes at a later frame, not inside the call, so a caller may finish
    // its own set-up first.
    EXPECT_TRUE(screen_->hooks.empty());
    frames(3);
    // The screen is still told that loading ended, with an empty list, and the server is not asked
    // about nobody.
    EXPECT_EQ(screen_->hooks, (Names{"loaded"}));
    EXPECT_TRUE(screen_->friendList.empty());
    EXPECT_TRUE(requestsTo("getfacebookusers").empty());
}

// ---- Invitations -------------------------------------------------------------------------

TEST_F(DesktopSocial, AnInvitationShowsANoticeAndIsRecordedForEveryone) {
    loginTyping("Ada");
    // Relies on the fixed order of the invitees: index 2 is Tess Albright, whose name the notice
    // must show.
    const Person tess = SandboxSocial::invitees()[2];
    desktop().sendAppRequest(tess.id);
    EXPECT_EQ(notice(), "Invitation sent to Tess Albright");
    desktop().sendAppRequest("bot2");
    EXPECT_EQ(notice(), "Invitation sent to Leo Fischer");
    desktop().sendAppRequest("55501");  // someone the sandbox does not know: the id stands in
    EXPECT_EQ(notice(), "Invitation sent to 55501");

    // Read through the other player's object, which shows that invitations live in the shared
    // graph and are listed in the order they were sent.
    std::vector<SandboxSocial::Invitation> seen = otherPlayer().invitations();
    ASSERT_EQ(seen.size(), 3u);
    const std::string ada = SandboxSocial::idForName("Ada");
    EXPECT_EQ(seen[0].fromId, ada);
    EXPECT_EQ(seen[0].fromName, "Ada");
    EXPECT_EQ(seen[0].toId, tess.id);
    EXPECT_EQ(seen[0].toName, "Tess Albright");
    EXPECT_EQ(seen[1].toId, "bot2");
    EXPECT_EQ(seen[2].toName, "55501");
    EXPECT_GT(seen[0].time, 0);

    // Offline nothing is sent.
    desktop().toggleNetwork();
    desktop().sendAppRequest(tess.id);
    EXPECT_EQ(notice(), DesktopHostServices::kNoNetworkInviteText);
    EXPECT_EQ(otherPlayer().invitations().size(), 3u);
    // Logging in again keeps them.
    desktop().toggleNetwork();
    // A login rewrites the graph file, so it has to carry over the invitations already in it and
    // not just the players.
    otherPlayer().login("Bob", 500);
    EXPECT_EQ(otherPlayer().invitations().size(), 3u);
}

// ---- Damaged and unwritable files ----------------------------------------------------------

TEST_F(DesktopSocial, ADamagedGraphIsMovedAsideAndTheLoginGoesOn) {
    // No login has run yet, so the directory has to be made before the file can be written into
    // it.
    fs::create_directories(fs::path(graphFile_).parent_path());
    // Well-formed JSON, but 14 bytes over the limit (12 before the blanks, 2 after), so it can be
    // turned down for its size alone.
    const std::string huge = "{\"players\":[" + std::string(SandboxSocial::kMaxFileBytes, ' ') + "]}";
    // The cases are an empty file, a cut-off one, JSON whose top level is not an object, binary
    // data and the oversized text. The binary one needs its length of 10 given, because it ends in
    // NUL bytes that would otherwise cut it short.
    for (const std::string& content : {std::string(""), std::string("{\"players\":[{\"id\":"), std::string("[]"),
                                       std::string("null"), std::string("\x89PNG\r\n\x1a\n\0\0", 10), huge}) {
        SCOPED_TRACE(content.substr(0, 20));
        // From the second round on there is a session from the previous login, which would answer
        // at once without opening the dialog.
        desktop().logoutOfFB();
        // Last round's copy must go, or the existence check below would pass without anything
        // having been moved this time.
        fs::remove(graphFile_ + SandboxSocial::kDamagedSuffix);
        std::ofstream(graphFile_, std::ios::binary) << content;
        screen_->FacebookProfile = {};
        screen_->facebookLogin();
        ASSERT_NE(panel(), nullptr);
        // Opening the dialog is what reads the graph, so the damaged file is already moved aside
        // here, before a name is typed.
        EXPECT_TRUE(offeredNames().empty());
        ASSERT_TRUE(fs::exists(graphFile_ + SandboxSocial::kDamagedSuffix));  // kept for a look
        EXPECT_EQ(slurp(graphFile_ + SandboxSocial::kDamagedSuffix), content);
        type("Ada");
        harness_->tap(panel()->loginButton());
        frames(2);
        EXPECT_EQ(screen_->FacebookProfile.userName, "Ada");
        EXPECT_EQ(namesOf(otherPlayer().players()), (Names{"Ada"}));  // a fresh graph
    }
}

TEST_F(DesktopSocial, WhatIsWellFormedInTheGraphIsKept) {
    fs::create_directories(fs::path(graphFile_).parent_path());
    const std::string bob = SandboxSocial::idForName("Bob");
    // Entries are judged one by one. The number 5, the id with a blank and the entry without a
    // name are dropped; the second entry with Bob's id loses to the first. The last one stays with
    // its name cleaned, although its time is not a number. The "invitations" value is an object,
    // not an array, and counts as none.
    std::ofstream(graphFile_) << R"({"players":[5, {"id":")" << bob
                              << R"(","name":"Bob","lastLogin":7}, {"id":"x y","name":"Evil"}, {"id":"123"},)"
                              << R"( {"id":")" << bob << R"(","name":"Bob again"}, {"id":"42","name":"  Old  Timer ",)"
                              << R"("lastLogin":"soon"}], "invitations":{"no":"array"}, "extra":true})";
    std::vector<Person> players = otherPlayer().players();
    EXPECT_EQ(players, (std::vector<Person>{{bob, "Bob"}, {"42", "Old Timer"}}));
    EXPECT_TRUE(otherPlayer().invitations().empty());
    // The file as a whole is a JSON object, so bad entries inside it do not make it damaged and it
    // stays where it is.
    EXPECT_FALSE(fs::exists(graphFile_ + SandboxSocial::kDamagedSuffix));
    loginTyping("Ada");
    // The kept players survive the rewrite by Ada's login. Ada is the latest, Bob follows with
    // time 7, and the entry without a usable time comes last.
    EXPECT_EQ(namesOf(otherPlayer().players()), (Names{"Ada", "Bob", "Old Timer"}));
}

TEST_F(DesktopSocial, ADamagedOrForeignSessionIsNoSession) {
    // Cut-off JSON, an id that is not the one "Ada" gives, a missing id, and an array. The second
    // case is well formed, so the id must be checked against the name and not just read.
    for (const std::string& content :
         {std::string("{"), std::string("{\"id\":\"1\",\"name\":\"Ada\"}"), std::string("{\"name\":\"Ada\"}"),
          std::string("[\"Ada\"]")}) {
        SCOPED_TRACE(content);
        writeFile(SandboxSocial::kSessionFile, content);
        EXPECT_FALSE(desktop().social().session());
        screen_->facebookLogin();
        EXPECT_NE(panel(), nullptr);  // asks who the player is
        // Closes the dialog so that the next round starts without one.
        EXPECT_TRUE(desktop().cancelLogin());
        frames(2);
    }
}

TEST_F(DesktopSocial, AGraphThatCannotBeWrittenStillLetsThePlayerIn) {
    // The graph's directory is a file: nothing can be written there.
    fs::create_directories(shared_.path());
    // With a plain file under that name the directory cannot be created, so both reading and
    // writing the graph fail, whatever rights the test runs with.
    std::ofstream(shared_.path() + "/quorvixquest-sandbox") << "in the way";
    loginTyping("Ada");
    EXPECT_EQ(screen_->FacebookProfile.userName, "Ada");
    // The session is kept in the player's own data directory, so it works even though the shared
    // graph stays empty.
    EXPECT_TRUE(desktop().social().session());
    EXPECT_TRUE(desktop().social().players().empty());
    screen_->FetchFriendList();
    frames(2);
    // With no stored players, the list consists of the built-in bots and invitees.
    EXPECT_EQ(screen_->friendList.size(), SandboxSocial::bots().size() + SandboxSocial::invitees().size());
    desktop().sendAppRequest("bot1");
    // The name comes from the built-in bots, so the notice can be shown although the invitation
    // cannot be stored.
    EXPECT_EQ(notice(), "Invitation sent to Maya Brooks");
}

TEST(SandboxGraphFile, LivesInTheXdgDataHomeOrUnderHome) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Copied because the pointers from getenv may no longer be valid once setenv changes the
    // environment. Below, xdg and home serve only to tell whether each variable was set.
    std::string savedXdg = xdg ? xdg : "", savedHome = home ? home : "";
    setenv("XDG_DATA_HOME", "/data/x", 1);
    EXPECT_EQ(SandboxSocial::defaultGraphFile(), "/data/x/quorvixquest-sandbox/social.json");
    // A relative value is treated like an unset one, and the path falls back to .local/share under
    // HOME.
    setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    setenv("HOME", "/home/q", 1);
    EXPECT_EQ(SandboxSocial::defaultGraphFile(), "/home/q/.local/share/quorvixquest-sandbox/social.json");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(SandboxSocial::defaultGraphFile(), "/home/q/.local/share/quorvixquest-sandbox/social.json");
    // Put back because the environment is shared by the whole test process. XDG_DATA_HOME is
    // already unset at this point, so only HOME needs a branch for not having been set.
    if (xdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (home) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
}
