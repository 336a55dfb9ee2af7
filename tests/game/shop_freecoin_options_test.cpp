// The coins shop, the free coins and the options screen with the generated content: quick
// taps that send one purchase request, credits with and without the shop on stage (balance,
// progress file, events), unknown products, the store's "no account" and "no network"
// answers, the one-time rewards with their stored flags, and every options button.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Director.h"
#include "menu/MenuItem.h"
#include "render/Label.h"
#include "render/Texture.h"
#include "services/Audio.h"
#include "services/KeyValueStore.h"

#include "Classes/BlockingLayers.h"
#include "Classes/CommonUtils.h"
#include "Classes/Dialogs.h"
#include "Classes/HostEntries.h"
#include "Classes/QVFreeCoin.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVOptionScene.h"
#include "Classes/QVRankScene.h"
#include "Classes/QVShareLinks.h"
#include "Classes/QVShopScreen.h"
#include "Classes/StoreEntries.h"
#include "Desktop/DesktopHostServices.h"
#include "Desktop/SandboxStore.h"
#include "game/support/UiTest.h"

using namespace kite;
using qvtest::endsWith;
using qvtest::pictureOf;
using qvtest::restingPictureOf;
using qvtest::UiTest;

namespace {

// Indexed by tag - 1: the pack buttons are tagged 1 to 4 from top to bottom, so tag 3 buys
// kPackIds[2], the 5000 coins.
const char* const kPackIds[] = {"com.quibbix.quorvixquest.1000coinsnew1", "com.quibbix.quorvixquest.2500coinsnew1",
                                "com.quibbix.quorvixquest.5000coinsnew1", "com.quibbix.quorvixquest.10000coinsnew1"};

// Where the player came from, which the game keeps as two flags in the manager and adds to its
// analytics texts. SinglePlayer is the state with both flags false.
enum class Origin { SinglePlayer, MultiPlayer, Options };

class CoinsTest : public UiTest {
protected:
    // Launches the game with its generated content and leaves it in the single-player origin, so a
    // test that does not call comeFrom() has a known starting point. A fatal failure here makes
    // GoogleTest skip the test's body.
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(qvtest::haveGameContent()) << "needs the generated game content (make content)";
        launch(Size(720, 1280), qvtest::gameResources());
        advance(1);
        ASSERT_NE(manager(), nullptr);
        comeFrom(Origin::SinglePlayer);
    }
    static QVGameManager* manager() { return QVGameManager::sharedManager(); }

    // Sets both flags on each call, so nothing of an earlier origin remains: Options gives
    // fromOptions true and isMultiplayer false.
    static void comeFrom(Origin o) {
        manager()->fromOptions = o == Origin::Options;
        manager()->isMultiplayer = o == Origin::MultiPlayer;
    }

    template <class T>
    T* show() {
        // The two frames put the new scene on stage before it is looked up. Opening a screen may
        // change the manager's flags (the options screen sets fromOptions), so a test that needs
        // another origin calls comeFrom() again afterwards.
        replaceScreenWithoutTransition(T::scene());
        advance(2);
        T* s = screen<T>();
        // Not an ASSERT, which cannot be used in a function that returns a value. The caller
        // checks the pointer itself.
        EXPECT_NE(s, nullptr);
        // Drops what the opening itself sent or played, so later checks see the effects of the
        // test's own taps. A test about the opening event must therefore not use show().
        host_.clear();
        Audio::get()->clearPlayed();
        return s;
    }
    // Through a push, a pop or a replace.
    void settle() { advanceSeconds(0.4f); }

    // The balance in the progress file on disk; -1 without a file or a balance.
    int savedCoins() const {
        // Parses the file instead of asking the manager, so a balance changed in memory but not
        // written shows up. Returning -1 keeps "nothing saved" apart from a saved balance of 0.
        rapidjson::Document doc;
        std::string text = readFile(QVGameManager::kLevelDataFile);
        doc.Parse(text.c_str());
        // The order matters: rapidjson may be asked for a member just on an object, and for
        // "coins" just when it exists.
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("coins") || !doc["coins"].IsInt()) return -1;
        return doc["coins"].GetInt();
    }
    // A flag as the settings file on disk holds it (absent reads false).
    bool flagOnDisk(const char* key) const {
        // Reads the file and not the KeyValueStore, whose value in memory would not prove that the
        // flag was flushed. A value of another type also reads false.
        rapidjson::Document doc;
        std::string text = readFile(KeyValueStore::kFileName);
        doc.Parse(text.c_str());
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember(key)) return false;
        return doc[key].IsBool() && doc[key].GetBool();
    }

    // Gives the bare analytics texts in the order they were logged, from the first argument of
    // each call.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const qvtest::HostCall& c : host_.calls())
            if (c.name == "logFlurryEvent") out.push_back(c.args.at(0));
        return out;
    }
    // The one-button dialogs that are children of node.
    static std::vector<DialogOk*> dialogsOn(Node* node) {
        // Looks at direct children, so a dialog put on the scene instead of the screen is missed,
        // and the caller's check for the right parent fails.
        std::vector<DialogOk*> out;
        for (Node* child : node->getChildren())
            if (auto* d = dynamic_cast<DialogOk*>(child)) out.push_back(d);
        return out;
    }
    // The count is fatal because the lines after it index the first dialog. It also catches the
    // same dialog being shown twice.
    static void expectOneDialog(Node* node, const std::string& title, const std::string& message, int z) {
        std::vector<DialogOk*> dialogs = dialogsOn(node);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0]->titleLabel->getString(), title);
        EXPECT_EQ(dialogs[0]->messageLabel->getString(), message);
        EXPECT_EQ(dialogs[0]->getZOrder(), z);
    }
    // What the screens send out: events, links, the rating page and purchases.
    std::vector<std::string> outgoing() const {
        // Keeps the order and the full text of a call, such as "openRateUsUrl()", so one
        // comparison covers both what was sent and when. Other host calls, such as network checks
        // and banner requests, are left out.
        std::vector<std::string> out;
        for (const qvtest::HostCall& c : host_.calls())
            if (c.name == "logFlurryEvent" || c.name == "openLink" || c.name == "openRateUsUrl" ||
                c.name == "sendInAppRequest")
                out.push_back(c.text);
        return out;
    }
    // Counts from the last clearPlayed(), which show() calls after opening a screen.
    static int soundsPlayed() { return static_cast<int>(Audio::get()->played().size()); }
};

// --- The shop: buying -------------------------------------------------------------------

class ShopTest : public CoinsTest {
protected:
    // Ready: all five buttons enabled and a purchase may start.
    static bool ready(const QVShopScreen* shop) {
        // canBuy is checked besides the buttons because the two change at different moments: a tap
        // disables the buttons at once, while canBuy falls in the delayed step that sends the
        // request.
        bool all = shop->freeCoinsButton->isEnabled();
        for (CommonMenuItem* b : shop->buyButtons) all = all && b->isEnabled();
        return all && shop->canBuy;
    }
    // Not the opposite of ready(): with a single button disabled both return false, so a
    // half-reset shop passes neither check.
    static bool allDisabled(const QVShopScreen* shop) {
        bool none = !shop->freeCoinsButton->isEnabled();
        for (CommonMenuItem* b : shop->buyButtons) none = none && !b->isEnabled();
        return none;
    }
    void tapPack(QVShopScreen* shop, int tag) { harness_->tap(shop->buyButtons[tag - 1]); }
    std::string balanceShown(const QVShopScreen* shop) const { return shop->coinBalanceLabel->getString(); }
    // The free-coins screen's close button on its bar.
    CommonMenuItem* closeButtonOf(QVFreeCoin* free) const {
        // The close button is found by its picture among the menu items of the screen. The null
        // return comes with a recorded failure, so a changed picture is reported here.
        for (CommonMenuItem* item : harness_->findAll<CommonMenuItem>(free))
            if (endsWith(restingPictureOf(item), "Shop_screen/close_btn.png")) return item;
        ADD_FAILURE() << "no close button";
        return nullptr;
    }
};

// Two taps in quick succession. Both tags count from 1, and the expected label belongs to the
// first tap, since the second must have no effect.
struct QuickTapCase {
    const char* name;
    Origin origin;
    int firstTag, secondTag;
    const char* label;  // analytics, with the origin
};

class QuickTaps : public ShopTest, public ::testing::WithParamInterface<QuickTapCase> {};

TEST_P(QuickTaps, SendOneRequestAfterADelayAndLogItsOrigin) {
    const QuickTapCase& c = GetParam();
    comeFrom(c.origin);
    QVShopScreen* shop = show<QVShopScreen>();
    ASSERT_NE(shop, nullptr);
    ASSERT_TRUE(ready(shop));
    tapPack(shop, c.firstTag);
    advance(1);
    // The second tap lands in the delay between the first tap and its request, with the buttons
    // already disabled. In the TwoPacks row it hits pack 4, yet the request must name pack 1.
    tapPack(shop, c.secondTag);
    EXPECT_EQ(host_.count("sendInAppRequest"), 0u);  // 0.1 s after the tap
    EXPECT_TRUE(allDisabled(shop));
    EXPECT_FALSE(shop->canBuy);
    // Long enough for the delay to end, so exactly one request is out, with the pack of the first
    // tap.
    advanceSeconds(0.15f);
    const std::string request = std::string("sendInAppRequest(4, ") + kPackIds[c.firstTag - 1] + ")";
    EXPECT_EQ(host_.texts("sendInAppRequest"), std::vector<std::string>{request});
    EXPECT_EQ(events(), std::vector<std::string>{c.label});
    // The static pointer names the shop that waits for an answer; the store's answers find their
    // way back to the screen through it.
    EXPECT_EQ(QVShopScreen::storeStarsScreen, shop);
    // Nothing answers: the shop keeps waiting and sends nothing more.
    tapPack(shop, c.secondTag);
    // Much longer than the sending delay, so a request from the third tap would have gone out by
    // now.
    advanceSeconds(1);
    EXPECT_EQ(host_.count("sendInAppRequest"), 1u);
    EXPECT_TRUE(allDisabled(shop));
}

INSTANTIATE_TEST_SUITE_P(
    Taps, QuickTaps,
    ::testing::Values(QuickTapCase{"SamePackFromOptions", Origin::Options, 3, 3, "Get 5000 Coins - $2.99 - Options"},
                      QuickTapCase{"TwoPacks", Origin::SinglePlayer, 1, 4, "Get 1000 Coins - $0.99 - Single Player"},
                      QuickTapCase{"FromMultiplayer", Origin::MultiPlayer, 2, 1, "Get 2500 Coins - $1.99 - MultiPlayer"},
                      QuickTapCase{"BiggestPack", Origin::SinglePlayer, 4, 2, "Get 10000 Coins - $4.99 - Single Player"}),
    [](const ::testing::TestParamInfo<QuickTapCase>& info) { return std::string(info.param.name); });

// Splits the purchase into its two steps: the tap disables the buttons even while paused, but the
// delayed step does not run, so canBuy stays true and nothing is sent.
TEST_F(ShopTest, ATapWhileTheGameIsPausedSendsNothing) {
    QVShopScreen* shop = show<QVShopScreen>();
    ASSERT_NE(shop, nullptr);
    HostEntries::pause();
    tapPack(shop, 1);
    EXPECT_TRUE(allDisabled(shop));
    EXPECT_TRUE(shop->canBuy);
    // The return to the foreground enables the buttons again and must also drop the waiting tap.
    // The time stepped next is longer than the sending delay, so a tap that survived the pause
    // would send here.
    HostEntries::resume();
    advanceSeconds(0.3f);
    EXPECT_EQ(host_.count("sendInAppRequest"), 0u);
    EXPECT_TRUE(ready(shop));  // the return to the foreground
}

// --- The shop: credits ------------------------------------------------------------------

enum class ShopState {
    Waiting,         // the shop sent the request and is on stage
    LeftForOptions,  // the shop sent the request, then the options screen replaced it
    NeverOpened,     // no shop in this run: credits are not accepted by the manager's flag
};

// A credit that arrives in one state of the shop. The events are compared as a list, so their
// order counts: the purchase with its price and origin first, then the coins.
struct CreditCase {
    const char* name;
    ShopState state;
    Origin origin;
    int tag;
    std::vector<std::string> events;
};

class Credits : public ShopTest, public ::testing::WithParamInterface<CreditCase> {};

// A paid purchase is never dropped: credited, on disk at once and logged, whatever screen
// is shown; the shop that asked shows the balance at the next frame.
TEST_P(Credits, APaidPurchaseIsCreditedSavedAndLogged) {
    const CreditCase& c = GetParam();
    comeFrom(c.origin);
    // A balance other than zero shows that the credit is added and does not replace it: pack 4
    // turns 300 into 10300.
    manager()->coins = 300;
    QVShopScreen* shop = nullptr;
    // The first two states both send a real request from a real shop; they differ in what happens
    // to that shop afterwards.
    if (c.state != ShopState::NeverOpened) {
        shop = show<QVShopScreen>();
        ASSERT_NE(shop, nullptr);
        tapPack(shop, c.tag);
        advanceSeconds(0.15f);
        ASSERT_EQ(host_.count("sendInAppRequest"), 1u);
    }
    // NeverOpened goes to the options screen as well, so in both of these cases the credit arrives
    // with logCoinPurchases false and no shop waiting.
    if (c.state != ShopState::Waiting) {
        show<QVOptionScene>();
        // Opening the options screen has just set fromOptions, which would end the event in
        // "Options"; the row's own origin is put back.
        comeFrom(c.origin);
        // The replaced shop is no longer valid, so the local pointer is cleared and the checks on
        // its label and buttons are skipped. The static pointer must have been cleared by the game
        // itself.
        shop = nullptr;
        EXPECT_EQ(QVShopScreen::storeStarsScreen, nullptr);
        EXPECT_FALSE(manager()->logCoinPurchases);
    }
    host_.clear();
    // Stands for the waiting indicator of a purchase, which the credit has to take away whatever
    // screen is shown.
    ASSERT_NE(ActivtyIndicator::activityIndicatorOnScene("Buying..."), nullptr);
    // Taken from the shop's own table. The tag must be one of the four packs, since the result is
    // used without a null check.
    const int coins = QVShopScreen::productForTag(c.tag)->coins;

    StoreEntries::getCoinsFromMarket(kPackIds[c.tag - 1]);

    // No frame has run since the store's answer, so memory, file and events must already be right
    // inside the host's call; a credit put off to the next frame would fail here.
    EXPECT_EQ(manager()->coins, 300 + coins);
    EXPECT_EQ(savedCoins(), 300 + coins);
    EXPECT_EQ(events(), c.events);
    if (shop) {
        EXPECT_EQ(balanceShown(shop), "COIN BALANCE:300");  // shown at the next frame
        advance(1);
        EXPECT_EQ(balanceShown(shop), "COIN BALANCE:" + std::to_string(300 + coins));
        // A credit changes the balance only: the host still has to reset the buttons.
        EXPECT_TRUE(allDisabled(shop));
        EXPECT_FALSE(shop->canBuy);
    }
    advanceSeconds(0.3f);
    Scene* running = Director::get()->getRunningScene();
    // The indicator may hang on the scene or on the scene's first child, so both are searched once
    // the closing action has had time to end.
    EXPECT_EQ(ActivtyIndicator::indicatorOf(running), nullptr);
    EXPECT_EQ(ActivtyIndicator::indicatorOf(running->getChildren().front()), nullptr);
    // The file holds the whole balance: a relaunch finds it.
    QVGameManager::purgeSharedManager();
    // The purge drops the manager, so this call builds a new one that has to load its balance from
    // the progress file.
    EXPECT_EQ(manager()->coins, 300 + coins);
}

// The packs differ between the rows as well as the states. A credit logs "Buy ..." with the price
// and origin, where the tap logged "Get ...".
INSTANTIATE_TEST_SUITE_P(
    Shop, Credits,
    ::testing::Values(CreditCase{"ShopWaiting", ShopState::Waiting, Origin::SinglePlayer, 4,
                                 {"Buy 10000 Coins - $4.99 - Single Player", "BuyCoins 10000"}},
                      CreditCase{"ShopLeftForOptions", ShopState::LeftForOptions, Origin::Options, 2,
                                 {"Buy 2500 Coins - $1.99 - Options", "BuyCoins 2500"}},
                      CreditCase{"NoShopThisRun", ShopState::NeverOpened, Origin::MultiPlayer, 1,
                                 {"Buy 1000 Coins - $0.99 - MultiPlayer", "BuyCoins 1000"}}),
    [](const ::testing::TestParamInfo<CreditCase>& info) { return std::string(info.param.name); });

// What the shop logs about a purchase's save is the write's own answer.
TEST_F(ShopTest, APurchaseWhoseSaveFailsIsLoggedAsNotSavedYet) {
    // The path of the progress file, used below to stand in the way of its own replacement.
    const std::string file = dir_.file("activegames.json");
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "the file cannot be replaced" : "the file can be replaced");
        // A non-empty directory in the file's place: the rename over it fails.
        if (blocked) std::filesystem::create_directories(file + "/blocker");
        clearLog();
        // Called directly, without a shop on stage, because the save and its log line do not
        // depend on one.
        QVShopScreen::BoughtCoinsFromStore(1000);
        // The normal round must not log the line at all, so a message written regardless of the
        // outcome of the save fails in the first round.
        EXPECT_EQ(logLinesWith("bought 1000 coins; the balance could not be saved yet").size(), blocked ? 1u : 0u);
        // Needed between the rounds: the first one leaves a regular file at this path, and
        // create_directories cannot make a directory below a file.
        std::filesystem::remove_all(file);
    }
}

// Unlike a paid purchase, this credit is refused while logCoinPurchases is false. The steps go
// from 100 to 100, 150 and 150, so the flag is read at each call and a refused credit is not made
// up for later.
TEST_F(ShopTest, TheHostsFiftyCoinCreditStillFollowsTheShopsFlag) {
    manager()->coins = 100;
    struct Step {
        bool accepted;
        int coinsAfter;
    } steps[] = {{false, 100}, {true, 150}, {false, 150}};
    for (const Step& step : steps) {
        manager()->logCoinPurchases = step.accepted;
        host_.clear();
        HostEntries::updateCoinsCount();
        EXPECT_EQ(manager()->coins, step.coinsAfter) << step.accepted;
        EXPECT_EQ(host_.count("logFlurryEvent"), step.accepted ? 1u : 0u);
    }
}

class UnknownProduct : public ShopTest, public ::testing::WithParamInterface<const char*> {};

// An id that matches no product must leave the balance, file, label and events alone and write one
// log line.
TEST_P(UnknownProduct, IsIgnored) {
    manager()->coins = 420;
    QVShopScreen* shop = show<QVShopScreen>();
    ASSERT_NE(shop, nullptr);
    // A purchase is under way when the strange id arrives, so a shop that credited the pack it had
    // asked for, whatever the answer says, would be caught.
    tapPack(shop, 1);
    advanceSeconds(0.15f);
    host_.clear();
    clearLog();

    StoreEntries::getCoinsFromMarket(GetParam());
    advance(2);

    EXPECT_EQ(manager()->coins, 420);
    // Setting coins above changed memory alone, so the file still has no balance. Any save
    // triggered by the unknown id would turn this into 420.
    EXPECT_EQ(savedCoins(), -1);  // nothing written
    EXPECT_EQ(balanceShown(shop), "COIN BALANCE:420");
    EXPECT_EQ(host_.count("logFlurryEvent"), 0u);
    EXPECT_EQ(logLinesWith("unknown product").size(), 1u);
}

// Only the exact ids count.
INSTANTIATE_TEST_SUITE_P(Ids, UnknownProduct,
                         ::testing::Values("", "com.quibbix.quorvixquest.1000coins",
                                           "COM.QUIBBIX.QUORVIXQUEST.1000COINSNEW1",
                                           "com.quibbix.quorvixquest.1000coinsnew1 ", "1000"));

// --- The shop: the store's other answers -------------------------------------------------

enum class Answer { OfflineAtTheTap, NoAccount, NoNetwork };

// One answer with the dialog it must show, the number of requests that reached the host and the
// state the buttons end in.
struct AnswerCase {
    const char* name;
    Answer answer;
    const char* title;
    const char* message;
    // Zero for the offline tap: the network is checked before the host is asked, so no purchase
    // starts.
    std::size_t requests;
    bool readyAfter;
};

class StoreAnswers : public ShopTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(StoreAnswers, ShowTheirDialogAndLeaveTheShopInTheRightState) {
    const AnswerCase& c = GetParam();
    QVShopScreen* shop = show<QVShopScreen>();
    ASSERT_NE(shop, nullptr);
    // Set before the tap, because the offline case is decided by the shop itself. The other two
    // cases go out normally and get their answer from the store entries.
    host_.networkConnected = c.answer != Answer::OfflineAtTheTap;
    tapPack(shop, 2);
    advanceSeconds(0.15f);
    // Put up by the test in place of the host's waiting indicator, so there is something for the
    // store's answer to remove.
    ASSERT_NE(ActivtyIndicator::activityIndicatorOnScene("Buying..."), nullptr);
    if (c.answer == Answer::NoAccount) StoreEntries::addDialogIfNoAccountExists();
    if (c.answer == Answer::NoNetwork) StoreEntries::addNoNetworkMessage();
    if (c.answer != Answer::OfflineAtTheTap) {
        // The answer asks for a dialog, but the shop adds it at the next frame. The offline dialog
        // comes from the shop's own delayed step and may already be there, so that case is left
        // out.
        EXPECT_TRUE(dialogsOn(shop).empty());  // never inside the host's call
    }
    advance(1);
    expectOneDialog(shop, c.title, c.message, QVShopScreen::kAlertZ);
    EXPECT_EQ(host_.count("sendInAppRequest"), c.requests);
    EXPECT_EQ(ready(shop), c.readyAfter);
    // In the offline case no store answer arrives, so nothing is expected to remove the indicator
    // the test put up.
    if (c.answer != Answer::OfflineAtTheTap) {
        advanceSeconds(0.3f);
        EXPECT_EQ(ActivtyIndicator::indicatorOf(Director::get()->getRunningScene()), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Store, StoreAnswers,
    ::testing::Values(AnswerCase{"OfflineAtTheTap", Answer::OfflineAtTheTap, "Network Error", "No Network connection", 0, true},
                      AnswerCase{"NoAccount", Answer::NoAccount, "Failed!", "No Account Exists", 1, true},
                      // The store's own network trouble leaves the buttons to the host's reset.
                      AnswerCase{"NoNetwork", Answer::NoNetwork, "Failed!", "No Network connection", 1, false}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// The two ways back to a ready shop after a credit.
struct ResetCase {
    const char* name;
    bool byForeground;  // else the host's button reset
};

class ShopReady : public ShopTest, public ::testing::WithParamInterface<ResetCase> {};

// A credit settles the balance but not the buttons. They are still disabled a second later, and
// one of the two resets has to follow before another pack can be bought.
TEST_P(ShopReady, AfterACreditOnlyTheHostOrTheForegroundMakesTheShopReady) {
    QVShopScreen* shop = show<QVShopScreen>();
    ASSERT_NE(shop, nullptr);
    tapPack(shop, 3);
    advanceSeconds(0.15f);
    StoreEntries::getCoinsFromMarket(kPackIds[2]);
    advanceSeconds(1);
    EXPECT_TRUE(allDisabled(shop));
    if (GetParam().byForeground) {
        // A pause followed by a resume is what the game sees when the player leaves it and
        // returns.
        HostEntries::pause();
        HostEntries::resume();
    } else {
        StoreEntries::resetCanTouchOtherButton();
    }
    advance(2);
    EXPECT_TRUE(ready(shop));
    // Ready means a new purchase goes out.
    host_.clear();
    // Pack 1 instead of the earlier pack 3, so the request that goes out cannot be a repeat of the
    // old one.
    tapPack(shop, 1);
    advanceSeconds(0.15f);
    EXPECT_EQ(host_.texts("sendInAppRequest"), std::vector<std::string>{std::string("sendInAppRequest(4, ") + kPackIds[0] + ")"});
}

INSTANTIATE_TEST_SUITE_P(Reset, ShopReady, ::testing::Values(ResetCase{"HostReset", false}, ResetCase{"Foreground", true}),
                         [](const ::testing::TestParamInfo<ResetCase>& info) { return std::string(info.param.name); });

// The shop that asked was replaced before the store answered. Each of the four entries must cope
// with no shop waiting, and none may put a dialog on the options screen instead.
TEST_F(ShopTest, AnswersForAShopThatHasGoneChangeNothingElse) {
    QVShopScreen* shop = show<QVShopScreen>();
    ASSERT_NE(shop, nullptr);
    tapPack(shop, 1);
    advanceSeconds(0.15f);
    QVOptionScene* options = show<QVOptionScene>();
    ASSERT_NE(options, nullptr);
    StoreEntries::addDialogIfNoAccountExists();
    StoreEntries::resetCanTouchOtherButton();
    StoreEntries::addNoNetworkMessage();
    StoreEntries::removeActivityIndicator();
    // Dialogs for store answers are added at a later frame, so the check has to wait before it can
    // claim there are none.
    advance(2);
    EXPECT_TRUE(dialogsOn(options).empty());
    // The same object as before: no answer replaced or rebuilt the options screen.
    EXPECT_EQ(screen<QVOptionScene>(), options);
}

TEST_F(ShopTest, LayoutBackKeyAndFreeCoins) {
    manager()->coins = 1250;
    // Cleared first, so that the true value seen below can come just from opening the shop.
    manager()->logCoinPurchases = false;
    replaceScreenWithoutTransition(QVOptionScene::scene());
    advance(2);
    // Pushed on top of the options screen, so closing the shop has a screen to return to. The
    // other tests replace the screen, which leaves nothing below.
    pushScreen(QVShopScreen::scene());
    settle();
    QVShopScreen* shop = screen<QVShopScreen>();
    ASSERT_NE(shop, nullptr);
    EXPECT_TRUE(manager()->logCoinPurchases);  // credits are accepted from now on
    EXPECT_EQ(shop->titleLabel->getString(), "SHOP");
    EXPECT_EQ(balanceShown(shop), "COIN BALANCE:1250");
    // Positions are measured from the middle of the window. With a height of 1280 that is 640,
    // which puts the balance at 910 and the free coins button at 790.
    float middle = Director::get()->getWinSize().height / 2;
    EXPECT_FLOAT_EQ(shop->coinBalanceLabel->getPositionY(), middle + 270);
    EXPECT_FLOAT_EQ(shop->freeCoinsButton->getPositionY(), middle + 150);
    for (int i = 0; i < QVShopScreen::kPackCount; ++i) {
        // tapPack() and the product table both rely on these tags, so the loop ties button, tag
        // and picture number together: index 0 is tag 1 with coins_1.png.
        EXPECT_EQ(shop->buyButtons[i]->getTag(), i + 1);
        EXPECT_TRUE(endsWith(restingPictureOf(shop->buyButtons[i]), "Shop_screen/coins_" + std::to_string(i + 1) + ".png"));
        // One column, top to bottom, 10 points between the packs.
        if (i > 0) {
            // Positions are centres, so the distance is half of each height plus the gap: two
            // buttons 100 high would stand 110 apart.
            float gap = shop->buyButtons[i - 1]->getPositionY() - shop->buyButtons[i]->getPositionY();
            float halves = (shop->buyButtons[i - 1]->getContentSize().height + shop->buyButtons[i]->getContentSize().height) / 2;
            EXPECT_FLOAT_EQ(gap, halves + 10);
        }
    }

    // The free coins close by their button and by the back key; the shop shows the balance
    // again each time it comes back on stage.
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "back key" : "close button");
        harness_->tap(shop->freeCoinsButton);
        settle();
        QVFreeCoin* free = screen<QVFreeCoin>();
        ASSERT_NE(free, nullptr);
        // Changed straight in the manager while the shop is covered, so the shop's label can be
        // right only if it is read again on the return. The two rounds show 1300 and then 1350.
        manager()->coins += 50;
        if (byKey) {
            // A key press is handled at a frame, hence the extra step before the screen change is
            // given its time.
            harness_->pressBack();
            advance(1);
        } else {
            harness_->tap(closeButtonOf(free));
        }
        settle();
        // Compares the object and not just its type: the free coins were pushed over the shop, so
        // the same shop must come back.
        ASSERT_EQ(screen<QVShopScreen>(), shop);
        EXPECT_EQ(balanceShown(shop), "COIN BALANCE:" + std::to_string(manager()->coins));
    }
    // Closes the shop by its button first, then opens a new one to close it by the back key; both
    // must end at the options screen.
    harness_->tap(shop->closeItem);
    settle();
    EXPECT_NE(screen<QVOptionScene>(), nullptr);
    pushScreen(QVShopScreen::scene());
    settle();
    ASSERT_NE(screen<QVShopScreen>(), nullptr);
    harness_->pressBack();
    advance(1);
    settle();
    EXPECT_NE(screen<QVOptionScene>(), nullptr);
}

// --- The desktop's sandbox store ---------------------------------------------------------

// The desktop host with its sandbox store answering the shop, in the headless engine.
class SandboxShop : public ShopTest {
protected:
    // Makes the desktop host the active one after the base set-up has launched the game with the
    // recording host. From then on the shop's calls go to the sandbox store, so these tests look
    // at the screen and the files instead of host_.
    void SetUp() override {
        ShopTest::SetUp();
        if (IsSkipped()) return;
        HostServices::setActive(&desktop_);
        desktop_.attach(720);
    }
    // Undoes the set-up in reverse: detached first, then the recording host is put back before the
    // base tear-down runs, so the game does not end with a pointer to desktop_.
    void TearDown() override {
        desktop_.detach();
        HostServices::setActive(&host_);
        ShopTest::TearDown();
    }
    // Built from dir_, a member of a base class and therefore constructed earlier, so the host
    // works inside the test's own folder.
    DesktopHostServices desktop_{dir_.path() + "/"};
};

// A store mode, the dialog it leads to and the coins it adds. An empty message stands for the
// successful purchase, which shows no dialog.
struct SandboxCase {
    const char* mode;  // as --store takes it
    const char* title;
    const char* message;  // empty: no dialog
    int coinsAdded;
};

class SandboxAnswers : public SandboxShop, public ::testing::WithParamInterface<SandboxCase> {};

// The whole path from tap to answer, without a test calling the store entries by hand: the sandbox
// store itself must answer and then reset the buttons.
TEST_P(SandboxAnswers, ComeAfterAShortDelayAndLeaveTheShopReady) {
    const SandboxCase& c = GetParam();
    SandboxStore::Mode mode;
    // mode has no initial value, so the next line may run just when the word was recognised.
    ASSERT_TRUE(SandboxStore::parseMode(c.mode, mode));
    desktop_.store().setMode(mode);
    manager()->coins = 500;
    QVShopScreen* shop = show<QVShopScreen>();
    ASSERT_NE(shop, nullptr);
    tapPack(shop, 2);
    advanceSeconds(1.0f);
    // One second after the tap the answer is still waiting, so the shop is disabled and the
    // balance unchanged. It has to arrive within the 0.7 s that follow.
    EXPECT_EQ(desktop_.store().pendingCount(), 1u);
    EXPECT_TRUE(allDisabled(shop));
    EXPECT_EQ(manager()->coins, 500);
    advanceSeconds(0.7f);
    EXPECT_EQ(desktop_.store().pendingCount(), 0u);
    // For "complete" pack 2 turns 500 into 3000; for the two refusals the balance stays at 500,
    // and the label must agree in each case.
    EXPECT_EQ(manager()->coins, 500 + c.coinsAdded);
    EXPECT_TRUE(ready(shop));
    EXPECT_EQ(balanceShown(shop), "COIN BALANCE:" + std::to_string(500 + c.coinsAdded));
    if (*c.message) {
        expectOneDialog(shop, c.title, c.message, QVShopScreen::kAlertZ);
    } else {
        // Success is checked on disk as well: the balance in the progress file and the event in
        // the analytics file the desktop host writes.
        EXPECT_TRUE(dialogsOn(shop).empty());
        EXPECT_EQ(savedCoins(), 500 + c.coinsAdded);
        EXPECT_NE(readFile(DesktopHostServices::kAnalyticsFile).find("BuyCoins 2500"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SandboxAnswers,
                         ::testing::Values(SandboxCase{"complete", "", "", 2500},
                                           SandboxCase{"noaccount", "Failed!", "No Account Exists", 0},
                                           SandboxCase{"nonetwork", "Failed!", "No Network connection", 0}),
                         [](const ::testing::TestParamInfo<SandboxCase>& info) { return std::string(info.param.mode); });

// The words are matched exactly: "NoAccount" and the empty word are refused. For those, mode has
// to keep the value it had before the call, Complete here.
TEST(SandboxStoreModes, CommandLineWordsAndKeys) {
    struct Word {
        const char* text;
        bool known;
        SandboxStore::Mode mode;
    } words[] = {{"complete", true, SandboxStore::Mode::Complete}, {"ok", true, SandboxStore::Mode::Complete},
                 {"noaccount", true, SandboxStore::Mode::NoAccount}, {"nonetwork", true, SandboxStore::Mode::NoNetwork},
                 {"NoAccount", false, SandboxStore::Mode::Complete}, {"", false, SandboxStore::Mode::Complete}};
    for (const Word& w : words) {
        SandboxStore::Mode mode = SandboxStore::Mode::Complete;
        EXPECT_EQ(SandboxStore::parseMode(w.text, mode), w.known) << w.text;
        EXPECT_EQ(mode, w.mode) << w.text;
    }
    // F3 and F4 switch their answer on, over the other one, and off again.
    SandboxStore store;
    // Traces NoAccount, NoNetwork, Complete. Switching the second answer off leads back to
    // Complete and not to the first answer, so the store keeps one mode and no stack of them.
    store.toggleNoAccount();
    EXPECT_EQ(store.mode(), SandboxStore::Mode::NoAccount);
    store.toggleNoNetwork();
    EXPECT_EQ(store.mode(), SandboxStore::Mode::NoNetwork);
    store.toggleNoNetwork();
    EXPECT_EQ(store.mode(), SandboxStore::Mode::Complete);
}

// --- Free coins -------------------------------------------------------------------------

struct Reward {
    // One row of the free coins screen. The pointers to members let a single table serve several
    // screen objects: s->*r.button picks that row's button on s.
    const char* name;
    MenuItemImage* QVFreeCoin::*button;
    // The counterpart of button: the screen creates one of the two for a row, depending on the
    // stored flag, and leaves the other null.
    Sprite* QVFreeCoin::*usedSprite;
    const char* flag;
    const char* usedPicture;
    float rise;  // above the window's middle
};

// Ordered from top to bottom. rewardHostCalls(), UsedCase::used and the loops below use the same
// index, so a row moved here has to move there too.
const Reward kRewards[] = {
    {"Facebook", &QVFreeCoin::fbButton, &QVFreeCoin::fbUsedPicture, QVKeys::kIsFBShareUsed, QVFreeCoin::kFacebookUsed, 162},
    {"Twitter", &QVFreeCoin::twitterButton, &QVFreeCoin::twitterUsedPicture, QVKeys::kIsTwitterShareUsed,
     QVFreeCoin::kTwitterUsed, 0},
    {"Rating", &QVFreeCoin::rateButton, &QVFreeCoin::rateUsedPicture, QVKeys::kIsRateUsShareUsed, QVFreeCoin::kRateUsed,
     -162},
};

// What each reward sends to the host, in single-player mode.
std::vector<std::string> rewardHostCalls(int reward) {
    // The index is a row of kRewards. The rating, reached as the default, differs from the other
    // two: it logs two events and opens the rating page instead of a link.
    switch (reward) {
        case 0:
            return {"logFlurryEvent(FB (Free Coins Page) - Single Player)",
                    "openLink(" + QVShareLinks::gameShareAddress("FB") + ")"};
        case 1:
            return {"logFlurryEvent(Twitter (Free Coins Page) - Single Player)",
                    "openLink(" + QVShareLinks::gameShareAddress("Tweet") + ")"};
        default:
            return {"logFlurryEvent(Click on Rate Us free coins page)",
                    "logFlurryEvent(Rate Us(Free Coins Page) - Single Player)", "openRateUsUrl()"};
    }
}

using FreeCoinsTest = CoinsTest;

// Each reward is worth 50 coins, is paid once and is written at once. The loop checks memory,
// progress file and settings file after each tap, so a save that came just with the last reward
// would fail on the first.
TEST_F(FreeCoinsTest, ThreeRewardsTurn120Into270EachSavedAndFlaggedAtOnce) {
    manager()->coins = 120;
    EXPECT_FALSE(manager()->logCoinPurchases);  // no shop this run: these coins do not need it
    QVFreeCoin* screenNow = show<QVFreeCoin>();
    ASSERT_NE(screenNow, nullptr);
    for (int i = 0; i < 3; ++i) {
        const Reward& r = kRewards[i];
        SCOPED_TRACE(r.name);
        MenuItemImage* button = screenNow->*r.button;
        ASSERT_NE(button, nullptr);
        host_.clear();
        harness_->tap(button);
        // The reward comes after a short delay, so right after the second tap (i = 1) the balance
        // is still 170; it is 220 once the delay has passed.
        EXPECT_EQ(manager()->coins, 120 + 50 * i);  // 0.1 s after the tap
        advanceSeconds(0.15f);
        EXPECT_EQ(manager()->coins, 120 + 50 * (i + 1));
        EXPECT_EQ(savedCoins(), 120 + 50 * (i + 1));
        // Flags are stored one at a time: after the second reward the first two are on disk and
        // the third is not.
        for (int j = 0; j < 3; ++j) EXPECT_EQ(flagOnDisk(kRewards[j].flag), j <= i) << kRewards[j].flag;
        EXPECT_EQ(outgoing(), rewardHostCalls(i));
        // The button is disabled in the step that pays, while its picture changes some time later.
        // Both moments are checked, so the reward cannot be taken again in between.
        EXPECT_FALSE(button->isEnabled());
        EXPECT_FALSE(endsWith(restingPictureOf(button), r.usedPicture));
        advanceSeconds(0.5f);
        EXPECT_TRUE(endsWith(restingPictureOf(button), r.usedPicture)) << restingPictureOf(button);
    }
    EXPECT_EQ(manager()->coins, 270);

    // The next visit (even after a relaunch) shows the three used pictures and no buttons.
    QVGameManager::purgeSharedManager();
    // Drops the settings held in memory, so the flags the next screen uses come from the file, as
    // after a real relaunch.
    KeyValueStore::get()->reset();
    EXPECT_EQ(manager()->coins, 270);
    QVFreeCoin* next = show<QVFreeCoin>();
    ASSERT_NE(next, nullptr);
    for (const Reward& r : kRewards) {
        EXPECT_EQ(next->*r.button, nullptr) << r.name;
        ASSERT_NE(next->*r.usedSprite, nullptr) << r.name;
        EXPECT_TRUE(endsWith(pictureOf(next->*r.usedSprite), r.usedPicture)) << r.name;
    }
}

// The three flags stand in the order of kRewards: {false, true, false} means that just the Twitter
// reward has been taken.
struct UsedCase {
    const char* name;
    bool used[3];
};

class UsedRewards : public FreeCoinsTest, public ::testing::WithParamInterface<UsedCase> {};

TEST_P(UsedRewards, ShowTheirUsedPictureInTheirRowAndTheOthersStayButtons) {
    // Stored before the screen opens, because the flags decide while it is being built whether a
    // row gets a button or a picture.
    for (int i = 0; i < 3; ++i) KeyValueStore::get()->setBool(kRewards[i].flag, GetParam().used[i]);
    QVFreeCoin* s = show<QVFreeCoin>();
    ASSERT_NE(s, nullptr);
    float middle = Director::get()->getWinSize().height / 2;
    float centre = Director::get()->getWinSize().width / 2;
    for (int i = 0; i < 3; ++i) {
        const Reward& r = kRewards[i];
        SCOPED_TRACE(r.name);
        // The node expected in this row. The line after next checks that its counterpart was not
        // created, so the two can never overlap.
        Node* shown = GetParam().used[i] ? static_cast<Node*>(s->*r.usedSprite) : static_cast<Node*>(s->*r.button);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(GetParam().used[i] ? static_cast<Node*>(s->*r.button) : static_cast<Node*>(s->*r.usedSprite), nullptr);
        EXPECT_FLOAT_EQ(shown->getPositionX(), centre);
        // A used picture stands where its button would, so a taken reward does not shift the rows.
        // In a window 1280 high the Facebook row is at 640 + 162 = 802.
        EXPECT_FLOAT_EQ(shown->getPositionY(), middle + r.rise);
        if (GetParam().used[i]) {
            EXPECT_TRUE(endsWith(pictureOf(shown), r.usedPicture));
        }
    }
    // The available ones still pay.
    manager()->coins = 0;
    for (int i = 0; i < 3; ++i)
        if (!GetParam().used[i]) harness_->tap(s->*kRewards[i].button);
    // The taps were made one after the other without waiting, so their delayed payments overlap
    // here and must all arrive.
    advanceSeconds(0.2f);
    // Counts the rows that were still buttons: {true, false, true} leaves one, which makes 50
    // coins.
    int available = 0;
    for (bool u : GetParam().used) available += u ? 0 : 1;
    EXPECT_EQ(manager()->coins, 50 * available);
}

INSTANTIATE_TEST_SUITE_P(Flags, UsedRewards,
                         ::testing::Values(UsedCase{"FacebookAndRating", {true, false, true}},
                                           UsedCase{"TwitterOnly", {false, true, false}},
                                           UsedCase{"None", {false, false, false}}),
                         [](const ::testing::TestParamInfo<UsedCase>& info) { return std::string(info.param.name); });

class OfflineReward : public FreeCoinsTest, public ::testing::WithParamInterface<int> {};

// Without a network the tap must not use up the reward: no coins, no flag, nothing written and a
// button that can be tapped again.
TEST_P(OfflineReward, GivesNoCoinsAndNoFlag) {
    const Reward& r = kRewards[GetParam()];
    manager()->coins = 120;
    QVFreeCoin* s = show<QVFreeCoin>();
    ASSERT_NE(s, nullptr);
    // Switched off after the screen is open, so it is the tap that has to notice it.
    host_.networkConnected = false;
    harness_->tap(s->*r.button);
    advanceSeconds(0.3f);
    expectOneDialog(s, "Network Error!", "No Network connection", QVFreeCoin::kAlertZ);
    EXPECT_EQ(manager()->coins, 120);
    EXPECT_FALSE(KeyValueStore::get()->getBool(r.flag));
    EXPECT_EQ(savedCoins(), -1);
    EXPECT_TRUE(outgoing().empty());
    // A lower bound, because the tap must be heard while the exact number of sounds is left open.
    EXPECT_GE(soundsPlayed(), 1);
    EXPECT_TRUE((s->*r.button)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Rewards, OfflineReward, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kRewards[info.param].name); });

// The second tap comes before the first one has paid. Taking the rewards without a pause between
// them also shows that one row's delay does not block another: 120 + 3 * 50 = 270.
TEST_F(FreeCoinsTest, TwoQuickTapsOnARewardPayOnce) {
    manager()->coins = 120;
    QVFreeCoin* s = show<QVFreeCoin>();
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 3; ++i) {
        harness_->tap(s->*kRewards[i].button);
        advance(1);
        harness_->tap(s->*kRewards[i].button);
    }
    advanceSeconds(0.3f);
    EXPECT_EQ(manager()->coins, 270);
    // Facebook and Twitter open one link each and the rating opens its page, so a doubled tap
    // would show here even if the coins were right.
    EXPECT_EQ(host_.count("openLink"), 2u);
    EXPECT_EQ(host_.count("openRateUsUrl"), 1u);
}

// The two events expected for an origin. The leading blanks in some of the texts belong to them
// and are compared as well.
struct OriginCase {
    const char* name;
    Origin origin;
    const char* opened;
    const char* facebook;
};

class FreeCoinsOrigin : public FreeCoinsTest, public ::testing::WithParamInterface<OriginCase> {};

TEST_P(FreeCoinsOrigin, NamesWhereThePlayerCameFrom) {
    comeFrom(GetParam().origin);
    // Opened without show(), which would clear the host's calls and with them the opening event
    // that this test expects first.
    replaceScreenWithoutTransition(QVFreeCoin::scene());
    advance(2);
    QVFreeCoin* s = screen<QVFreeCoin>();
    ASSERT_NE(s, nullptr);
    harness_->tap(s->fbButton);
    advanceSeconds(0.2f);
    EXPECT_EQ(events(), (std::vector<std::string>{GetParam().opened, GetParam().facebook}));
}

INSTANTIATE_TEST_SUITE_P(
    Origins, FreeCoinsOrigin,
    ::testing::Values(OriginCase{"Options", Origin::Options, " Get Free Coins - Options", " FB (Free Coins Page) - Options"},
                      OriginCase{"MultiPlayer", Origin::MultiPlayer, " Get Free Coins - MultiPlayer",
                                 "FB (Free Coins Page) - MultiPlayer"},
                      OriginCase{"SinglePlayer", Origin::SinglePlayer, " Get Free Coins - Single Player",
                                 "FB (Free Coins Page) - Single Player"}),
    [](const ::testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

// --- Options ------------------------------------------------------------------------------

struct SoundCase {
    const char* name;
    bool startMuted;
    // Names the change made by the first tap, not the state before it: starting with the sound on
    // gives "Sound Off - Options".
    const char* event;
};

class SoundToggle : public CoinsTest, public ::testing::WithParamInterface<SoundCase> {};

// Two taps lead through both states and back to the first, so each row checks both directions
// whatever its start.
TEST_P(SoundToggle, ShowsTheStoredStateFirstAndEachTapSwitchesAndStoresIt) {
    // Stored before the screen opens, since the toggle takes its first picture from the setting.
    KeyValueStore::get()->setBool(QVKeys::kIsMuted, GetParam().startMuted);
    QVOptionScene* s = show<QVOptionScene>();
    ASSERT_NE(s, nullptr);
    bool muted = GetParam().startMuted;
    for (int tap = 0; tap < 2; ++tap) {
        SCOPED_TRACE(tap);
        EXPECT_EQ(s->showsSoundOff(), muted);
        auto* shown = dynamic_cast<MenuItemSprite*>(s->soundToggle->selectedItem());
        EXPECT_TRUE(endsWith(restingPictureOf(shown), muted ? QVOptionScene::kSoundOffPicture : QVOptionScene::kSoundOnPicture));
        host_.clear();
        Audio::get()->clearPlayed();
        harness_->tap(s->soundToggle);
        muted = !muted;
        EXPECT_EQ(s->showsSoundOff(), muted);
        // The default is the opposite of the expected value, so a setting that was not stored
        // fails in both directions.
        EXPECT_EQ(KeyValueStore::get()->getBool(QVKeys::kIsMuted, !muted), muted);
        EXPECT_FLOAT_EQ(Audio::get()->getMusicVolume(), muted ? 0 : 1);
        EXPECT_FLOAT_EQ(Audio::get()->getEffectsVolume(), muted ? 0 : 1);
        // The row names the event of its first tap; the second tap goes the other way and logs the
        // other text.
        if (tap == 0) {
            EXPECT_EQ(events(), std::vector<std::string>{GetParam().event});
        }
        // The click is heard only with the sound on.
        EXPECT_EQ(soundsPlayed(), muted ? 0 : 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Sound, SoundToggle,
                         ::testing::Values(SoundCase{"On", false, "Sound Off - Options"},
                                           SoundCase{"Muted", true, "Sound On- Options"}),
                         [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

enum class Then { Stays, Shop, GameMode, Leaderboard };

// One button, the network state at the tap, and what must follow: the calls sent out, a possible
// dialog and the screen shown in the end.
struct OptionCase {
    const char* name;
    // A function that fetches the button from a screen, because the screen does not exist yet when
    // the rows are built. It also identifies the button: the test compares it with leaderboardOf.
    MenuItem* (*button)(QVOptionScene*);
    bool online;
    std::vector<std::string> hostCalls;  // without the network checks
    bool networkDialog;
    Then then;
};

// These small functions give buttons of possibly different types one common signature, so that the
// table can hold them.
MenuItem* facebookOf(QVOptionScene* s) { return s->facebookButton; }
MenuItem* twitterOf(QVOptionScene* s) { return s->twitterButton; }
MenuItem* rateOf(QVOptionScene* s) { return s->rateButton; }
MenuItem* shopOf(QVOptionScene* s) { return s->shopButton; }
MenuItem* leaderboardOf(QVOptionScene* s) { return s->leaderboardButton; }
MenuItem* backOf(QVOptionScene* s) { return s->backButton; }

// "share:<feed>" stands for opening the game's share address of that feed, which depends on
// the service address each test sets.
const char* const kFacebookShare = "share:FB";
const char* const kTwitterShare = "share:Tweet";

// Turns a placeholder into the real call when the test runs, since the rows are built before a
// test has set the service address. "share:" is six characters long, so substr(6) of "share:FB"
// leaves "FB"; other entries pass unchanged.
std::vector<std::string> expandShares(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        out.push_back(c.rfind("share:", 0) == 0 ? "openLink(" + QVShareLinks::gameShareAddress(c.substr(6)) + ")" : c);
    return out;
}

class OptionButtons : public CoinsTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionButtons, DoWhatTheySay) {
    const OptionCase& c = GetParam();
    QVOptionScene* s = show<QVOptionScene>();
    ASSERT_NE(s, nullptr);
    // Set by opening the screen: the test's set-up had chosen the single-player origin.
    EXPECT_TRUE(manager()->fromOptions);
    host_.networkConnected = c.online;
    clearLog();
    MenuItem* button = c.button(s);
    ASSERT_NE(button, nullptr);
    harness_->tap(button);
    advanceSeconds(0.15f);
    // An offline button must send nothing, not even its analytics event, so those rows expect an
    // empty list.
    EXPECT_EQ(outgoing(), expandShares(c.hostCalls));
    if (c.networkDialog) {
        expectOneDialog(s, "Network Error", "No Network connection", QVOptionScene::kAlertZ);
        advance(2);
        // The dialog blocks the screen's own touches for a moment; they must work again after two
        // frames.
        EXPECT_TRUE(s->canTouch);  // the dialog hands the screen back
    } else if (c.then != Then::GameMode) {  // going home replaces (and frees) the screen
        EXPECT_TRUE(dialogsOn(s).empty());
    }
    // Gives a push or a replace the time to finish before the screen on stage is examined.
    settle();
    switch (c.then) {
        case Then::Stays: EXPECT_EQ(screen<QVOptionScene>(), s); break;
        case Then::Shop:
            EXPECT_NE(screen<QVShopScreen>(), nullptr);
            // The way to the shop also reopens the credits, which the options screen had stopped.
            EXPECT_TRUE(manager()->logCoinPurchases);
            break;
        case Then::GameMode:
            EXPECT_NE(screen<QVGameModeScene>(), nullptr);
            // Going home clears the origin, so later events are not marked as coming from the
            // options.
            EXPECT_FALSE(manager()->fromOptions);
            break;
        case Then::Leaderboard: {
            QVRankScene* rank = screen<QVRankScene>();
            ASSERT_NE(rank, nullptr);
            EXPECT_FALSE(rank->rankMultiplayer);
            break;
        }
    }
    // From the options the leaderboard opens in its single-player form, and the manager's mode has
    // to agree with it.
    if (c.button == leaderboardOf) {
        EXPECT_FALSE(manager()->isMultiplayer);
        EXPECT_TRUE(logLinesWith("not available yet").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, OptionButtons,
    ::testing::Values(
        OptionCase{"FacebookOnline", facebookOf, true, {"logFlurryEvent(FB Share - Options)", kFacebookShare}, false, Then::Stays},
        OptionCase{"FacebookOffline", facebookOf, false, {}, true, Then::Stays},
        OptionCase{"TwitterOnline", twitterOf, true, {"logFlurryEvent(Twitter Share - Options)", kTwitterShare}, false, Then::Stays},
        OptionCase{"TwitterOffline", twitterOf, false, {}, true, Then::Stays},
        OptionCase{"RateOnline", rateOf, true, {"logFlurryEvent(Rate Us - Options)", "openRateUsUrl()"}, false, Then::Stays},
        OptionCase{"RateOffline", rateOf, false, {}, true, Then::Stays},
        OptionCase{"Shop", shopOf, true, {"logFlurryEvent(Open Shop - Options)"}, false, Then::Shop},
        OptionCase{"Leaderboard", leaderboardOf, true, {"logFlurryEvent(Leaderboard - Options )"}, false, Then::Leaderboard},
        OptionCase{"Back", backOf, true, {}, false, Then::GameMode}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST_F(CoinsTest, OptionsStopCreditsAskForTheBannerOnceAndShowLogOutOnlyToFacebookPlayers) {
    // Both flags start with the value the first visit must change or act on: credits accepted and
    // no banner shown yet.
    manager()->logCoinPurchases = true;
    manager()->bannerShown = false;
    // Three visits in one run. The banner is requested once, at the first, and a Facebook id of
    // "0" counts as signed out just like an empty one.
    struct Visit {
        const char* facebookId;
        bool logoutShown;
        std::size_t bannerRequests;
    } visits[] = {{"", false, 1}, {"0", false, 0}, {"100004321", true, 0}};
    for (const Visit& v : visits) {
        SCOPED_TRACE(v.facebookId);
        KeyValueStore::get()->setString(QVKeys::kFacebookId, v.facebookId);
        // Opened without show(), because the banner request made on opening would be cleared
        // before it is counted.
        replaceScreenWithoutTransition(QVOptionScene::scene());
        // Checked before a frame has run: building the scene is enough to set the origin and stop
        // the credits.
        EXPECT_TRUE(manager()->fromOptions);
        EXPECT_FALSE(manager()->logCoinPurchases);
        advance(2);
        QVOptionScene* s = screen<QVOptionScene>();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(host_.count("addBannerAds"), v.bannerRequests);
        EXPECT_EQ(s->logoutItem->isVisible(), v.logoutShown);
        // Starts the count afresh, so the banner figures of the table are per visit and not a
        // running total.
        host_.clear();
    }
    // Still the screen of the last visit, the one with a Facebook player, so its log-out item is
    // visible and can be tapped.
    QVOptionScene* s = screen<QVOptionScene>();
    clearLog();
    harness_->tap(s->logoutItem);
    EXPECT_TRUE(logLinesWith("not available yet").empty());
    // The default "?" would show if the id had been removed; the sign-out has to leave an empty
    // string stored.
    EXPECT_EQ(KeyValueStore::get()->getString(QVKeys::kFacebookId, "?"), "");  // signed out at once
    // The back key goes home like the back button.
    harness_->pressBack();
    advance(1);
    settle();
    EXPECT_NE(screen<QVGameModeScene>(), nullptr);
    EXPECT_FALSE(manager()->fromOptions);
}

}  // namespace
