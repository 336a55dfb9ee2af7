/*
 * Builds a screen of three one-time rewards and runs each from tap to payout. init reads the
 * stored flags once and gives a row either a live button or a fixed picture. A tap handler checks
 * the network and queues the action 0.1 seconds later; the action checks the flag again, logs,
 * opens its page, disables the button, pays through grantReward and queues the picture change. The
 * stored flags are the state shared between visits, while the button pointers link init to the
 * later steps of this visit.
 */
#include "Classes/QVFreeCoin.h"

#include <climits>

#include "actions/Action.h"
#include "core/Director.h"
#include "menu/Menu.h"
#include "render/Label.h"
#include "services/KeyValueStore.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"
#include "Classes/QVShareLinks.h"

using namespace kite;

namespace {

constexpr const char* kFont = "debussy.ttf";
constexpr const char* kBar = "rankScene/top_subbar.png";
constexpr const char* kClose = "Shop_screen/close_btn.png";
constexpr float kTitleSize = 40;
constexpr float kCloseInset = 30;

// The analytics text for where the player came from.
const char* byOrigin(const char* options, const char* multiplayer, const char* singlePlayer) {
    QVGameManager* manager = QVGameManager::sharedManager();
    // The options flag wins over the mode: with fromOptions and isMultiplayer both true the
    // options text is returned. Without a manager the multiplayer text is used.
    if (manager && manager->fromOptions) return options;
    if (!manager || manager->isMultiplayer) return multiplayer;
    return singlePlayer;
}

void playClick() {
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->playButtonClickSound();
}

}  // namespace

Scene* QVFreeCoin::scene() { return sceneWithScreen<QVFreeCoin>(); }

QVFreeCoin* QVFreeCoin::create() { return createAutoreleased<QVFreeCoin>(); }

// Makes the item without a target and then gives it a callback that runs the member handler on
// this screen. canTouch is read at the moment of the tap, so a tap while it is false is dropped.
// Returns null when the item cannot be made, which init treats as its own failure.
MenuItemImage* QVFreeCoin::rewardButton(const char* normal, const char* pressed, void (QVFreeCoin::*handler)(Object*)) {
    MenuItemImage* item = MenuItemImage::create(normal, pressed, nullptr, nullptr);
    if (!item) return nullptr;
    // The screen holds its buttons, so they call it without holding it.
    item->setCallback([this, handler](Object* sender) {
        if (canTouch) (this->*handler)(sender);
    });
    return item;
}

bool QVFreeCoin::init() {
    if (!QuorvixScene::init()) return false;
    logFlurryEvent(byOrigin(" Get Free Coins - Options", " Get Free Coins - MultiPlayer", " Get Free Coins - Single Player"));

    addBackground();

    Sprite* hiddenBar = Sprite::create("topbar.png");
    contentLayer->addChild(hiddenBar);
    placeAtTop(hiddenBar);
    hiddenBar->setVisible(false);

    Menu* barMenu = addTitledTopBar(kBar, "FREE COINS", kFont, kTitleSize).menu;
    if (CommonMenuItem* close = CommonMenuItem::create(kClose, kClose, this, selMenu(&QVFreeCoin::closeButton))) {
        barMenu->addChild(close);
        placeAtRight(close, -kCloseInset, 0);
    }

    Menu* rewards = coveringMenu(contentLayer, 1);

    // The table holds addresses of the member pointers, so one loop can fill the right field for a
    // row. A row sets its button or its usedSprite and leaves the other null. dy is measured from
    // the centre: 162 for Facebook, 0 for Twitter and -162 for the rating.
    struct Row {
        bool used;
        const char* normal;
        const char* pressed;
        const char* usedPicture;
        void (QVFreeCoin::*handler)(Object*);
        MenuItemImage** button;
        Sprite** usedSprite;
        float dy;
    } rows[] = {
        {QVKeys::isFBShareUsed(), kFacebookPicture, kFacebookPressed, kFacebookUsed, &QVFreeCoin::postOnFB, &fbButton,
         &fbUsedPicture, kRowSpacing},
        {QVKeys::isTwitterShareUsed(), kTwitterPicture, kTwitterPressed, kTwitterUsed, &QVFreeCoin::postOnTwitter,
         &twitterButton, &twitterUsedPicture, 0},
        {QVKeys::isRateUsShareUsed(), kRatePicture, kRatePressed, kRateUsed, &QVFreeCoin::rateUs, &rateButton,
         &rateUsedPicture, -kRowSpacing},
    };
    for (const Row& row : rows) {
        // A taken reward gets a plain sprite outside the menu, so there is nothing to tap, and its
        // button field stays null.
        if (row.used) {
            *row.usedSprite = Sprite::create(row.usedPicture);
            contentLayer->addChild(*row.usedSprite, 1);
            placeAtCenter(*row.usedSprite, 0, row.dy);
            continue;
        }
        *row.button = rewardButton(row.normal, row.pressed, row.handler);
        // One missing button fails the whole screen, although earlier rows may already have been
        // added.
        if (!*row.button) return false;
        rewards->addChild(*row.button);
        placeAtCenter(*row.button, 0, row.dy);
    }
    return true;
}

void QVFreeCoin::onScreenBack() {
    runLater(this, [this] { closeButton(nullptr); });
}

void QVFreeCoin::closeButton(Object*) { uncover(); }

void QVFreeCoin::showNoNetwork() {
    if (DialogOk* d = DialogOk::create("Network Error!", "No Network connection", nullptr, nullptr)) addChild(d, kAlertZ);
}

void QVFreeCoin::grantReward(const char* flagKey) {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (manager) {
        // A balance of 100 becomes 150 here; creditCoins caps the sum at INT_MAX.
        manager->creditCoins(kReward);
        // On disk before the flag, so a taken reward is never a lost one.
        manager->saveLevelData([](bool saved) {
            // The callback captures nothing from the screen, so it can still run on a later frame
            // after the screen has gone.
            if (!saved) QVLOG("free coins given; the balance could not be saved yet");
        });
    }
    // flagKey must be the key that the matching share check reads; that check guards the delayed
    // action and picks the row's look on the next visit.
    KeyValueStore* store = KeyValueStore::get();
    store->setBool(flagKey, true);
    store->flush();
}

// --- Facebook -------------------------------------------------------------------------

void QVFreeCoin::postOnFB(Object*) {
    if (isNetworkConnected()) {
        // Online, FBShare plays the click at its end; offline, that method does not run, so the
        // click is played in the other branch.
        runLater(this, [this] { FBShare(); }, kActionDelay);
    } else {
        showNoNetwork();
        playClick();
    }
}

void QVFreeCoin::FBShare() {
    // A second tap within the delay finds the reward already given.
    if (QVKeys::isFBShareUsed()) return;
    logFlurryEvent(byOrigin(" FB (Free Coins Page) - Options", "FB (Free Coins Page) - MultiPlayer",
                            "FB (Free Coins Page) - Single Player"));
    openLink(QVShareLinks::gameShareAddress(QVShareLinks::kFacebookFeed));
    // Disabled at once, while the picture follows half a second later; in between the button keeps
    // its normal image but takes no new tap.
    if (fbButton) fbButton->setEnabled(false);
    grantReward(QVKeys::kIsFBShareUsed);
    runLater(this, [this] { disableFBShare(); }, kDisabledPictureDelay);
    playClick();
}

void QVFreeCoin::disableFBShare() {
    if (fbButton) fbButton->setNormalImage(Sprite::create(kFacebookUsed));
}

// --- Twitter --------------------------------------------------------------------------

void QVFreeCoin::postOnTwitter(Object*) {
    // While the director is paused the tap does nothing at all: no share, no dialog and no click.
    if (Director::get()->isPaused()) return;
    if (isNetworkConnected())
        runLater(this, [this] { twitterShare(); }, kActionDelay);
    else
        showNoNetwork();
    // Played here for both branches, so twitterShare plays no click of its own.
    playClick();
}

void QVFreeCoin::twitterShare() {
    // Two taps 0.05 seconds apart queue two runs. The first stores the flag, and the second
    // returns here before it logs, opens a link or pays again.
    if (QVKeys::isTwitterShareUsed()) return;
    logFlurryEvent(byOrigin(" Twitter (Free Coins Page) - Options", "Twitter (Free Coins Page) - MultiPlayer",
                            "Twitter (Free Coins Page) - Single Player"));
    openLink(QVShareLinks::gameShareAddress(QVShareLinks::kTwitterFeed));
    if (twitterButton) twitterButton->setEnabled(false);
    grantReward(QVKeys::kIsTwitterShareUsed);
    runLater(this, [this] { disableTwitterShare(); }, kDisabledPictureDelay);
}

void QVFreeCoin::disableTwitterShare() {
    if (twitterButton) twitterButton->setNormalImage(Sprite::create(kTwitterUsed));
}

// --- Rating ---------------------------------------------------------------------------

void QVFreeCoin::rateUs(Object*) {
    if (isNetworkConnected())
        runLater(this, [this] { rateYourApp(); }, kActionDelay);
    else
        showNoNetwork();
    playClick();
}

void QVFreeCoin::rateYourApp() {
    if (QVKeys::isRateUsShareUsed()) return;
    // Two events are logged for one tap: a fixed one for the page and one that tells where the
    // player came from.
    logFlurryEvent("Click on Rate Us free coins page");
    logFlurryEvent(byOrigin(" Rate Us (Free Coins Page) - Options", "Rate Us (Free Coins Page) - MultiPlayer",
                            "Rate Us(Free Coins Page) - Single Player"));
    openRateUsUrl();
    if (rateButton) rateButton->setEnabled(false);
    grantReward(QVKeys::kIsRateUsShareUsed);
    // Counted from this point, so the used picture appears about 0.6 seconds after the tap: 0.1
    // for the action and 0.5 for the picture.
    runLater(this, [this] { disableRateUs(); }, kDisabledPictureDelay);
}

void QVFreeCoin::disableRateUs() {
    // Changes the image of the existing item; rateUsedPicture stays null until a later visit
    // builds the row as taken.
    if (rateButton) rateButton->setNormalImage(Sprite::create(kRateUsed));
}
