/*
 * Lets the player pick the topic of a multiplayer challenge from pages of four topics, with a
 * fifth button that turns the page, and sells the topics and further pages that cost coins. A tap
 * reaches loadTopic, which writes the category into the active challenge and then opens the
 * difficulty screen, turns the page or asks for confirmation. Confirming spends the coins, stores
 * the purchase and goes on from selectedTag, which must therefore still hold the tapped button's
 * tag. The same five menu items serve every page; showPage changes their pictures, and the tags of
 * the first four.
 */
#include "Classes/QVTopicSelectionScene.h"

#include <cstdio>
#include <cstdlib>

#include "menu/Menu.h"
#include "services/KeyValueStore.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVFreeCoin.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"
#include "Classes/QVMatchUp.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QVNewGameScene.h"
#include "Classes/QVShopScreen.h"

using namespace kite;

namespace {

constexpr float kTitleSize = 40;
constexpr float kHeadingSize = 40;
constexpr float kCoinSize = 42;
// The buttons' column: the first this far below the heading, then one every kRowStep.
constexpr float kFirstRowDrop = 95;
constexpr float kRowStep = 122;
constexpr float kCoinLabelDrop = 420;

constexpr const char* kMoreTopics = "multiplayer scene/more_topic.png";
constexpr const char* kMoreTopicsFree = "multiplayer scene/more_topic_free.png";
constexpr const char* kFirstTopics = "multiplayer scene/go_to_frst_topic.png";
constexpr const char* kCoinPopUp = "questionBank/coin_buy_popup.png";
constexpr const char* kFreeCoinsButton = "questionBank/get_free_coins_btn.png";
constexpr const char* kBuyCoinsButton = "questionBank/buy_coins_btn.png";
// The price is written out in this text, so it has to be changed together with kBundleCost;
// kTopicText gets its price from the topic's row instead.
constexpr const char* kBundleText = "Are you sure, you want view more topic by spending 50 coins ?";
constexpr const char* kTopicText = "Awesome! You'll spend %d coins to send a challenge in %s";

// The number in each row is both the button's tag and, as text, the challenge's category id:
// algebra sends "12". The one exception is kMixedBagTag, which loadTopic turns into an empty
// category. Each page needs exactly four entries, because showPage fills four buttons from it.
const QVTopicSelectionScene::TopicButton kPages[QVTopicSelectionScene::kPageCount][4] = {
    {{1, "multiplayer scene/topic_mixdbag.png", "multiplayer scene/topic_mixdbag.png"},
     {4, "multiplayer scene/topic_addition.png", "multiplayer scene/topic_addition.png"},
     {5, "multiplayer scene/topic_subtraction.png", "multiplayer scene/topic_subtraction.png"},
     {7, "multiplayer scene/topic_multiplcation.png", "multiplayer scene/topic_multiplcation.png"}},
    {{8, "multiplayer scene/topic_division.png", "multiplayer scene/topic_division.png"},
     {11, "multiplayer scene/topic_decimal.png", "multiplayer scene/topic_decimal.png"},
     {10, "multiplayer scene/topic_fraction.png", "multiplayer scene/topic_fraction.png"},
     {111, "multiplayer scene/topic_mixdbag2.png", "multiplayer scene/topic_mixdba2.png"}},
    {{12, "multiplayer scene/topic_algebra.png", "multiplayer scene/topic_algebra.png"},
     {20, "multiplayer scene/topic_measurements.png", "multiplayer scene/topic_measurements.png"},
     {18, "multiplayer scene/topic_roots.png", "multiplayer scene/topic_roots.png"},
     {16, "multiplayer scene/topic_Geometry.png", "multiplayer scene/topic_Geometry.png"}},
    {{14, "multiplayer scene/topic_percentage.png", "multiplayer scene/topic_percentage.png"},
     {15, "multiplayer scene/topic_ratio.png", "multiplayer scene/topic_ratio.png"},
     {17, "multiplayer scene/topic_exponets.png", "multiplayer scene/topic_exponets.png"},
     {19, "multiplayer scene/topic_sequences.png", "multiplayer scene/topic_sequences.png"}},
};

// A key that was never stored counts as not bought.
bool bought(const char* key) { return KeyValueStore::get()->getBool(key, false); }

// A button shows new pictures; with one picture it keeps the press animation.
void setPictures(CommonMenuItem* item, const std::string& normal, const std::string& pressed) {
    if (!item) return;
    // The items are reused from page to page, so a press animation still running from the last tap
    // must not carry on over the new picture.
    item->stopAllActions();
    item->setNormalSpriteFrame(normal);
    item->setSelectedSpriteFrame(pressed);
    // Worked out anew at each change, since the same item may show a pair of different pictures on
    // one page and a single picture on the next.
    item->hasPressedImage = pressed != normal;
}

}  // namespace

// Each row holds the tag, the price in coins, the key of the stored purchase and the picture shown
// once bought; subtraction, tag 5, costs 30. showPage looks for bought pictures on page 0 only, so
// a paid topic placed on another page would be sold but keep its unbought picture.
const QVTopicSelectionScene::PaidTopic QVTopicSelectionScene::kPaidTopics[3] = {
    {4, 10, QVKeys::kIsAddittionTopicPurchased, "multiplayer scene/topic_addition_free.png"},
    {5, 30, QVKeys::kIsSubtractionTopicPurchased, "multiplayer scene/topic_subtraction_free.png"},
    {7, 20, QVKeys::kIsMultiplicationTopicPurchased, "multiplayer scene/topic_multiplication_free.png"},
};

const QVTopicSelectionScene::PaidTopic* QVTopicSelectionScene::paidTopicForTag(int tag) {
    for (const PaidTopic& t : kPaidTopics)
        if (t.tag == tag) return &t;
    return nullptr;
}

const QVTopicSelectionScene::TopicButton* QVTopicSelectionScene::pageButtons(int page) {
    // For a page outside the range, showPage gets null and leaves the four topic buttons as they
    // are.
    if (page < 0 || page >= kPageCount) return nullptr;
    return kPages[page];
}

const char* QVTopicSelectionScene::fifthButtonPicture(int page, bool bundleBought) {
    // The last page is tested first, so its button always leads back to the start. The purchase
    // matters only on page 0; the pages between show the free picture whatever bundleBought says.
    if (page == kPageCount - 1) return kFirstTopics;
    if (page == 0 && !bundleBought) return kMoreTopics;
    return kMoreTopicsFree;
}

Scene* QVTopicSelectionScene::scene() { return sceneWithScreen<QVTopicSelectionScene>(); }

QVTopicSelectionScene* QVTopicSelectionScene::create() { return createAutoreleased<QVTopicSelectionScene>(); }

QVTopicSelectionScene::QVTopicSelectionScene() = default;

bool QVTopicSelectionScene::init() {
    if (!QuorvixScene::init()) return false;
    page = 0;

    TitledBar bar = qvmatchup::addMultiplayerFrame(this, kTitleSize);
    qvmatchup::addBarButton(bar, qvmatchup::kBackButton, this, selMenu(&QVTopicSelectionScene::goBack), true);
    qvmatchup::addBarButton(bar, qvmatchup::kHomeButton, this, selMenu(&QVTopicSelectionScene::goToHomeSceen),
                            false);

    Label* heading = Label::create("CHOOSE YOUR TOPIC", kFont, kHeadingSize);
    heading->setColor(qvmatchup::kTextColour);
    contentLayer->addChild(heading, 1);
    const float headingY = qvmatchup::headingY(bar);
    qvmatchup::placeCentredAt(heading, headingY);

    coinLabel = Label::create("", kFont, kCoinSize);
    coinLabel->setColor(qvmatchup::kTextColour);
    contentLayer->addChild(coinLabel, 1);
    placeAtCenter(coinLabel, 0, -LayoutMetrics::fitHeight(kCoinLabelDrop));
    setCoinLabel();

    Menu* menu = coveringMenu(contentLayer, 1);
    for (int i = 0; i < kButtonsPerPage; ++i) {
        const bool fifth = i == kButtonsPerPage - 1;
        const std::string picture = fifth ? fifthButtonPicture(0, bought(QVKeys::kIsMorwtopicPurchased))
                                          : kPages[0][i].normal;
        CommonMenuItem* item =
            CommonMenuItem::create(picture, picture, this, selMenu(&QVTopicSelectionScene::loadTopic));
        // One button that cannot be made fails the whole screen, so after a successful init() all
        // entries of buttons are set.
        if (!item) return false;
        // The fifth button keeps this tag for good, as showPage retags only the first four.
        item->setTag(fifth ? kMoreTopicsTag : kPages[0][i].tag);
        menu->addChild(item);
        // Where fitHeight leaves lengths unchanged, the five rows lie 95, 217, 339, 461 and 583
        // below the heading.
        qvmatchup::placeCentredAt(item, headingY - LayoutMetrics::fitHeight(kFirstRowDrop) -
                                            LayoutMetrics::fitHeight(kRowStep) * static_cast<float>(i));
        item->setScale(LayoutMetrics::fitScale(1));
        buttons[i] = item;
    }
    // The buttons were made with the unbought pictures; this call puts the bought ones on paid
    // topics the player already owns.
    showPage(0);
    return true;
}

void QVTopicSelectionScene::onEnter() {
    QuorvixScene::onEnter();
    // Only page 0 has pictures that depend on purchases. Buying a topic goes straight to the
    // difficulty screen without a redraw, so its new picture first appears here, on the way back.
    if (page == 0) showPage(0);
    setCoinLabel();
}

void QVTopicSelectionScene::onScreenBack() {
    // An open alert takes the back key first: one press closes it, and the next one leaves the
    // screen.
    if (alertShown) {
        removeAlert(nullptr);
        return;
    }
    runLater(this, [this] { goBack(nullptr); });
}

void QVTopicSelectionScene::setCoinLabel() {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (coinLabel) coinLabel->setString(formatInt("COIN  BALANCE:%d", manager ? manager->coins : 0));
}

// --- Pages ------------------------------------------------------------------------------

void QVTopicSelectionScene::showPage(int newPage) {
    page = newPage;
    const TopicButton* row = pageButtons(page);
    for (int i = 0; i < 4 && row; ++i) {
        std::string normal = row[i].normal;
        std::string pressed = row[i].pressed;
        // A bought addition topic gets topic_addition_free.png for both states, and since the two
        // names are equal, setPictures keeps the press animation.
        if (page == 0)
            if (const PaidTopic* paid = paidTopicForTag(row[i].tag); paid && bought(paid->key))
                normal = pressed = paid->boughtPicture;
        setPictures(static_cast<CommonMenuItem*>(buttons[i]), normal, pressed);
        // The tag must change together with the picture, because it is all loadTopic uses to tell
        // which topic was tapped.
        if (buttons[i]) buttons[i]->setTag(row[i].tag);
    }
    const std::string fifth = fifthButtonPicture(page, bought(QVKeys::kIsMorwtopicPurchased));
    setPictures(static_cast<CommonMenuItem*>(buttons[kButtonsPerPage - 1]), fifth, fifth);
}

void QVTopicSelectionScene::showMoreTopic() {
    int next = page + 1;
    // After the last page comes page 0 again, and only this wrap is logged.
    if (next >= kPageCount) {
        next = 0;
        logFlurryEvent("Go To First Topic - Multiplayer");
    }
    showPage(next);
    // The way back to the first page always shows the bundle as bought: only a player who
    // has it reaches the other pages.
    if (next == 0) setPictures(static_cast<CommonMenuItem*>(buttons[kButtonsPerPage - 1]), kMoreTopicsFree,
                               kMoreTopicsFree);
}

// --- Choosing and buying ---------------------------------------------------------------------

void QVTopicSelectionScene::loadTopic(Object* sender) {
    auto* node = dynamic_cast<Node*>(sender);
    if (!node) return;
    // Stored before anything is decided, because ShowAler and confirmAction read it later, when
    // the sender is no longer at hand.
    selectedTag = node->getTag();
    QVGameManager* manager = QVGameManager::sharedManager();
    Challenge* challenge = manager ? manager->getActiveChallenge() : nullptr;
    if (!manager) return;

    // Handled before the challenge is checked, so pages can be turned and bought even when no
    // challenge is active.
    if (selectedTag == kMoreTopicsTag) {
        if (bought(QVKeys::kIsMorwtopicPurchased))
            showMoreTopic();
        else
            openAlert(kBundleText);
    } else if (!challenge) {
        QVLOG("no active challenge for topic %d", selectedTag);
    } else if (selectedTag == kMixedBagTag) {
        challenge->categoryId = "";
        goToNewGame();
    } else if (const PaidTopic* paid = paidTopicForTag(selectedTag)) {
        // Written before the player has paid. Declining the alert leaves it in the challenge, and
        // the next topic chosen replaces it.
        challenge->categoryId = std::to_string(paid->tag);
        if (bought(paid->key))
            goToNewGame();
        else
            ShowAler();
    } else {
        // The second mixed bag's id "111" is its tag, like every other topic's.
        challenge->categoryId = std::to_string(selectedTag);
        goToNewGame();
    }
    // The remainder is 0 to 8, so the level is 1 to 9. It is drawn again on every tap that gets
    // this far, page turns included.
    manager->currentLevel = static_cast<int>(arc4random() % 9) + 1;
}

void QVTopicSelectionScene::ShowAler() {
    const PaidTopic* paid = paidTopicForTag(selectedTag);
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!paid || !manager) return;
    char text[256];
    // A long chapter name is cut so that the text fits 255 characters and its terminator. For the
    // addition topic the text says "You'll spend 10 coins".
    std::snprintf(text, sizeof text, kTopicText, paid->cost, manager->getChapterNameForselectedChapterId().c_str());
    openAlert(text);
}

void QVTopicSelectionScene::openAlert(const std::string& text) {
    // A previous alert is taken off first, so two never lie on top of each other.
    if (alert) alert->removeFromParent();
    alert = Dialog::create("Quorvix", text, this, selMenu(&QVTopicSelectionScene::confirmAction),
                           selMenu(&QVTopicSelectionScene::removeAlert));
    if (!alert) return;
    addChild(alert.get(), kAlertZ);
    // Raised only once an alert is really on the screen; otherwise the back key would be spent on
    // closing nothing.
    alertShown = true;
}

void QVTopicSelectionScene::removeAlert(Object* sender) {
    // The alert's own buttons close it themselves; the back key closes it here.
    if (alert && sender != alert.get()) alert->removeFromParent();
    // Let go on both paths, so that openAlert does not later try to remove an alert that has
    // already closed.
    alert = nullptr;
    alertShown = false;
}

void QVTopicSelectionScene::confirmAction(Object* sender) {
    // The alert goes first on every path, so the pop-up for missing coins or the next screen does
    // not appear along with it.
    removeAlert(sender);
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    KeyValueStore* store = KeyValueStore::get();

    if (const PaidTopic* paid = paidTopicForTag(selectedTag)) {
        // Payment comes before the purchase is stored: when spendCoins refuses, nothing has been
        // written and the topic stays locked.
        if (!manager->spendCoins(paid->cost)) {
            addInsufficientPopUp();
            return;
        }
        // The purchase and the balance reach the disk together, before the game goes on.
        store->setBool(paid->key, true);
        store->flush();
        manager->saveLevelData();
        if (Challenge* challenge = manager->getActiveChallenge()) challenge->categoryId = std::to_string(paid->tag);
        setCoinLabel();
        goToNewGame();
        return;
    }
    if (selectedTag == kMoreTopicsTag) {
        // With a price of 50, a balance of 49 is turned away here, while 50 goes on to spendCoins,
        // which can still refuse.
        if (manager->coins <= kBundleCost - 1 || !manager->spendCoins(kBundleCost)) {
            addInsufficientPopUp();
            return;
        }
        store->setBool(QVKeys::kIsMorwtopicPurchased, true);
        store->flush();
        manager->saveLevelData();
        // The player gets what was paid for at once: the bundle is offered on page 0, so this
        // opens page 1.
        showMoreTopic();
        setCoinLabel();
    }
}

void QVTopicSelectionScene::addInsufficientPopUp() {
    // Replaces an earlier pop-up, so repeated refusals do not stack them.
    if (insufficientPopUp) insufficientPopUp->removeFromParent();
    insufficientPopUp = QVDialog::create(kCoinPopUp, "You need more coins for ", "this action", kFreeCoinsButton,
                                         kBuyCoinsButton, this, selMenu(&QVTopicSelectionScene::buyCoins));
    if (insufficientPopUp) addChild(insufficientPopUp.get(), kPopUpZ);
}

void QVTopicSelectionScene::buyCoins(Object* sender) {
    auto* node = dynamic_cast<Node*>(sender);
    // The pop-up reports all its buttons through this one handler, told apart by tag. Anything but
    // the two button tags takes the pop-up down.
    const int tag = node ? node->getTag() : 0;
    if (tag == QVDialog::kFirstButtonTag) {
        coverWith(QVFreeCoin::scene(), "the free-coins screen");
    } else if (tag == QVDialog::kSecondButtonTag) {
        logFlurryEvent("Open Shop  - MultiPlayer");
        coverWith(QVShopScreen::scene(), "the shop");
    } else if (insufficientPopUp) {
        insufficientPopUp->removeFromParent();
        insufficientPopUp = nullptr;
    }
}

// --- Navigation ---------------------------------------------------------------------------

void QVTopicSelectionScene::goToNewGame() { coverWith(QVNewGameScene::scene(), "the difficulty screen"); }

void QVTopicSelectionScene::goBack(Object*) {
    QVGameManager* manager = QVGameManager::sharedManager();
    // A random game goes on to the multiplayer hub; otherwise this screen is uncovered to show the
    // one beneath. The bar's back button and the back key both end up here.
    if (manager && manager->randomGame)
        coverWith(QVMultiPlayerScene::scene(), "the multiplayer hub");
    else
        uncover();
}

void QVTopicSelectionScene::goToHomeSceen(Object*) {
    logFlurryEventWithParameter("Home Page", "Source", "Topic selection scene", "", "", "", "", "", "");
    // Cleared on the way home, so the flag does not carry over into a game started later from
    // there.
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->newGameFromResult = false;
    ActivtyIndicator::PopIfActive();
    coverWith(QVGameModeScene::scene(), "the game-mode screen");
}
