// The game state manager's life, first-start state, identity getters, stored-key defaults,
// coin credits (purchases, and the bare credit and spend every balance change uses) and the
// click sound.

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "Android/CommonUtils.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVKeys.h"
#include "game/support/GameTest.h"
#include "services/Audio.h"
#include "services/FileUtils.h"
#include "services/KeyValueStore.h"

namespace {

using qvtest::GameTest;

// Pins down the shared manager's starting state, its reading of identity and stored keys, and the
// arithmetic of the coin balance. sharedManager() creates the instance on first use, with 100
// coins when no save file exists, and purgeSharedManager() lets go of it. Identity comes from the
// key-value store, while coins live in the manager: updateCoinsCount() credits a purchase only
// while logCoinPurchases is set, creditCoins() and spendCoins() work without that flag, and none
// of them saves.
class GameManagerTest : public GameTest {};

TEST_F(GameManagerTest, SharedManagerIsOneInstanceUntilPurged) {
    QVGameManager* first = QVGameManager::sharedManager();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(QVGameManager::sharedManager(), first);
    // Both values differ from a new instance's, 100 and true, so a reused manager would show
    // below.
    first->coins = 777;
    first->isMultiplayer = false;

    QVGameManager::purgeSharedManager();
    finishPendingRequests();  // the old instance's init request lets go of it
    QVGameManager* second = QVGameManager::sharedManager();
    ASSERT_NE(second, nullptr);
    // A fresh instance: flags back to their initial values, coins from the (absent) file.
    EXPECT_TRUE(second->isMultiplayer);
    EXPECT_EQ(second->coins, 100);
}

TEST_F(GameManagerTest, FirstStartIdentityAndCoins) {
    QVGameManager* m = QVGameManager::sharedManager();
    // With nothing stored, the user id and API key read as "0", but the name and the Facebook id
    // as empty text. A check for a missing value has to use the right one.
    EXPECT_EQ(m->getUserUUid(), "0");
    EXPECT_EQ(m->getAPIKey(), "0");
    EXPECT_EQ(m->getUserName(), "");
    EXPECT_EQ(m->getfacebookUserId(), "");
    EXPECT_EQ(m->coins, 100);
    EXPECT_EQ(m->getActiveChallenge(), nullptr);
    // Nothing is written until the first save.
    EXPECT_FALSE(kite::FileUtils::exists(dir_.file("activegames.json")));
}

TEST_F(GameManagerTest, FieldsStartAtTheirInitialValues) {
    QVGameManager* m = QVGameManager::sharedManager();
    EXPECT_EQ(m->currentLevel, 0);
    EXPECT_EQ(m->lastLevelScore, 0);
    EXPECT_EQ(m->pausedChapter, "");
    EXPECT_EQ(m->currentChapter, "");
    // Five flags start true: this one, pollNoticePending, quizClockRunning, randomGame and
    // scoreNeedsSubmit.
    EXPECT_TRUE(m->isMultiplayer);
    EXPECT_FALSE(m->fromOptions);
    EXPECT_FALSE(m->newGameFromResult);
    EXPECT_FALSE(m->bannerShown);
    EXPECT_FALSE(m->lastLinkItem);
    EXPECT_TRUE(m->preloadImages.empty());
    EXPECT_EQ(m->randomOpponentId, "");
    EXPECT_FALSE(m->activeChallenge);
    EXPECT_TRUE(m->challenges.empty());
    EXPECT_TRUE(m->friends.empty());
    EXPECT_EQ(m->gameProgressScene, nullptr);
    EXPECT_FALSE(m->challengeListActive);
    EXPECT_FALSE(m->loadingSceneActive);
    EXPECT_FALSE(m->friendPickerForChallenge);
    EXPECT_TRUE(m->pollNoticePending);
    EXPECT_TRUE(m->quizClockRunning);
    EXPECT_TRUE(m->randomGame);
    // While this is false updateCoinsCount() drops the credit, so a purchase needs it switched on
    // first.
    EXPECT_FALSE(m->logCoinPurchases);
    EXPECT_EQ(m->friendScreenOrigin, 0);
    EXPECT_EQ(m->pendingScore, 0);
    EXPECT_TRUE(m->scoreNeedsSubmit);
    EXPECT_EQ(m->username, "");
    EXPECT_EQ(m->randomOpponentName, "");
    // Looping over the container covers each slot without fixing how many there are.
    for (const auto& q : m->questions) {
        EXPECT_EQ(q.question, "");
        EXPECT_EQ(q.correctAnswer, "");
        EXPECT_EQ(q.imagePath, "");
    }
}

TEST_F(GameManagerTest, IdentityGettersReadTheStoreOnEveryCall) {
    QVGameManager* m = QVGameManager::sharedManager();
    auto* store = kite::KeyValueStore::get();
    // Written after the manager exists, and userid once more further down, so a getter that cached
    // its first value would fail.
    store->setString("userid", "4711");
    store->setString("apiKey", "k-123");
    store->setString("facebookname", "Ada");
    store->setString("facebookid", "10001");
    EXPECT_EQ(m->getUserUUid(), "4711");
    EXPECT_EQ(m->getAPIKey(), "k-123");
    EXPECT_EQ(m->getUserName(), "Ada");
    EXPECT_EQ(m->getfacebookUserId(), "10001");
    store->setString("userid", "0");
    EXPECT_EQ(m->getUserUUid(), "0");
}

TEST_F(GameManagerTest, ActiveChallengeIsHeldByTheManager) {
    QVGameManager* m = QVGameManager::sharedManager();
    Challenge* c = Challenge::create();  // autoreleased: only the manager keeps it
    c->categoryId = "111";
    m->activeChallenge = c;
    // Draining releases the reference left by create(), so it has to come after the assignment. A
    // count of 1 then means the manager's is the only one left.
    kite::drainAutoreleasePool();
    ASSERT_EQ(m->getActiveChallenge(), c);
    EXPECT_EQ(c->refCount(), 1u);
    EXPECT_EQ(m->getActiveChallenge()->categoryId, "111");
}

// ---- Stored-key defaults ----------------------------------------------------------

TEST_F(GameManagerTest, StoredKeysReadTheirDefaultsFromAnEmptyStore) {
    // androidPushId() is not read here because its default changes from read to read; a later test
    // covers it.
    EXPECT_EQ(QVKeys::userId(), "0");
    EXPECT_EQ(QVKeys::apiKey(), "0");
    EXPECT_EQ(QVKeys::facebookId(), "");
    EXPECT_EQ(QVKeys::facebookName(), "");
    EXPECT_EQ(QVKeys::facebookUrl(), "");
    EXPECT_EQ(QVKeys::pushNotificationDeviceToken(), "58206");
    EXPECT_FALSE(QVKeys::isFBShareUsed());
    EXPECT_FALSE(QVKeys::isTwitterShareUsed());
    EXPECT_FALSE(QVKeys::isRateUsShareUsed());
    EXPECT_EQ(QVKeys::interstitialFrequency(), 1);
    EXPECT_EQ(QVKeys::pausedLevel(), 0);
    EXPECT_FALSE(QVKeys::isMuted());
    EXPECT_EQ(QVKeys::buildDateString(), "unknown");
    EXPECT_FALSE(QVKeys::isAddittionTopicPurchased());
    EXPECT_FALSE(QVKeys::isSubtractionTopicPurchased());
    EXPECT_FALSE(QVKeys::isMultiplicationTopicPurchased());
    EXPECT_FALSE(QVKeys::isMorwtopicPurchased());
    // Reading never stores anything.
    for (const char* key : {"userid", "apiKey", "interstitial_freq", "androidPushId", "BuildDateString"})
        EXPECT_FALSE(kite::KeyValueStore::get()->has(key)) << key;
}

TEST_F(GameManagerTest, StoredKeysReadWhatWasWritten) {
    auto* store = kite::KeyValueStore::get();
    // These names are the stored format: a getter changed to another spelling would lose values
    // already saved.
    store->setString("PushNotificationDeviceToken", "abc");
    store->setBool("isFBShareUsed", true);
    store->setBool("isMorwtopicPurchased", true);
    store->setInt("interstitial_freq", 4);
    // A negative level comes back as stored and isn't mistaken for a missing one.
    store->setInt("PausedLevel", -1);
    store->setString("BuildDateString", "2024-05-01");
    store->setString("androidPushId", "push-77");
    EXPECT_EQ(QVKeys::pushNotificationDeviceToken(), "abc");
    EXPECT_TRUE(QVKeys::isFBShareUsed());
    EXPECT_TRUE(QVKeys::isMorwtopicPurchased());
    // The purchase keys are independent: setting isMorwtopicPurchased leaves this one at its
    // default.
    EXPECT_FALSE(QVKeys::isAddittionTopicPurchased());
    EXPECT_EQ(QVKeys::interstitialFrequency(), 4);
    EXPECT_EQ(QVKeys::pausedLevel(), -1);
    EXPECT_EQ(QVKeys::buildDateString(), "2024-05-01");
    EXPECT_EQ(QVKeys::androidPushId(), "push-77");
}

TEST_F(GameManagerTest, PushIdDefaultIsAFreshFiveDigitNumber) {
    // A fixed seed makes draws from the lrand48() family repeat from run to run.
    srand48(12345);
    std::set<std::string> seen;
    // Each read draws again because the default isn't stored. Twenty draws make an accidental run
    // of equal ids practically impossible.
    for (int i = 0; i < 20; ++i) {
        std::string id = QVKeys::androidPushId();
        ASSERT_EQ(id.size(), 5u) << id;
        for (char c : id) EXPECT_TRUE(c >= '0' && c <= '9') << id;
        seen.insert(id);
    }
    EXPECT_GT(seen.size(), 1u);  // random on each read, not one fixed value
}

// ---- Coin credits -------------------------------------------------------------------

struct CoinCase {
    int amount;
    bool fromOptions;
    bool isMultiplayer;
    // The whole text expected at the host: purchase label, " - " and origin.
    const char* event;
};

void PrintTo(const CoinCase& c, std::ostream* os) { *os << c.amount << (c.fromOptions ? " options" : "") << (c.isMultiplayer ? " multiplayer" : " single"); }

class CoinCreditTest : public GameTest, public ::testing::WithParamInterface<CoinCase> {};

TEST_P(CoinCreditTest, AddsTheAmountAndLogsLabelAndOrigin) {
    const CoinCase& c = GetParam();
    QVGameManager* m = QVGameManager::sharedManager();
    m->logCoinPurchases = true;
    m->fromOptions = c.fromOptions;
    m->isMultiplayer = c.isMultiplayer;
    host_.clear();

    m->updateCoinsCount(c.amount);

    EXPECT_EQ(m->coins, 100 + c.amount);
    // Comparing the whole list also shows that one credit logs one event.
    EXPECT_EQ(host_.texts("logFlurryEvent"), std::vector<std::string>{std::string("logFlurryEvent(") + c.event + ")"});
    // The balance reaches the disk only with the next save.
    EXPECT_FALSE(kite::FileUtils::exists(dir_.file("activegames.json")));
}

// The label depends on the exact amount: four amounts have one and the others here get an empty
// label, so 750 logs " - Single Player" yet still brings the balance to 850. The origin is Options
// when fromOptions is set and otherwise follows isMultiplayer. An amount of 0 is still logged.
INSTANTIATE_TEST_SUITE_P(
    Labels, CoinCreditTest,
    ::testing::Values(CoinCase{1000, false, true, "Buy 1000 Coins - $0.99 - MultiPlayer"},
                      CoinCase{2500, true, true, "Buy 2500 Coins - $1.99 - Options"},
                      CoinCase{5000, false, false, "Buy 5000 Coins - $2.99 - Single Player"},
                      CoinCase{10000, false, true, "Buy 10000 Coins - $4.99 - MultiPlayer"},
                      CoinCase{750, false, false, " - Single Player"},
                      CoinCase{50, false, true, " - MultiPlayer"},
                      // fromOptions wins over the mode.
                      CoinCase{1000, true, false, "Buy 1000 Coins - $0.99 - Options"},
                      CoinCase{0, true, true, " - Options"}));

// Neither half happens: a dropped purchase adds no coins and logs no event, so the log shows no
// sale that was never credited.
TEST_F(GameManagerTest, CoinCreditIsDroppedWhileTheShopDoesNotAcceptIt) {
    QVGameManager* m = QVGameManager::sharedManager();
    host_.clear();
    m->logCoinPurchases = false;
    m->updateCoinsCount(2500);
    EXPECT_EQ(m->coins, 100);
    EXPECT_EQ(host_.count("logFlurryEvent"), 0u);
}

TEST_F(GameManagerTest, CoinCreditSaturatesInsteadOfOverflowing) {
    QVGameManager* m = QVGameManager::sharedManager();
    m->logCoinPurchases = true;
    // Only 10 more fit below the limit, so adding 10000 as plain ints would overflow, which is
    // undefined in C++; the balance stops at INT_MAX.
    m->coins = INT_MAX - 10;
    m->updateCoinsCount(10000);
    EXPECT_EQ(m->coins, INT_MAX);
}

// ---- Credit and spend -----------------------------------------------------------------

enum class CoinOp { Credit, Spend };

// One operation on a known balance. A refused spend has after equal to balance.
struct BalanceCase {
    const char* name;
    int balance;
    CoinOp op;
    int amount;
    bool taken;  // spend's answer; a credit always answers nothing
    int after;
};

void PrintTo(const BalanceCase& c, std::ostream* os) { *os << c.name; }

class CoinBalanceTest : public GameTest, public ::testing::WithParamInterface<BalanceCase> {};

TEST_P(CoinBalanceTest, ChangesTheBalanceWithoutWrappingOrHiddenCredits) {
    const BalanceCase& c = GetParam();
    QVGameManager* m = QVGameManager::sharedManager();
    // The bare operations serve the quiz and the free coins too: they do not wait for the
    // shop's permission, log no purchase and leave the saving to their callers.
    m->logCoinPurchases = false;
    m->coins = c.balance;
    host_.clear();

    // creditCoins() has no answer to check, so taken is read only for a spend.
    if (c.op == CoinOp::Credit) {
        m->creditCoins(c.amount);
    } else {
        EXPECT_EQ(m->spendCoins(c.amount), c.taken);
    }

    EXPECT_EQ(m->coins, c.after);
    EXPECT_EQ(host_.count("logFlurryEvent"), 0u);
    EXPECT_FALSE(kite::FileUtils::exists(dir_.file("activegames.json")));
}

// The limits are met exactly and then passed: INT_MAX - 50 plus 50 is INT_MAX, 10 from 10 leaves
// 0, and 11 from 10 is refused whole, with no part taken. A negative amount changes nothing in
// either direction, so a credit of -40 takes no coins and a spend of -10 gives none. INT_MIN has
// rows of its own because its negation doesn't fit in an int. Spending 0 succeeds even though
// nothing is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoinBalanceTest,
    ::testing::Values(
        BalanceCase{"CreditOne", 100, CoinOp::Credit, 1, false, 101},
        BalanceCase{"CreditToExactlyMax", INT_MAX - 50, CoinOp::Credit, 50, false, INT_MAX},
        BalanceCase{"CreditPastMaxSaturates", INT_MAX - 10, CoinOp::Credit, 10000, false, INT_MAX},
        BalanceCase{"CreditMaxOnMaxSaturates", INT_MAX, CoinOp::Credit, INT_MAX, false, INT_MAX},
        BalanceCase{"CreditZeroChangesNothing", 100, CoinOp::Credit, 0, false, 100},
        BalanceCase{"NegativeCreditIsNoSpend", 100, CoinOp::Credit, -40, false, 100},
        BalanceCase{"MostNegativeCreditIsNoSpend", 100, CoinOp::Credit, INT_MIN, false, 100},
        BalanceCase{"SpendPart", 100, CoinOp::Spend, 10, true, 90},
        BalanceCase{"SpendAll", 10, CoinOp::Spend, 10, true, 0},
        BalanceCase{"SpendMaxFromMax", INT_MAX, CoinOp::Spend, INT_MAX, true, 0},
        BalanceCase{"SpendOneTooManyIsRefused", 10, CoinOp::Spend, 11, false, 10},
        BalanceCase{"SpendFromNothingIsRefused", 0, CoinOp::Spend, 1, false, 0},
        BalanceCase{"SpendZeroIsFree", 7, CoinOp::Spend, 0, true, 7},
        BalanceCase{"NegativeSpendIsNoCredit", 100, CoinOp::Spend, -10, false, 100},
        BalanceCase{"MostNegativeSpendIsNoCredit", 100, CoinOp::Spend, INT_MIN, false, 100}),
    [](const ::testing::TestParamInfo<BalanceCase>& info) { return std::string(info.param.name); });

TEST_F(GameManagerTest, ClickSoundPlaysButtonEffect) {
    QVGameManager* m = QVGameManager::sharedManager();
    kite::FileUtils::get()->setResourceRoot(dir_.path());
    // The four bytes are just the Ogg signature, so what is checked is that the effect was
    // requested, not that it can be heard.
    writeFile("Button.ogg", "OggS");
    kite::Audio::get()->clearPlayed();
    m->playButtonClickSound();
    ASSERT_EQ(kite::Audio::get()->played().size(), 1u);
    // The recorded path is the bare resource name, not the full path of the file just written.
    EXPECT_EQ(kite::Audio::get()->played()[0].path, "Button.ogg");
}

}  // namespace
