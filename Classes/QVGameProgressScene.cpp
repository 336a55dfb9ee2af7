#include "Classes/QVGameProgressScene.h"

#include "core/Director.h"
#include "render/Label.h"
#include "render/Sprite.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/GameApp.h"
#include "Classes/GameProgressCell.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"

using namespace kite;

namespace {

constexpr const char* kFont = "debussy.ttf";
constexpr float kStatusSize = 40;
constexpr float kNoticeSize = 30;
constexpr float kStatusBelowCentre = 130;
constexpr float kNoticeBelowCentre = 150;
constexpr const char* kRefreshingText = "Refreshing Games....";
constexpr const char* kOfflineText = "No Network Connection";
constexpr const char* kSignedOutText = "No  User Logged In";
// Room left for the title bar and the button bar under the banner.
constexpr float kBarsHeight = 220;
constexpr float kTableDrop = 15;

}  // namespace

Scene* QVGameProgressScene::scene() { return sceneWithScreen<QVGameProgressScene>(); }

QVGameProgressScene* QVGameProgressScene::create() { return createAutoreleased<QVGameProgressScene>(); }

QVGameProgressScene::~QVGameProgressScene() {
    // The manager keeps a plain pointer; never leave it one to a list that has gone.
    QVGameManager* m = QVGameManager::sharedManagerIfExists();
    if (m && m->gameProgressScene == static_cast<QVGamesListView*>(this)) {
        m->gameProgressScene = nullptr;
        m->challengeListActive = false;
    }
}

bool QVGameProgressScene::init() {
    if (!QuorvixScene::init()) return false;
    QVGameManager* m = QVGameManager::sharedManager();
    if (!m) return false;
    m->gameProgressScene = this;

    Size win = Director::get()->getWinSize();
    const Vec2 centre(win.width / 2, win.height / 2);

    statusLabel = Label::create(kRefreshingText, kFont, kStatusSize);
    addChild(statusLabel, 4);
    statusLabel->setPosition(centre + Vec2(0, -kStatusBelowCentre));
    statusOutline = createStroke(statusLabel, 2, Color3{0, 0, 0}, 100);
    if (statusOutline) addChild(statusOutline, 3);
    hideStatus();

    signedOutLabel = Label::create(kSignedOutText, kFont, kNoticeSize);
    addChild(signedOutLabel, 4);
    signedOutLabel->setPosition(centre + Vec2(0, -kNoticeBelowCentre));
    signedOutLabel->setVisible(false);

    messageLabel = Label::create("", kFont, kNoticeSize);
    addChild(messageLabel, 4);
    messageLabel->setPosition(centre + Vec2(0, -kNoticeBelowCentre));

    GameApp* app = GameApp::sharedGameApp();
    Sprite* background = Sprite::create(app ? app->getBGPath() : "bg.png");
    float width = background && background->getContentSize().width > 0 ? background->getContentSize().width
                                                                        : win.width;
    float height = win.height - (GameApp::bannerHeightPoints() + kBarsHeight);
    table = TableView::create(this, Size(width, std::max(0.0f, height)));
    if (!table) return false;
    table->setDirection(ScrollDirection::Vertical);
    table->setVerticalFillOrder(TableFillOrder::TopDown);
    table->setTableDelegate(this);
    addChild(table, kTableZ);
    table->setPosition(Vec2((win.width - width) / 2, -kTableDrop));

    reloadTableView();
    return true;
}

void QVGameProgressScene::onEnterTransitionDidFinish() {
    QuorvixScene::onEnterTransitionDidFinish();
    QVGameManager* m = QVGameManager::sharedManager();
    if (!m) return;
    if (!isNetworkConnected()) {
        showStatus(kOfflineText, false);
        signedOutLabel->setVisible(false);
        return;
    }
    if (QVKeys::apiKey() == "0") {
        hideStatus();
        signedOutLabel->setVisible(true);
        m->challenges.clear();
        reloadTableView();
        return;
    }
    hideSignedOut();
    m->updateChallengeList(this);
    // Back from a pushed screen the timer is already there, held while this was covered.
    if (!isScheduled(selUpdate(&QVGameProgressScene::updateGame)))
        schedule(selUpdate(&QVGameProgressScene::updateGame), kPollSeconds);
}

void QVGameProgressScene::onExit() {
    if (QVGameManager* m = QVGameManager::sharedManagerIfExists()) {
        if (m->gameProgressScene == static_cast<QVGamesListView*>(this)) {
            m->gameProgressScene = nullptr;
            m->challengeListActive = false;
        }
    }
    QuorvixScene::onExit();
}

void QVGameProgressScene::updateGame(float) {
    QVGameManager* m = QVGameManager::sharedManager();
    if (!m) return;
    // Signed out, the timer goes on but asks nothing: no refreshing text over the
    // signed-out one.
    if (QVKeys::apiKey() != "0") showStatus(kRefreshingText, true);
    m->updateChallengeList(this);
}

// ---- What the poll shows ------------------------------------------------------------

void QVGameProgressScene::showStatus(const std::string& text, bool withOutline) {
    statusLabel->setString(text);
    statusLabel->setVisible(true);
    if (statusOutline) statusOutline->setVisible(withOutline);
}

void QVGameProgressScene::hideStatus() {
    statusLabel->setVisible(false);
    if (statusOutline) statusOutline->setVisible(false);
}

void QVGameProgressScene::showMessage(const std::string& text) {
    messageLabel->setString(text);
    messageLabel->setVisible(true);
}

void QVGameProgressScene::hideMessage() { messageLabel->setVisible(false); }

void QVGameProgressScene::hideSignedOut() { signedOutLabel->setVisible(false); }

void QVGameProgressScene::removeActivityIndicator() { ActivtyIndicator::PopIfActiveFromScene(this); }

bool QVGameProgressScene::isRefreshing() const { return statusLabel && statusLabel->isVisible(); }

void QVGameProgressScene::reloadTableView() {
    rows.clear();
    if (QVGameManager* m = QVGameManager::sharedManager())
        for (std::size_t i = 0; i < m->challenges.size(); ++i) rows.push(m->challenges[i]);
    table->reloadData();
    table->setContentOffset(table->minContainerOffset());
    hideStatus();
}

Challenge* QVGameProgressScene::challengeFor(const std::string& userId) const {
    QVGameManager* m = QVGameManager::sharedManager();
    return m ? m->getChallengeForUserId(userId) : nullptr;
}

// ---- Session expired ----------------------------------------------------------------

void QVGameProgressScene::checkForSessionOut() {
    if (QVGameManager* m = QVGameManager::sharedManager()) m->logout();
    DialogOk* dialog = DialogOk::create("Session Expired", "Login using Facebook/Guest", this,
                                        selMenu(&QVGameProgressScene::loadGuestDetalisIfSessionExpired));
    if (!dialog) return;
    Node* holder = getParent() ? getParent() : this;
    holder->addChild(dialog, kSessionExpiredZ);
}

void QVGameProgressScene::loadGuestDetalisIfSessionExpired(Object*) {
    QVGameManager* m = QVGameManager::sharedManager();
    if (!m) return;
    m->challenges.clear();
    reloadTableView();
    m->resetUser("0", "0", "0", "0", "0");
    // A second sign-out, with the key "0" now.
    m->logout();
    hideMessage();
    signedOutLabel->setVisible(true);
}

// ---- Table ------------------------------------------------------------------------

Size QVGameProgressScene::cellSizeForTable(TableView*) { return Size(kCellWidth, kCellHeight); }

unsigned QVGameProgressScene::numberOfCellsInTableView(TableView*) { return static_cast<unsigned>(rows.size()); }

TableViewCell* QVGameProgressScene::tableCellAtIndex(TableView*, unsigned idx) {
    if (idx >= rows.size()) return nullptr;
    const Challenge& c = *rows[idx];
    GameProgressCell* cell =
        GameProgressCell::create(c.name, c.win, c.loss, gameRowKindOf(c), c.thumbnail, idx % 2 == 0, c.userId);
    if (!cell) {
        QVLOG("row %u could not be made", idx);
        return nullptr;
    }
    cell->gameProgressScene = this;
    return cell;
}
