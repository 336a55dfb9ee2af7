/*
 * Shows the ranking screen and loads its list for three choices: single or multiplayer, global or
 * friends, and the term. The button handlers record a choice and call setParameterToLoadRanking,
 * which starts a global or a friends load, and both of these end in sendRankRequest. The answer
 * passes through answerArrived, which drops outdated ones, to onLoadedRankList, which fills rows;
 * reinitlist then reloads the table, and the table asks tableCellAtIndex for its cells. rows must
 * therefore be complete before a reload. An invalid API key leads to a guest sign-in and, when
 * that succeeds, to a new load.
 */
#include "Classes/QVRankScene.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/Director.h"
#include "menu/Menu.h"
#include "scene/Layer.h"
#include "services/KeyValueStore.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVAnswers.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"
#include "Classes/QVRankCell.h"
#include "Classes/QVServerRequest.h"
#include "Classes/RequestFailure.h"
#include "Protocol/Messages.h"

using namespace kite;
using protocol::EndpointId;

namespace {

constexpr float kTitleSize = 50;
constexpr float kNoRankingSize = 40;
constexpr float kColumnTitleSize = 30;

constexpr const char* kTopBar = "rankScene/topbar.png";
constexpr const char* kSubBar = "rankScene/top_subbar.png";
constexpr const char* kColumnHeader = "rankScene/title_colm.png";
constexpr const char* kHeaderLine = "rankScene/line.png";

// Button pictures go in pairs, plain and selected. showSelected puts one of the two on as the
// button's normal image, so the chosen look stays after the touch ends.
constexpr const char* kDaily = "rankScene/daily_btn.png";
constexpr const char* kDailySelected = "rankScene/daily_btn_hvr.png";
constexpr const char* kWeekly = "rankScene/weekly_btn.png";
constexpr const char* kWeeklySelected = "rankScene/weekly_btn_hvr.png";
constexpr const char* kMonthly = "rankScene/monthly_btn.png";
constexpr const char* kMonthlySelected = "rankScene/monthly_btn_hvr.png";
constexpr const char* kGlobal = "rankScene/global_btn.png";
constexpr const char* kGlobalSelected = "rankScene/global_btn_hvr.png";
constexpr const char* kFriends = "rankScene/frnds_btn.png";
constexpr const char* kFriendsSelected = "rankScene/frnds_btn_hvr.png";
constexpr const char* kSingleTab = "rankScene/single_plyr_tab.png";
constexpr const char* kSingleTabSelected = "rankScene/single_plyr_tab_hvr.png";
constexpr const char* kMultiTab = "rankScene/multi_plyr_tab.png";
constexpr const char* kMultiTabSelected = "rankScene/multi_plyr_tab_hvr.png";
constexpr const char* kFacebookPopup = "rankScene/fb_popup.png";
constexpr const char* kFacebookButton = "rankScene/fb_btn.png";

// Distances from the top of the screen.
constexpr float kSubBarFromTop = 180;
constexpr float kHeaderFromTop = 275;
constexpr float kTabsFromTop = 142;
// The table: from y 90, leaving this much of the height to the bars and buttons.
constexpr float kTableY = 90;
constexpr float kTableHeightLeft = 430;
// The column separators.
constexpr float kSeparatorWidth = 5;
constexpr float kSeparatorY = 25;
constexpr float kSeparatorHeightLeft = 305;
constexpr float kSeparatorX[] = {200, 550};
// The column titles' centres, in the middle of the columns the separators make.
constexpr float kRankTitleX = 100;
// Halfway between the separators: (200 + 550) / 2 = 375. Moving a separator means moving the
// titles beside it too.
constexpr float kNameTitleX = 375;
constexpr float kValueTitleX = 659;

constexpr const char* kLoadingGlobal = "Loading global rank list";
constexpr const char* kLoadingFriends = "Loading Friends Rank list";
constexpr const char* kCheckingFacebook = "Checking with Facebook..";
constexpr const char* kServerErrorTitle = "Server Error!";
constexpr const char* kLoadFailedText = "Failed to load rank list for you  ";
constexpr const char* kFetchFailedText = "Failed to fetch rank list for you  ";
constexpr const char* kSigninFailedTitle = "Server error";
constexpr const char* kSigninFailedText = "Unable login to Quorvix server";
constexpr const char* kNoRankingFormat = "No %s ranking available";
constexpr const char* kFacebookMissingText = "Rankings among Facebook friends are not available yet";

// Makes a button, tags it and places it in menu. Handlers shared by several buttons read the tag
// to learn which one was pressed. The result is null when the item cannot be made, so the stored
// buttons may be null and are tested before use.
CommonMenuItem* termButton(Node* menu, const char* normal, const char* pressed, int tag, Vec2 at, Object* target,
                           SelMenu handler, int z = 0) {
    CommonMenuItem* item = CommonMenuItem::create(normal, pressed, target, handler);
    if (!item) return nullptr;
    item->setTag(tag);
    menu->addChild(item, z);
    item->setPosition(at);
    return item;
}

}  // namespace

Scene* QVRankScene::scene() { return sceneWithScreen<QVRankScene>(); }

QVRankScene* QVRankScene::create() { return createAutoreleased<QVRankScene>(); }

QVRankScene::~QVRankScene() = default;

// ---- Set-up -------------------------------------------------------------------------

bool QVRankScene::init() {
    if (!QVFacebookCommom::init()) return false;
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return false;
    // The mode is copied from the manager once, at opening. switchPlayerMode later changes this
    // copy and leaves the manager's own value alone.
    rankMultiplayer = manager->isMultiplayer;
    term = "daily";
    releaseCachedMemory();

    // Must come before loadNormalTableView, which takes the table's width from the background.
    background = addBackground();
    const Size size = contentLayer->getContentSize();
    const float w = size.width, h = size.height;

    // The banner is hidden here, so the bars start at the very top.
    Sprite* topBar = Sprite::create(kTopBar);
    contentLayer->addChild(topBar, 1);
    topBar->setAnchorPoint(Vec2(0.5f, 1));
    topBar->setPosition(Vec2(w / 2, h));
    Label* title = Label::create("RANKING", kFont, kTitleSize);
    topBar->addChild(title);
    placeAtCenter(title);
    Menu* topMenu = coveringMenu(topBar);
    // Both buttons ask for height 80 and are lowered below if they would stick out. In a bar 120
    // high, a button 100 high ends at min(80, 120 - 50) = 70.
    backButton = termButton(topMenu, "rankScene/back_btn.png", "rankScene/back_btn_hvr.png", 0, Vec2(60, 80), this,
                            selMenu(&QVRankScene::goBack));
    homeButton = termButton(topMenu, "rankScene/home_btn.png", "rankScene/home_btn_hvr.png", 0, Vec2(710, 80), this,
                            selMenu(&QVRankScene::goToHome));
    // The bar is the top of the screen: a button standing out above it would be cut off.
    for (CommonMenuItem* button : {backButton, homeButton})
        if (button)
            button->setPositionY(std::min(button->getPositionY(), topBar->getContentSize().height -
                                                                      button->getContentSize().height / 2));

    loadNormalTableView();

    // Each x is the middle of a line, so half the width comes off for its left edge: 200 - 5 / 2 =
    // 197.5. On a layer lower than 305 the height is held at 0 instead of going negative.
    for (float x : kSeparatorX) {
        LayerColor* line = LayerColor::create(Color4{255, 255, 255, 255}, kSeparatorWidth,
                                              std::max(0.0f, h - kSeparatorHeightLeft));
        contentLayer->addChild(line);
        line->setPosition(Vec2(x - kSeparatorWidth / 2, kSeparatorY));
    }

    noRankingLabel = Label::create("No daily Ranking available", kFont, kNoRankingSize);
    contentLayer->addChild(noRankingLabel, kNoRankingZ);
    // The middle of the table's area: with h at 1024 this is 90 + (1024 - 430) / 2 = 387.
    noRankingLabel->setPosition(Vec2(w / 2, kTableY + std::max(0.0f, h - kTableHeightLeft) / 2));
    noRankingLabel->setVisible(false);
    // updateStroke copies the label's position, so it runs after the label is placed. The outline
    // is a sibling of the label, not its child, and has to be hidden on its own.
    updateStroke();
    if (noRankingOutline) noRankingOutline->setVisible(false);

    Sprite* subBar = Sprite::create(kSubBar);
    contentLayer->addChild(subBar, 1);
    subBar->setAnchorPoint(Vec2(0.5f, 1));
    subBar->setPosition(Vec2(w / 2, h - kSubBarFromTop));
    Menu* terms = coveringMenu(subBar);
    const SelMenu pickTerm = selMenu(&QVRankScene::goToloadtermBasedRanklist);
    // Made with its two pictures exchanged, so that daily looks chosen from the start, in step
    // with term. The global button below is made the same way.
    dailyButton = termButton(terms, kDailySelected, kDaily, kDailyTag, Vec2(120, 60), this, pickTerm);
    weeklyButton = termButton(terms, kWeekly, kWeeklySelected, kWeeklyTag, Vec2(384, 60), this, pickTerm);
    monthlyButton = termButton(terms, kMonthly, kMonthlySelected, kMonthlyTag, Vec2(650, 60), this, pickTerm);

    Sprite* header = Sprite::create(kColumnHeader);
    contentLayer->addChild(header, 1);
    header->setAnchorPoint(Vec2(0.5f, 1));
    header->setPosition(Vec2(w / 2, h - kHeaderFromTop));
    Sprite* line = Sprite::create(kHeaderLine);
    contentLayer->addChild(line, 1);
    line->setAnchorPoint(Vec2(0.5f, 1));
    // The header hangs from its top edge, so its y less its height is its lower edge, where the
    // line begins.
    line->setPosition(Vec2(w / 2, header->getPositionY() - header->getContentSize().height));
    const float titleY = header->getContentSize().height / 2;
    const std::pair<const char*, float> titles[] = {{"RANK", kRankTitleX}, {"NAME", kNameTitleX}};
    for (const auto& [text, x] : titles) {
        Label* label = Label::create(text, kTableFont, kColumnTitleSize);
        header->addChild(label);
        label->setPosition(Vec2(x, titleY));
    }
    valueColumnLabel = Label::create(rankMultiplayer ? "WINS" : "SCORE", kTableFont, kColumnTitleSize);
    header->addChild(valueColumnLabel);
    valueColumnLabel->setPosition(Vec2(kValueTitleX, titleY));

    Menu* scope = coveringMenu(contentLayer, 1);
    globalButton = termButton(scope, kGlobalSelected, kGlobal, kGlobalTag, Vec2(190, 40), this,
                              selMenu(&QVRankScene::goToLoadeGlobalRanklist), 1);
    friendsButton = termButton(scope, kFriends, kFriendsSelected, kFriendsTag, Vec2(575, 40), this,
                               selMenu(&QVRankScene::goToFrdRankList));

    if (isNetworkConnected()) {
        // With the key at "0" no list is asked for yet. The pop-up goes up instead, and
        // pendingGlobalLoad records that the first global list is still owed; action or
        // FacebookCancel loads it once the player has answered.
        if (QVKeys::apiKey() != "0") {
            // The daily button shows as chosen, but the first list asks for no term.
            loadGlobalRanlList(rankEndpoint(), "");
        } else {
            showFacebookPopup();
            showSelected(friendsButton, kFriends, kFriendsSelected, true);
            showSelected(globalButton, kGlobal, kGlobalSelected, false);
            isGlobal = false;
            pendingGlobalLoad = true;
        }
    }
    return true;
}

void QVRankScene::loadNormalTableView() {
    const Size size = contentLayer->getContentSize();
    // The background's width is used when there is one wider than 0, otherwise the layer's.
    const float width = background && background->getContentSize().width > 0 ? background->getContentSize().width
                                                                              : size.width;
    tableView = TableView::create(this, Size(width, std::max(0.0f, size.height - kTableHeightLeft)));
    // tableView then stays null, which reinitlist allows for.
    if (!tableView) return;
    tableView->setDirection(ScrollDirection::Vertical);
    tableView->setVerticalFillOrder(TableFillOrder::TopDown);
    tableView->setTableDelegate(this);
    contentLayer->addChild(tableView);
    tableView->setPosition(Vec2(0, kTableY));
}

// The mode tabs join the screen only after the transition, and so does the message for a player
// who is offline: init sends nothing in that case and shows nothing about it.
void QVRankScene::onEnterTransitionDidFinish() {
    QVFacebookCommom::onEnterTransitionDidFinish();
    addPlayerModeSwitchItems();
    if (!isNetworkConnected()) runLater(this, [this] { addNoNetworkMessage(); });
}

void QVRankScene::onExit() {
    // From here on answerArrived ignores ranking answers, and guestLoginCompleted still stores an
    // account but loads no list.
    leftStage_ = true;
    QVFacebookCommom::onExit();
}

void QVRankScene::addPlayerModeSwitchItems() {
    // Either tab being there means the pair was added before, so a second call changes nothing.
    if (singlePlayerTab || multiplayerTab) return;
    const float h = contentLayer->getContentSize().height;
    Menu* tabs = coveringMenu(contentLayer, 1);
    const SelMenu pick = selMenu(&QVRankScene::switchPlayerMode);
    singlePlayerTab = termButton(tabs, kSingleTab, kSingleTabSelected, kSinglePlayerTag, Vec2(193, h - kTabsFromTop),
                                 this, pick);
    multiplayerTab = termButton(tabs, kMultiTab, kMultiTabSelected, kMultiplayerTag, Vec2(575, h - kTabsFromTop),
                                this, pick);
    // Both tabs are made with their plain pictures; this lights the one for the current mode.
    showSelected(singlePlayerTab, kSingleTab, kSingleTabSelected, !rankMultiplayer);
    showSelected(multiplayerTab, kMultiTab, kMultiTabSelected, rankMultiplayer);
}

// ---- Looks, indicator, dialogs -------------------------------------------------------

void QVRankScene::showSelected(CommonMenuItem* button, const char* plain, const char* selected, bool on) {
    if (!button) return;
    // If the new picture cannot be made, the button keeps the one it has.
    if (Sprite* picture = Sprite::create(on ? selected : plain)) button->setNormalImage(picture);
}

void QVRankScene::replaceIndicator(const char* text) {
    // At once, not with the fading pop: a fading one would take the new text with it.
    for (Node* holder : {static_cast<Node*>(this), getParent()})
        if (ActivtyIndicator* indicator = ActivtyIndicator::indicatorOf(holder)) indicator->removeFromParent(true);
    ActivtyIndicator::activityIndicatorOnScene(text, this);
}

void QVRankScene::removeIndicator() {
    // The screen's own, or the one the Facebook button put on the running scene.
    for (Node* holder : {static_cast<Node*>(this), getParent()})
        if (ActivtyIndicator* indicator = ActivtyIndicator::indicatorOf(holder)) indicator->Pop();
}

// The dialog's button runs resetServerData, so an error reported this way ends with the identity
// reset and the screen closed, not just with an empty list.
void QVRankScene::showServerError(const std::string& message) {
    removeIndicator();
    if (DialogOk* d = DialogOk::create(kServerErrorTitle, message, this, selMenu(&QVRankScene::resetServerData)))
        addChild(d, kAlertZ);
}

// One pop-up at a time: facebookPopup stays set while it is up, and action sets it back to null so
// that the next call can open another.
void QVRankScene::showFacebookPopup() {
    if (facebookPopup) return;
    QVDialog* popup = QVDialog::create(kFacebookPopup, "", "", kFacebookButton, "", this, selMenu(&QVRankScene::action));
    if (!popup) return;
    addChild(popup, kPopupZ);
    facebookPopup = popup;
}

// Replaces the outline with one made from the label as it is now, so it has to run again after
// each change of the label's text. The pointer is cleared first: if createStroke fails, it is null
// rather than left on a removed node.
void QVRankScene::updateStroke() {
    if (noRankingOutline) noRankingOutline->removeFromParent(true);
    noRankingOutline = nullptr;
    if (!noRankingLabel) return;
    RenderTexture* outline = createStroke(noRankingLabel, 2, Color3{0, 0, 0}, 255);
    if (!outline) return;
    contentLayer->addChild(outline, kNoRankingOutlineZ);
    outline->setPosition(noRankingLabel->getPosition());
    noRankingOutline = outline;
}

// Lights one of the two buttons from isGlobal, so callers set isGlobal first.
void QVRankScene::switchtab() {
    showSelected(globalButton, kGlobal, kGlobalSelected, isGlobal);
    showSelected(friendsButton, kFriends, kFriendsSelected, !isGlobal);
}

// ---- Buttons -------------------------------------------------------------------------

void QVRankScene::goBack(Object*) { uncover(); }

// The work waits for runLater instead of happening inside the back event, and the indicator goes
// before the screen does.
void QVRankScene::onScreenBack() {
    runLater(this, [this] {
        removeIndicator();
        goBack();
    });
}

void QVRankScene::goToHome(Object*) {
    logFlurryEventWithParameter("Home Page", "Source", "Multiplayer Rank page", "", "", "", "", "", "");
    // Home means nothing is left to come back to: the screen this one covers goes too.
    leaveAllFor(QVGameModeScene::scene(), "the game-mode screen");
}

// Offline, it returns before term or the buttons change, so they go on showing the last choice
// that was accepted.
void QVRankScene::goToloadtermBasedRanklist(Object* sender) {
    if (!isNetworkConnected()) {
        addNoNetworkMessage();
        return;
    }
    // A null sender counts as monthly, and so does a tag that is neither daily nor weekly.
    const int tag = sender ? static_cast<Node*>(sender)->getTag() : kMonthlyTag;
    term = tag == kDailyTag ? "daily" : tag == kWeeklyTag ? "weekly" : "monthly";
    const int chosen = tag == kDailyTag || tag == kWeeklyTag ? tag : kMonthlyTag;
    showSelected(dailyButton, kDaily, kDailySelected, chosen == kDailyTag);
    showSelected(weeklyButton, kWeekly, kWeeklySelected, chosen == kWeeklyTag);
    showSelected(monthlyButton, kMonthly, kMonthlySelected, chosen == kMonthlyTag);
    setParameterToLoadRanking();
}

void QVRankScene::goToLoadeGlobalRanklist(Object*) {
    checkForNetWork();
    // Set before the call below, which picks the global or the friends load by it.
    isGlobal = true;
    setParameterToLoadRanking();
}

void QVRankScene::goToFrdRankList(Object*) {
    checkForNetWork();
    // The buttons change here and not only in loadFriendRankList, because without a Facebook id
    // setParameterToLoadRanking puts up the pop-up and returns before any load. Friends then
    // already looks chosen behind it.
    showSelected(friendsButton, kFriends, kFriendsSelected, true);
    showSelected(globalButton, kGlobal, kGlobalSelected, false);
    isGlobal = false;
    setParameterToLoadRanking();
}

void QVRankScene::switchPlayerMode(Object* sender) {
    const bool multi = !(sender && static_cast<Node*>(sender)->getTag() == kSinglePlayerTag);
    // Comes before the load: rankEndpoint reads it to choose the request, and onLoadedRankList
    // reads it to choose which member of a row holds the figure.
    rankMultiplayer = multi;
    setParameterToLoadRanking();
    if (valueColumnLabel) valueColumnLabel->setString(multi ? "WINS" : "SCORE");
    showSelected(singlePlayerTab, kSingleTab, kSingleTabSelected, !multi);
    showSelected(multiplayerTab, kMultiTab, kMultiTabSelected, multi);
}

// Answers the Facebook pop-up. The second button's tag leaves everything as it is, pop-up
// included. The first button goes on to the login where there is one. Any other tag, and the 0
// used for a null sender, counts as closing the pop-up without logging in.
void QVRankScene::action(Object* sender) {
    const int tag = sender ? static_cast<Node*>(sender)->getTag() : 0;
    if (tag == QVDialog::kSecondButtonTag) return;
    // The pop-up goes at the next update, never inside its own button's touch.
    if (QVDialog* popup = facebookPopup) {
        // Cleared before the removal runs, so that showFacebookPopup can put up a new one even
        // while the old one is waiting to go.
        facebookPopup = nullptr;
        popup->runAction(RemoveAction::create());
    }
    if (tag == QVDialog::kFirstButtonTag) {
        if (!hasFacebookLogin()) {
            // No Facebook session in this build: say so and go on as after a cancelled login.
            addMessage("Quorvix", kFacebookMissingText, kAlertZ);
            FacebookCancel();
            return;
        }
        ActivtyIndicator::activityIndicatorOnScene(kCheckingFacebook);
        runLater(this, [this] { facebookLoginStart(); }, kFacebookDelay);
        return;
    }
    if (pendingGlobalLoad) {
        // Cleared before the load, so the owed list is asked for once.
        pendingGlobalLoad = false;
        loadGlobalRanlList(rankEndpoint(), "");
    } else {
        // The pop-up came up in place of a friends load and did not empty rows, so the tabs go
        // back to Global without a new request.
        isGlobal = true;
        switchtab();
    }
}

// Loads the list for whichever tab is chosen now. The filter is empty, so the chosen term plays no
// part here.
void QVRankScene::onCompleteLoadingFriendList() {
    if (isGlobal)
        loadGlobalRanlList(rankEndpoint(), "");
    else
        loadFriendRankList(rankEndpoint(), "");
}

// Also called by action when there is no Facebook login to start. The indicator goes first,
// because a load that follows puts up its own.
void QVRankScene::FacebookCancel() {
    removeIndicator();
    isGlobal = true;
    switchtab();
    if (pendingGlobalLoad) {
        pendingGlobalLoad = false;
        loadGlobalRanlList(kSingleEndpoint, "");
    }
}

// ---- Loading -------------------------------------------------------------------------

std::string QVRankScene::rankEndpoint() const { return rankMultiplayer ? kMultiEndpoint : kSingleEndpoint; }

// Joins the friends' ids with commas and puts the player's own last, so the request covers the
// player too. Friends "11" and "12" with own id "7" give "11,12,7"; with no friends it is just
// "7".
std::string QVRankScene::friendIdsParameter() {
    std::string ids;
    if (QVGameManager* manager = QVGameManager::sharedManager())
        for (std::size_t i = 0; i < manager->friends.size(); ++i) ids += manager->friends[i]->get("id") + ",";
    return ids + QVKeys::facebookId();
}

void QVRankScene::setParameterToLoadRanking() {
    // Hidden before any new choice is loaded, so that the message for an empty list does not lie
    // over the next one. onLoadedRankList shows it again if that one is empty too.
    if (noRankingLabel) noRankingLabel->setVisible(false);
    if (noRankingOutline) noRankingOutline->setVisible(false);
    // A friends list needs the player's Facebook id, and both an empty id and "0" count as having
    // none. The pop-up then takes the place of the request.
    if (!isGlobal) {
        const std::string facebookId = QVKeys::facebookId();
        if (facebookId.empty() || facebookId == "0") {
            showFacebookPopup();
            return;
        }
    }
    if (isGlobal)
        loadGlobalRanlList(rankEndpoint(), term);
    else
        loadFriendRankList(rankEndpoint(), term);
}

// Offline, it returns before isGlobal or rows change. An empty filter asks for a list without a
// term. The table is not reloaded here but when the answer is in.
void QVRankScene::loadGlobalRanlList(const std::string& endpoint, const std::string& filter) {
    if (!isNetworkConnected()) {
        addNoNetworkBox();
        return;
    }
    isGlobal = true;
    rows.clear();
    replaceIndicator(kLoadingGlobal);
    switchtab();
    sendRankRequest(endpoint, "", filter);
}

// Differs from the global request in the ids it sends: the global one leaves them empty.
void QVRankScene::loadFriendRankList(const std::string& endpoint, const std::string& filter) {
    isGlobal = false;
    rows.clear();
    showSelected(globalButton, kGlobal, kGlobalSelected, false);
    showSelected(friendsButton, kFriends, kFriendsSelected, true);
    replaceIndicator(kLoadingFriends);
    sendRankRequest(endpoint, friendIdsParameter(), filter);
}

void QVRankScene::sendRankRequest(const std::string& endpoint, const std::string& facebookIds,
                                  const std::string& filter) {
    // Any endpoint other than kMultiEndpoint is sent as the single-player request.
    const EndpointId form =
        endpoint == kMultiEndpoint ? EndpointId::Getmultiplayerranking : EndpointId::Getsingleplayerranking1Limit;
    // Each request takes the next number, which its callback carries along for answerArrived to
    // compare.
    const std::uint32_t number = ++requestCount_;
    // The callback holds this reference, so the screen still exists when the answer comes, even if
    // the player has left it by then.
    Ptr<QVRankScene> self(this);
    // facebookIds, country, filter, limit.
    QVServerRequest::sendRequest(form, {facebookIds, "", filter, kListLimit},
                                 [self, number](HttpResponse* response) { self->answerArrived(number, response); });
}

void QVRankScene::answerArrived(std::uint32_t number, HttpResponse* response) {
    // The player has left: nothing to show the answer on.
    if (leftStage_) return;
    // Answers may come in another order than their requests. With requests 4 and 5 sent, only the
    // answer numbered 5 is shown, whether 4 comes before it or after it.
    if (number != requestCount_) {
        QVLOG("ranking answer %u dropped: %u is the latest choice", number, requestCount_);
        return;
    }
    onLoadedRankList(nullptr, response);
}

// Turns an answer into rows. The cases that show no list are tested first and each returns:
// nothing readable, an invalid key, an ended session. Only then are the users read, and the table
// is reloaded after the last of them.
void QVRankScene::onLoadedRankList(Object* sender, HttpResponse* response) {
    rows.clear();
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    // A newly made document is Null, so one that is still Null here has nothing to read in it.
    if (document.IsNull()) {
        showServerError(kLoadFailedText);
        return;
    }
    QVJsonReader answer(document);
    const std::string msg = answer.optString("msg").value_or("");
    if (msg == protocol::kMsgInvalidApiKey) {
        // The friends go with the rejected key, so friendIdsParameter no longer adds them. The
        // list is not filled now: guestLoginCompleted asks for it again after a successful
        // sign-in.
        if (QVGameManager* manager = QVGameManager::sharedManager()) manager->friends.clear();
        guestLogin();
        return;
    }
    if (msg == protocol::kMsgSessionOut) {
        showServerError(kFetchFailedText);
        return;
    }

    const char* valueMember = rankMultiplayer ? "totalWins" : "score";
    const QVJsonReader users = answer.array("users");
    for (std::size_t i = 0; i < users.size(); ++i) {
        const QVJsonReader row = users.at(i);
        // The figure may come as text or as a whole number: "120" and 120 both end up as the text
        // 120.
        std::optional<std::string> value = row.optString(valueMember);
        if (!value)
            if (std::optional<int> number = row.optInt(valueMember)) value = std::to_string(*number);
        if (!value) {
            // A row without its figure ends the update; what was received so far is not shown.
            removeIndicator();
            rows.clear();
            reinitlist();
            return;
        }
        // A missing id, rank or name becomes empty text and the row is kept; only a missing figure
        // stops the reading.
        RankList* entry = RankList::create(row.optString("userId").value_or(""), row.optString("rank").value_or(""),
                                           row.optString("name").value_or(""), *value, *value);
        if (entry) rows.push(entry);
    }

    removeIndicator();
    if (rows.empty() && noRankingLabel) {
        // Room enough: term is "daily", "weekly" or "monthly", and the longest makes 28 characters
        // and the closing null. The outline is made again below because the text has changed.
        char text[64];
        std::snprintf(text, sizeof text, kNoRankingFormat, term.c_str());
        noRankingLabel->setString(text);
        noRankingLabel->setVisible(true);
        updateStroke();
    }
    reinitlist();
}

// Equal keys mean cells that look the same, which is what lets a cell be used again. The separator
// keeps neighbouring parts apart: without it rank "1" with name "23" and rank "12" with name "3"
// would both read "123".
std::string QVRankScene::rowKey(const RankList& row) {
    // What a cell shows, own-row highlight included (the stored id changes at a sign-in).
    const bool own = row.userId == QVKeys::userId();
    std::string key = own ? "1" : "0";
    for (const std::string* part : {&row.userId, &row.rank, &row.name, &row.valueText}) {
        key += '\x1f';
        key += *part;
    }
    return key;
}

// Called once rows has its final content, be it full or empty. Cells are matched by what they
// show, so a row that is in both lists keeps its cell even at another index.
void QVRankScene::reinitlist() {
    // Rows the new list does not show go; the others stay for it.
    std::unordered_map<std::string, Ptr<QVRankCell>> kept;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto it = cellsByRow_.find(rowKey(*rows[i]));
        if (it != cellsByRow_.end()) kept.insert(*it);
    }
    // After the swap kept holds the old map until the method returns, so the cells being dropped
    // still exist while the table reloads.
    cellsByRow_.swap(kept);
    if (!tableView) return;
    tableView->reloadData();
    // Asked for after the reload, so that the offset is the new list's and not the old one's.
    tableView->setContentOffset(tableView->minContainerOffset());
}

// ---- Sign-out and guest sign-in ------------------------------------------------------

void QVRankScene::resetServerData(Object*) {
    // The hook may be unset, hence the test before the call.
    if (QVGameManager::facebookLoginOut) QVGameManager::facebookLoginOut();
    QVServerRequest::resetIdentity(QVSessionReset::KeyZero);
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->setFriends({});
    // Last, after the identity and the friends have been reset.
    goBack();
}

// Does nothing offline or without a manager. Otherwise the answer comes to guestLoginCompleted.
void QVRankScene::guestLogin() {
    if (!isNetworkConnected()) return;
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    manager->makeGuestName();
    manager->sendGuestSignin(QVGameManager::GuestSigninForm::Ios, this, &QVRankScene::guestLoginCompleted);
}

void QVRankScene::guestLoginCompleted(Object* sender, HttpResponse* response) {
    if (!isNetworkConnected()) return;
    // An account made after the player left is still stored; only the list is not loaded.
    const bool onStage = !leftStage_;
    const std::optional<QVSigninAnswer> account = readSigninAnswer(sender, response);
    if (!account) {
        removeIndicator();
        // The dialog has no target, so its button calls nothing on this screen and the player
        // stays here.
        if (DialogOk* d = DialogOk::create(kSigninFailedTitle, kSigninFailedText, nullptr, nullptr))
            addChild(d, RequestFailure::kTopZOrder);
        return;
    }
    // The account is stored before the list is loaded, because rowKey and the cells compare each
    // row with QVKeys::userId at the time they run. The new guest's own row is then the
    // highlighted one.
    storeGuestSignin(*account);
    KeyValueStore::get()->flush();
    isGlobal = true;
    if (onStage) loadGlobalRanlList(rankEndpoint(), "");
}

// ---- No network ----------------------------------------------------------------------

void QVRankScene::checkForNetWork() {
    // Only tells the player. It returns no result, so its callers go on either way, and
    // loadGlobalRanlList makes its own test before sending.
    if (isNetworkConnected()) return;
    removeIndicator();
    addNoNetworkMessage();
}

// The box is opened by an action on this screen instead of directly by the caller.
void QVRankScene::addNoNetworkMessage() { runAction(SelectorCall::create(this, selCall(&QVRankScene::addNoNetworkBox))); }

// Its button runs goBack, so closing the box also closes the ranking screen.
void QVRankScene::addNoNetworkBox() {
    removeIndicator();
    if (DialogOk* d = DialogOk::create("Network Error!", "No Network connection", this, selMenu(&QVRankScene::goBack)))
        addChild(d, kAlertZ);
}

// ---- Table ---------------------------------------------------------------------------

Size QVRankScene::cellSizeForTable(TableView*) { return Size(contentLayer->getContentSize().width, kRowHeight); }

unsigned QVRankScene::numberOfCellsInTableView(TableView*) { return static_cast<unsigned>(rows.size()); }

// Finds a cell by the row's content and not by its index, and makes one only when no free cell
// with that content is kept. Null is a possible answer, both past the end of rows and when a cell
// cannot be made.
TableViewCell* QVRankScene::tableCellAtIndex(TableView*, unsigned idx) {
    // A table not reloaded since the rows were emptied (a request on its way) still asks
    // for its old rows: it gets none.
    if (idx >= rows.size()) return nullptr;
    const RankList& row = *rows[idx];
    const std::string key = rowKey(row);
    auto known = cellsByRow_.find(key);
    // One in view already (the same row twice in a list) is not taken from its place.
    if (known != cellsByRow_.end() && !known->second->getParent()) return known->second.get();
    // All cells get the same rowTexts_, so a text drawn for one row serves the others.
    QVRankCell* cell = QVRankCell::create(row.userId, row.rank, row.name, row.valueText, &rowTexts_);
    if (!cell) {
        QVLOG("row %u could not be made", idx);
        return nullptr;
    }
    // Only the first cell for a key is kept; the map's reference holds it while it is out of view.
    // A cell made for a repeated row is left out of the map.
    if (known == cellsByRow_.end()) cellsByRow_.emplace(key, cell);
    return cell;
}
