/*
 * Turns answers from the store into calls on the shop or the current buying screen. The coin
 * credit goes through a static function and needs no open shop, whereas the account and button
 * answers go to storeStarsScreen and end early when it is null.
 */
#include "Classes/StoreEntries.h"

#include "Classes/BaseBuyScene.h"
#include "Classes/BlockingLayers.h"
#include "Classes/CommonUtils.h"
#include "Classes/QVLog.h"
#include "Classes/QVShopScreen.h"

using namespace kite;

namespace StoreEntries {

void getCoinsFromMarket(const std::string& productId) {
    const QVShopScreen::Product* product = QVShopScreen::productForId(productId);
    if (!product) {
        QVLOG("the store reported an unknown product \"%s\"; ignored", productId.c_str());
        return;
    }
    // The amount comes from the product entry; the caller supplies just the id.
    QVShopScreen::BoughtCoinsFromStore(product->coins);
}

void removeActivityIndicator() { ActivtyIndicator::PopIfActive(0); }

void addDialogIfNoAccountExists() {
    QVShopScreen* shop = QVShopScreen::storeStarsScreen;
    if (!shop) {
        QVLOG("the store reported no account, but the shop that asked has gone");
        return;
    }
    shop->addNoAccountAxistAlert();
}

void resetCanTouchOtherButton() {
    QVShopScreen* shop = QVShopScreen::storeStarsScreen;
    if (!shop) return;
    shop->runAction(SelectorCall::create(shop, selCall(&QVShopScreen::resetCanTouchOtherButton)));
}

void addNoNetworkMessage() {
    // Looked up by base class, so different buying screens can show the message.
    BaseBuyScene* screen = currentScreenOfKind<BaseBuyScene>();
    if (!screen) return;
    screen->addNoNetworkAlert();
}

}  // namespace StoreEntries
