#pragma once
// The topic of a new multiplayer game: four pages of topic buttons (the first page's
// mixed bag and three topics bought once with coins, three further pages bought together),
// the purchase alerts and the pop-up for too few coins. The chosen topic goes into the
// active challenge's categoryId and the difficulty screen is pushed.
//
// A purchase is written at once: the topic's key is flushed and the progress file (which
// holds the coins) saved in the same step, so a crash cannot keep one without the other.

#include <string>

#include "base/Ptr.h"
#include "menu/MenuItem.h"
#include "render/Label.h"

#include "Classes/Dialogs.h"
#include "Classes/QuorvixScene.h"

class QVTopicSelectionScene : public QuorvixScene {
public:
    static constexpr const char* kFont = "debussy.ttf";
    static constexpr int kPageCount = 4;
    static constexpr int kButtonsPerPage = 5;
    static constexpr int kMoreTopicsTag = 0;
    static constexpr int kMixedBagTag = 1;
    static constexpr int kSecondMixedBagTag = 111;
    static constexpr int kBundleCost = 50;
    static constexpr int kPopUpZ = 2;
    static constexpr int kAlertZ = 20;

    // One page button: its tag and pictures.
    struct TopicButton {
        int tag;
        const char* normal;
        const char* pressed;
    };
    // A topic of the first page bought once: tag, cost, settings key, bought picture.
    struct PaidTopic {
        int tag;
        int cost;
        const char* key;
        const char* boughtPicture;
    };
    static const PaidTopic kPaidTopics[3];
    // The paid topic with this tag, or nullptr.
    static const PaidTopic* paidTopicForTag(int tag);
    // Buttons 1..4 of a page (0..3).
    static const TopicButton* pageButtons(int page);
    // Button 5's picture on a page when the bundle is bought (page 0: the bundle's own).
    static const char* fifthButtonPicture(int page, bool bundleBought);

    static kite::Scene* scene();
    static QVTopicSelectionScene* create();
    QVTopicSelectionScene();
    bool init() override;

    // Bought topics' pictures and the balance, whenever the screen shows again.
    void onEnter() override;
    // Back key: closes the purchase alert if open, else goBack at the next action update.
    void onScreenBack() override;

    // --- Handlers -----------------------------------------------------------------------
    void loadTopic(kite::Object* sender);
    void showMoreTopic();
    void ShowAler();
    void confirmAction(kite::Object* sender);
    void removeAlert(kite::Object* sender = nullptr);
    void addInsufficientPopUp();
    void buyCoins(kite::Object* sender);
    void goToHomeSceen(kite::Object* sender = nullptr);
    void goBack(kite::Object* sender = nullptr);

    void setCoinLabel();

    // --- State --------------------------------------------------------------------------
    int page = 0;
    int selectedTag = -1;
    bool alertShown = false;
    kite::Ptr<Dialog> alert;
    kite::Ptr<QVDialog> insufficientPopUp;
    kite::Label* coinLabel = nullptr;
    kite::MenuItemImage* buttons[kButtonsPerPage] = {};

private:
    void showPage(int newPage);
    void openAlert(const std::string& text);
    // Pushes the difficulty screen for the chosen topic.
    void goToNewGame();
};
