/*
 * Builds the coin shop and carries a purchase from a button tap to the host's store and back. A
 * tap finds the pack by the button's tag, disables the buttons and asks the host a moment later;
 * the host's report arrives in a static method that credits and saves the coins even when no shop
 * is open. storeStarsScreen joins the two halves: it is set when a request goes out and cleared
 * when that shop is destroyed. The canBuy flag and the buttons' enabled state together hold off a
 * second purchase.
 */
#include "Classes/QVShopScreen.h"

#include <climits>
#include <cstdio>

#include "actions/Action.h"
#include "core/Director.h"
#include "menu/Menu.h"
#include "render/Sprite.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/HostServices.h"
#include "Classes/QVFreeCoin.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLog.h"

using namespace kite;

namespace {

constexpr const char* kFont = "debussy.ttf";
constexpr const char* kBar = "rankScene/top_subbar.png";
constexpr const char* kClose = "Shop_screen/close_btn.png";
constexpr const char* kFreeCoins = "Shop_screen/get_free_coins_colm.png";
constexpr float kTitleSize = 40;
constexpr float kBalanceSize = 42;
constexpr float kCloseInset = 30;
constexpr float kBalanceRise = 270;
constexpr float kFreeCoinsRise = 150;
constexpr float kPacksDrop = 162;
constexpr float kPackPadding = 10;
// Dark text reads on the light sky of the background.
constexpr Color3 kBalanceColour{31, 42, 86};

// Where the player came to the shop from, as the analytics texts name it.
const char* originSuffix(const QVGameManager* manager) {
    if (!manager) return " - Single Player";
    // Tested before isMultiplayer, so a shop opened from the options is reported as such even when
    // both flags are set.
    if (manager->fromOptions) return " - Options";
    if (manager->isMultiplayer) return " - MultiPlayer";
    return " - Single Player";
}

}  // namespace

// Row order matters: init() gives button i the tag of row i and the picture coins_<i+1>.png, so a
// moved row would sell a different pack from the one pictured. Tag 0 must stay unused, because
// buyButtinAction uses it for a sender that is not a node.
const QVShopScreen::Product QVShopScreen::kProducts[kPackCount] = {
    {1, "com.quibbix.quorvixquest.1000coinsnew1", 1000, "Get 1000 Coins - $0.99"},
    {2, "com.quibbix.quorvixquest.2500coinsnew1", 2500, "Get 2500 Coins - $1.99"},
    {3, "com.quibbix.quorvixquest.5000coinsnew1", 5000, "Get 5000 Coins - $2.99"},
    {4, "com.quibbix.quorvixquest.10000coinsnew1", 10000, "Get 10000 Coins - $4.99"},
};

QVShopScreen* QVShopScreen::storeStarsScreen = nullptr;

const QVShopScreen::Product* QVShopScreen::productForId(const std::string& id) {
    for (const Product& p : kProducts)
        if (id == p.productId) return &p;
    return nullptr;
}

const QVShopScreen::Product* QVShopScreen::productForTag(int tag) {
    for (const Product& p : kProducts)
        if (tag == p.tag) return &p;
    return nullptr;
}

Scene* QVShopScreen::scene() { return sceneWithScreen<QVShopScreen>(); }

QVShopScreen* QVShopScreen::create() { return createAutoreleased<QVShopScreen>(); }

QVShopScreen::QVShopScreen() = default;

QVShopScreen::~QVShopScreen() {
    // Only the registered shop clears the pointer. If another shop has sent a request since, its
    // registration survives the end of this one.
    if (storeStarsScreen == this) storeStarsScreen = nullptr;
}

bool QVShopScreen::init() {
    releaseCachedMemory();
    if (!QuorvixScene::init()) return false;
    canBuy = true;
    QVGameManager* manager = QVGameManager::sharedManager();
    if (manager) manager->logCoinPurchases = true;

    addBackground();

    Sprite* hiddenBar = Sprite::create("topbar.png");
    contentLayer->addChild(hiddenBar);
    placeAtTop(hiddenBar);
    hiddenBar->setVisible(false);

    TitledBar bar = addTitledTopBar(kBar, "SHOP", kFont, kTitleSize);
    titleLabel = bar.title;
    Menu* barMenu = bar.menu;
    closeItem = CommonMenuItem::create(kClose, kClose, this, selMenu(&QVShopScreen::closeButton));
    // A close or free-coins button that could not be made is simply left out, while a missing pack
    // button further down makes init() fail.
    if (closeItem) {
        barMenu->addChild(closeItem);
        placeAtRight(closeItem, -kCloseInset, 0);
    }

    coinBalanceLabel = Label::create(formatInt("COIN BALANCE:%d", manager ? manager->coins : 0), kFont, kBalanceSize);
    coinBalanceLabel->setColor(kBalanceColour);
    contentLayer->addChild(coinBalanceLabel, 1);
    placeAtCenter(coinBalanceLabel, 0, kBalanceRise);

    Menu* freeMenu = coveringMenu(contentLayer, 1);
    freeCoinsButton = CommonMenuItem::create(kFreeCoins, kFreeCoins, this, selMenu(&QVShopScreen::goToFreeCoins));
    if (freeCoinsButton) {
        freeMenu->addChild(freeCoinsButton);
        placeAtCenter(freeCoinsButton, 0, kFreeCoinsRise);
    }

    // The packs in one column centred below the middle (the menu's origin is its centre).
    Menu* packs = Menu::create();
    contentLayer->addChild(packs, 1);
    Size win = contentLayer->getContentSize();
    // In a layer 1000 high the menu's origin lies at 500 - 162 = 338, and the column of packs is
    // centred on that point.
    packs->setPosition(Vec2(win.width / 2, win.height / 2 - kPacksDrop));
    for (int i = 0; i < kPackCount; ++i) {
        std::string normal = formatInt("Shop_screen/coins_%d.png", i + 1);
        std::string pressed = formatInt("Shop_screen/coins_%d_hvr.png", i + 1);
        CommonMenuItem* item = CommonMenuItem::create(normal, pressed, this, selMenu(&QVShopScreen::buyButtinAction));
        if (!item) return false;
        item->setTag(kProducts[i].tag);
        packs->addChild(item);
        buyButtons[i] = item;
    }
    // Aligning comes after the loop because it places the items the menu already holds.
    packs->alignItemsVertically(kPackPadding);

    loadstore();
    return true;
}

void QVShopScreen::onEnter() {
    BaseBuyScene::onEnter();
    // The balance may have changed while another screen, such as the free coins, covered the shop.
    setCoinBalenceLabel();
}

void QVShopScreen::onScreenBack() {
    runLater(this, [this] { closeButton(nullptr); });
}

// --- Buying ---------------------------------------------------------------------------

void QVShopScreen::buyButtinAction(Object* sender) {
    // Checked before the buttons are touched, so after this alert the player can tap again at
    // once.
    if (!isNetworkConnected()) {
        if (DialogOk* d = DialogOk::create("Network Error", "No Network connection", nullptr, nullptr))
            addChild(d, kAlertZ);
        return;
    }
    disableButtons();
    bool paused = Director::get()->isPaused();
    if (paused || !canBuy) return;

    auto* button = dynamic_cast<Node*>(sender);
    // A sender that is not a node counts as tag 0, which matches no pack and ends in the branch
    // below, where the buttons are enabled again.
    const Product* product = productForTag(button ? button->getTag() : 0);
    if (!product) {
        QVLOG("no coin pack for button tag %d", button ? button->getTag() : 0);
        enableButtons();
        return;
    }
    canBuy = false;
    // The choice is kept in fields because buyCoin() takes no arguments and runs only after
    // kBuyDelay, 0.1 s later.
    productId = product->productId;
    purchaseLabel = product->label;
    runLater(this, [this] { buyCoin(); }, kBuyDelay);
    // From now on the scheduled update rewrites the balance label, so the credited coins appear
    // whenever the host's report comes in.
    schedule(selUpdate(&QVShopScreen::scheduleUpdateForCoin));
}

void QVShopScreen::buyCoin() {
    buyCoinsFromStore(kCoinsRequest, productId);
    // The origin is added to the label that buyButtinAction sets afresh for each purchase, so it
    // does not pile up. The first pack bought from the options is logged as "Get 1000 Coins -
    // $0.99 - Options".
    purchaseLabel += originSuffix(QVGameManager::sharedManager());
    logFlurryEvent(purchaseLabel);
}

// Here count is the host's request code, not an amount of coins: buyCoin() passes kCoinsRequest,
// which is 4, for every pack.
void QVShopScreen::buyCoinsFromStore(int count, const std::string& id) {
    storeStarsScreen = this;
    sendInAppRequest(count, id);
}

void QVShopScreen::sendInAppRequest(int count, const std::string& id) {
    // Set here as well, so that a direct call to this public method also registers the shop for
    // the balance update.
    storeStarsScreen = this;
    HostServices::active()->sendInAppRequest(count, id);
}

void QVShopScreen::BoughtCoinsFromStore(int coins) {
    ActivtyIndicator::PopIfActive();
    if (QVGameManager* manager = QVGameManager::sharedManager()) {
        // Paid for: credited whether or not a shop is open, and on disk before anything
        // else can go wrong.
        manager->creditCoins(coins);
        logFlurryEvent(manager->coinPurchaseEventName(coins));
        // The outcome comes through the callback. A failed save is only logged; the coins stay
        // credited in memory.
        manager->saveLevelData([coins](bool saved) {
            if (!saved) QVLOG("bought %d coins; the balance could not be saved yet", coins);
        });
    } else {
        QVLOG("bought %d coins but there is no game state to credit them to", coins);
    }
    // This pointer decides only whether a label is refreshed; the crediting above does not depend
    // on it.
    if (QVShopScreen* shop = storeStarsScreen)
        runLater(shop, [shop] { shop->setCoinBalenceLabel(); });
    logShopFlurryEvent(coins);
}

void QVShopScreen::logShopFlurryEvent(int coins) { logFlurryEvent(formatInt("BuyCoins %d", coins)); }

void QVShopScreen::setCoinBalenceLabel() {
    QVGameManager* manager = QVGameManager::sharedManager();
    // Shows 0 when there is no game manager, the same text that init() starts with.
    if (coinBalanceLabel) coinBalanceLabel->setString(formatInt("COIN BALANCE:%d", manager ? manager->coins : 0));
}

void QVShopScreen::scheduleUpdateForCoin(float) { setCoinBalenceLabel(); }

// --- Buttons --------------------------------------------------------------------------

void QVShopScreen::disableButtons() {
    // Leaves canBuy alone on purpose: buyButtinAction calls this before it tests the flag, so
    // lowering it here would refuse every purchase.
    for (CommonMenuItem* b : buyButtons)
        if (b) b->setEnabled(false);
    if (freeCoinsButton) freeCoinsButton->setEnabled(false);
}

void QVShopScreen::enableButtons() {
    for (CommonMenuItem* b : buyButtons)
        if (b) b->setEnabled(true);
    if (freeCoinsButton) freeCoinsButton->setEnabled(true);
    // Unlike disableButtons(), this also raises the flag; enabled buttons with canBuy still false
    // would swallow each tap.
    canBuy = true;
}

void QVShopScreen::resetCanTouchOtherButton() {
    canBuy = true;
    enableButtons();
}

void QVShopScreen::onSceneResume() {
    ActivtyIndicator::PopIfActive();
    // A purchase still under way is not cancelled by this; its coins are credited when the host
    // reports them, whatever state the buttons are in.
    enableButtons();
}

void QVShopScreen::onActive() { enableButtons(); }

void QVShopScreen::addNoAccountAxistAlert() {
    // The box is built in a later step of this screen, not inside the host's call.
    runLater(this, [this] { addNoAccountBox(); });
}

void QVShopScreen::addNoAccountBox() {
    ActivtyIndicator::PopIfActive();
    if (DialogOk* d = DialogOk::create("Failed!", "No Account Exists", nullptr, nullptr)) addChild(d, kAlertZ);
    canBuy = true;
    enableButtons();
}

void QVShopScreen::addNoNetworkAlert() {
    runLater(this, [this] { addNoNetworkBox(); });
}

void QVShopScreen::addNoNetworkBox() {
    ActivtyIndicator::PopIfActive();
    if (DialogOk* d = DialogOk::create("Failed!", "No Network connection", nullptr, nullptr)) addChild(d, kAlertZ);
}

// Serves both the close button and the back key, which passes a null sender, so the argument is
// not used.
void QVShopScreen::closeButton(Object*) { uncover(); }

void QVShopScreen::goToFreeCoins(Object*) { coverWith(QVFreeCoin::scene(), "the free-coins screen"); }

void QVShopScreen::loadstore() {
    ActivtyIndicator::PopIfActiveFromScene(this);
}
