/*
 * Builds the options screen, two rows of icons with a log-out button below, and carries out what
 * each tap asks for. Handlers that need the network check it at the tap and show one shared dialog
 * when it is missing; the link handlers then put the actual opening off for a moment. The sound
 * choice lives in the key-value store, which init reads to set up the toggle and soundButtonAction
 * writes. Logging out resets the identity on the device at once, so LoginOutDone has just the
 * indicator, the button and a possible error message left to handle.
 */
#include "Classes/QVOptionScene.h"

#include <rapidjson/document.h>

#include "actions/Action.h"
#include "core/Director.h"
#include "menu/Menu.h"
#include "render/Label.h"
#include "render/Sprite.h"
#include "services/Audio.h"
#include "services/KeyValueStore.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"
#include "Classes/QVRankScene.h"
#include "Classes/QVServerRequest.h"
#include "Classes/QVShareLinks.h"
#include "Classes/QVShopScreen.h"

using namespace kite;

namespace {

constexpr const char* kFont = "debussy.ttf";
constexpr float kTitleSize = 35;
constexpr const char* kTitleBar = "Chapter_select_screen/addition_bar.png";
// Dark text reads on the light sky of the background.
constexpr Color3 kSectionColour{31, 42, 86};

// Returns an empty row. The caller adds the items first and aligns them afterwards, since the
// alignment can space out just the items already there.
Menu* rowMenu(Node* parent, Vec2 position) {
    Menu* menu = Menu::create();
    parent->addChild(menu, 1);
    menu->setPosition(position);
    return menu;
}

Label* sectionLabel(Node* parent, const char* text, Vec2 position) {
    Label* label = Label::create(text, kFont, kTitleSize);
    parent->addChild(label, 1);
    // Anchored at the middle of its left edge, so the position given is where the text starts,
    // whatever its length.
    label->setAnchorPoint(Vec2(0, 0.5f));
    label->setColor(kSectionColour);
    label->setPosition(position);
    return label;
}

}  // namespace

Scene* QVOptionScene::scene() { return sceneWithScreen<QVOptionScene>(); }

QVOptionScene* QVOptionScene::create() { return createAutoreleased<QVOptionScene>(); }

bool QVOptionScene::init() {
    if (!QuorvixScene::init()) return false;
    if (QVGameManager* manager = QVGameManager::sharedManager()) {
        // Nothing here clears this before goBack, so it is still set when the shop or the
        // leaderboards are opened from this screen.
        manager->fromOptions = true;
        manager->logCoinPurchases = false;
    }

    addBackground();

    Menu* barMenu = addTitledTopBar(kTitleBar, "OPTIONS", kFont, kTitleSize).menu;
    backButton = CommonMenuItem::create("rankScene/back_btn.png", "rankScene/back_btn_hvr.png", this,
                                        selMenu(&QVOptionScene::goBack));
    if (backButton) {
        barMenu->addChild(backButton);
        // Level with the bar's middle: a rise would lift the button out of the bar.
        placeAtLeft(backButton, 50, 0);
    }

    Size size = contentLayer->getContentSize();
    float w = size.width, h = size.height;

    // Positions are offsets from the middle of the content layer. On a layer of 640 by 960 this
    // heading starts at (160, 650) and its row of icons is placed at (320, 560).
    sectionLabel(contentLayer, "Social", Vec2(w / 2 - 160, h / 2 + 170));
    Menu* social = rowMenu(contentLayer, Vec2(w / 2, h / 2 + 80));
    facebookButton = MenuIteOpenLink::create("LevelCompleted/fbook_icon.png", "LevelCompleted/fbook_icon.png", this,
                                             selMenu(&QVOptionScene::postGameInfo));
    twitterButton = MenuIteOpenLink::create("LevelCompleted/twtr_icon.png", "LevelCompleted/twtr_icon_hvr.png", this,
                                            selMenu(&QVOptionScene::connectToTwitter));
    leaderboardButton = CommonMenuItem::create("LevelCompleted/blank_icon.png", "LevelCompleted/blank_icon.png", this,
                                               selMenu(&QVOptionScene::goToRankScene));
    // The casts give the different button classes one common type for the list. A button that
    // could not be made is left out and the rest of the row still works.
    for (MenuItem* item : {static_cast<MenuItem*>(facebookButton), static_cast<MenuItem*>(twitterButton),
                           static_cast<MenuItem*>(leaderboardButton)})
        if (item) social->addChild(item);
    social->alignItemsHorizontally(kRowPadding);

    sectionLabel(contentLayer, "Others", Vec2(w / 2 - 155, h / 2 - 135));
    Menu* others = rowMenu(contentLayer, Vec2(w / 2, h / 2 - 230));
    shopButton = CommonMenuItem::create("LevelCompleted/cart_icon.png", "LevelCompleted/cart_icon_hvr.png", this,
                                        selMenu(&QVOptionScene::goToShopScren));
    rateButton = MenuIteOpenLink::create("LevelCompleted/rat_us_icon.png", "LevelCompleted/rat_us_icon.png", this,
                                         selMenu(&QVOptionScene::rateus));

    // The toggle shows the current state first. It calls the screen without holding it.
    soundOnItem = MenuItemImage::create(kSoundOnPicture, kSoundOnPicture, nullptr, nullptr);
    soundOffItem = MenuItemImage::create(kSoundOffPicture, kSoundOffPicture, nullptr, nullptr);
    // Unlike the other buttons, these are required: the toggle needs both states, and
    // showsSoundOff compares against soundOffItem.
    if (!soundOnItem || !soundOffItem) return false;
    std::vector<MenuItem*> states = QVKeys::isMuted() ? std::vector<MenuItem*>{soundOffItem, soundOnItem}
                                                      : std::vector<MenuItem*>{soundOnItem, soundOffItem};
    soundToggle = MenuItemToggle::create(nullptr, nullptr, states);
    if (!soundToggle) return false;
    soundToggle->setCallback([this](Object* sender) { soundButtonAction(sender); });

    for (MenuItem* item : {static_cast<MenuItem*>(shopButton), static_cast<MenuItem*>(rateButton),
                           static_cast<MenuItem*>(soundToggle)})
        if (item) others->addChild(item);
    others->alignItemsHorizontally(kRowPadding);

    Menu* logoutMenu = coveringMenu(contentLayer, 1);
    logoutItem = CommonMenuItem::create("optionScene/logut_btn.png", "optionScene/logut_btn.png", this,
                                        selMenu(&QVOptionScene::FBLogout));
    if (logoutItem) {
        logoutMenu->addChild(logoutItem);
        placeAtBottom(logoutItem, 0, 140);
    }
    updateLogoutButton();
    return true;
}

void QVOptionScene::onEnter() {
    QuorvixScene::onEnter();
    QVGameManager* manager = QVGameManager::sharedManager();
    // The flag lives in the manager because this screen is built anew on each visit; a flag in the
    // screen would ask for the banner again every time.
    if (manager && !manager->bannerShown) {
        addBannerAds();
        manager->bannerShown = true;
    }
    // Repeated on entry because the stored id may have changed since init.
    updateLogoutButton();
}

void QVOptionScene::updateLogoutButton() {
    if (!logoutItem) return;
    std::string id = QVKeys::facebookId();
    logoutItem->setVisible(!id.empty() && id != "0");
}

void QVOptionScene::onScreenBack() {
    runLater(this, [this] { goBack(nullptr); });
}

void QVOptionScene::goBack(Object*) {
    // Cleared before the game-mode scene is built, so that its construction already sees the new
    // value.
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->fromOptions = false;
    leaveFor(QVGameModeScene::scene(), "the game-mode screen");
}

void QVOptionScene::showNoNetwork() {
    // Added to the screen itself and not to contentLayer, at a height that puts it over the rows.
    if (DialogOk* d = DialogOk::create("Network Error", "No Network connection", nullptr, nullptr)) addChild(d, kAlertZ);
}

// --- Social ---------------------------------------------------------------------------

void QVOptionScene::postGameInfo(Object*) {
    // While the director is paused the tap is dropped without even the network dialog. The Twitter
    // and rating handlers have no such check.
    if (Director::get()->isPaused()) return;
    if (isNetworkConnected())
        runLater(this, [this] { FBShare(); }, kFacebookDelay);
    else
        showNoNetwork();
}

void QVOptionScene::FBShare() {
    // Logged when the link is about to open and not at the tap, so a tap without a network is not
    // counted as a share.
    logFlurryEvent("FB Share - Options");
    openLink(QVShareLinks::gameShareAddress(QVShareLinks::kFacebookFeed));
}

void QVOptionScene::connectToTwitter(Object*) {
    // The network is tested at the tap and not again after the delay. A bare this is enough in the
    // lambda, as work put off on a cleaned-up screen is dropped.
    if (isNetworkConnected())
        runLater(this, [this] { twitterShare(); }, kLinkDelay);
    else
        showNoNetwork();
}

void QVOptionScene::twitterShare() {
    logFlurryEvent("Twitter Share - Options");
    openLink(QVShareLinks::gameShareAddress(QVShareLinks::kTwitterFeed));
}

void QVOptionScene::goToRankScene(Object*) {
    logFlurryEvent("Leaderboard - Options ");
    // Set before the leaderboard scene is built, so that its construction can already read it.
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->isMultiplayer = false;
    coverWith(QVRankScene::scene(), "the leaderboards");
}

// --- Others ---------------------------------------------------------------------------

void QVOptionScene::goToShopScren(Object*) {
    logFlurryEvent("Open Shop - Options");
    coverWith(QVShopScreen::scene(), "the shop");
}

void QVOptionScene::rateus(Object*) {
    if (isNetworkConnected()) {
        runLater(this, [this] { rateYourApp(); }, kLinkDelay);
    } else {
        // No page will open, so touches are given back here; while canTouch is false,
        // soundButtonAction undoes every tap on the toggle.
        canTouch = true;
        showNoNetwork();
    }
}

void QVOptionScene::rateYourApp() {
    logFlurryEvent("Rate Us - Options");
    openRateUsUrl();
}

// Compares the item and not the index, because init puts the current state first: after a muted
// start sound-off is index 0, otherwise it is index 1.
bool QVOptionScene::showsSoundOff() const { return soundToggle && soundToggle->selectedItem() == soundOffItem; }

void QVOptionScene::soundButtonAction(Object*) {
    if (!canTouch) {
        // The toggle has already switched its picture; a locked screen puts it back.
        unsigned count = static_cast<unsigned>(soundToggle->getSubItems().size());
        // Steps back one state, wrapping round: with two states, index 1 gives (1 + 1) % 2 = 0 and
        // index 0 gives (0 + 1) % 2 = 1. Adding count - 1 avoids going below zero in unsigned
        // arithmetic, and the test on count avoids a remainder by zero.
        if (count > 0) soundToggle->setSelectedIndex((soundToggle->getSelectedIndex() + count - 1) % count);
        return;
    }
    // The toggle has already moved on, so the picture it shows now is the state the player wants.
    bool muted = showsSoundOff();
    KeyValueStore::get()->setBool(QVKeys::kIsMuted, muted);
    float volume = muted ? 0.0f : 1.0f;
    Audio::get()->setMusicVolume(volume);
    Audio::get()->setEffectsVolume(volume);
    logFlurryEvent(muted ? "Sound Off - Options" : "Sound On- Options");
    // Comes after the volumes are set, so the click is played under the new setting.
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->playButtonClickSound();
}

void QVOptionScene::FBLogout(Object*) {
    if (!isNetworkConnected()) {
        showNoNetwork();
        return;
    }
    logFlurryEvent("FB Logout - Options");
    ActivtyIndicator::activityIndicatorOnScene("Logging out....");
    // Goes out while the old identity is still in place; the reset follows.
    QVServerRequest::send(protocol::EndpointId::Signout, {}, this, &QVOptionScene::LoginOutDone);
    // Signed out here at once, whatever the server answers. Unlike a full sign-out the
    // manager stays (coins and progress in memory are the player's either way); only the
    // games of the account that left go.
    QVServerRequest::resetIdentity(QVSessionReset::KeyZero);
    KeyValueStore* store = KeyValueStore::get();
    store->setBool(QVKeys::kIsFacebookLoggedIn, false);
    unscheduleAllSelectors();
    // The hook may be unset, so it is tested before the call.
    if (QVGameManager::facebookLoginOut) QVGameManager::facebookLoginOut();
    // Done now and not on the answer, so the signed-out state is stored even if the app ends
    // first.
    store->flush();
    if (QVGameManager* manager = QVGameManager::sharedManager()) {
        manager->challenges.clear();
        // The friends belong to the account that left, as the games do.
        manager->setFriends({});
    }
}

void QVOptionScene::LoginOutDone(Object* sender, HttpResponse* response) {
    // The indicator went on the scene holding this screen.
    if (getParent()) ActivtyIndicator::PopIfActiveFromScene(getParent());
    // With a null allocator the document makes its own; 1024 is the starting size in bytes of its
    // parsing stack.
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    // A document starts out null and stays so when nothing could be parsed. The identity is
    // already reset by then, so this path just shows the message and leaves the button to
    // updateLogoutButton at the next onEnter. Any other JSON hides the button, whatever it says.
    if (document.IsNull()) {
        if (DialogOk* d = DialogOk::create("Network error", "Failed to connect to facebook", nullptr, nullptr))
            addChild(d, kAlertZ);
        return;
    }
    if (logoutItem) logoutItem->setVisible(false);
}
