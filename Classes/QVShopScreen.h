#pragma once
// The coins shop: four packs of coins bought through the host's store, the balance, and the
// way to the free coins. The library only asks the host to buy a product id; the host
// reports the purchase later (Classes/StoreEntries.h) and the coins are credited then.
//
// A purchase the store reports is credited whatever screen is shown, and written to the
// progress file at once: it is money the player has paid. Until the host reports back the
// buttons stay disabled (Purchasing); the host's button reset, a no-account answer or the
// return to the foreground makes the shop Ready again.

#include <string>

#include "render/Label.h"

#include "Classes/BaseBuyScene.h"

class CommonMenuItem;

class QVShopScreen : public BaseBuyScene, public ResumableScene {
public:
    static constexpr int kPackCount = 4;
    // The host's request code for coins.
    static constexpr int kCoinsRequest = 4;
    static constexpr int kAlertZ = 20000;
    static constexpr float kBuyDelay = 0.1f;

    struct Product {
        int tag;
        const char* productId;
        int coins;
        const char* label;  // analytics
    };
    // Tags 1..4 in order.
    static const Product kProducts[kPackCount];
    // The product with this exact id, or nullptr.
    static const Product* productForId(const std::string& productId);
    static const Product* productForTag(int tag);

    static kite::Scene* scene();
    static QVShopScreen* create();
    QVShopScreen();
    ~QVShopScreen() override;
    bool init() override;

    // The balance is shown again whenever the shop enters the stage.
    void onEnter() override;
    // Back key: closeButton at the next action update.
    void onScreenBack() override;
    void addNoNetworkAlert() override;
    void addNoAccountAxistAlert() override;
    void onSceneResume() override;
    void onActive() override;

    // --- Buying -----------------------------------------------------------------------
    void buyButtinAction(kite::Object* sender);
    void buyCoin();
    void buyCoinsFromStore(int count, const std::string& productId);
    void sendInAppRequest(int count, const std::string& productId);
    // A completed purchase of `coins`: credited, saved, logged; the shop that asked (if it
    // still exists) shows the new balance at the next frame.
    static void BoughtCoinsFromStore(int coins);
    static void logShopFlurryEvent(int coins);
    void setCoinBalenceLabel();
    void scheduleUpdateForCoin(float dt);

    // --- Buttons ------------------------------------------------------------------------
    void disableButtons();
    void enableButtons();
    void resetCanTouchOtherButton();
    void addNoAccountBox();
    void addNoNetworkBox();
    void closeButton(kite::Object* sender);
    void goToFreeCoins(kite::Object* sender);
    // Removes any activity indicator of this screen.
    void loadstore();

    // The shop that sent the last purchase request; cleared when that shop is destroyed, so
    // the host's late answers never reach a screen that has gone.
    static QVShopScreen* storeStarsScreen;

    // --- Fields, in order ---------------------------------------------------------------
    std::string productId;
    CommonMenuItem* buyButtons[kPackCount] = {};
    CommonMenuItem* freeCoinsButton = nullptr;
    kite::Label* coinBalanceLabel = nullptr;
    bool canBuy = false;
    std::string purchaseLabel;

    CommonMenuItem* closeItem = nullptr;
    kite::Label* titleLabel = nullptr;
};
