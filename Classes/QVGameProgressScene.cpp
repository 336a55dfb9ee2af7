#include "Classes/QVGameProgressScene.h"

#include "core/Director.h"
#include "render/Label.h"
#include "render/Sprite.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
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
// Dark, so the notices read on the light sky and its clouds.
constexpr Color3 kNoticeColour{31, 42, 86};
constexpr Color4 kStatusBandColour{20, 28, 64, 190};
constexpr float kStatusBandMargin = 8;
// Row texts kept drawn; past this many (a long session of changing games) they start over.
constexpr std::size_t kMaxRowTexts = 256;

}  // namespace

Scene* QVGameProgressScene::scene() { return sceneWithScreen<QVGameProgressScene>(); }

QVGameProgressScene* QVGameProgressScene::create() { return createAutoreleased<QVGameProgressScene>(); }

QVGameProgressScene::~QVGameProgressScene() {
    // The manager keeps a plain pointer; never leave it one to a list that has gone.
    QVGameManager* m = QVGameManager::sharedManagerIfExists();
    // The pointer is cleared only if it is still this screen's; a newer list may have registered
    // since, and its registration must stay.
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
    // Under the offline text when it covers the rows kept from the last good answer, so it
    // reads over them.
    const Size text = statusLabel->getContentSize();
    statusBand = LayerColor::create(kStatusBandColour, win.width, text.height + 2 * kStatusBandMargin);
    addChild(statusBand, 3);
    statusBand->setPosition(Vec2(0, centre.y - kStatusBelowCentre - text.height / 2 - kStatusBandMargin));
    statusBand->setVisible(false);
    hideStatus();

    signedOutLabel = Label::create(kSignedOutText, kFont, kNoticeSize);
    signedOutLabel->setColor(kNoticeColour);
    addChild(signedOutLabel, 4);
    signedOutLabel->setPosition(centre + Vec2(0, -kNoticeBelowCentre));
    signedOutLabel->setVisible(false);

    messageLabel = Label::create("", kFont, kNoticeSize);
    messageLabel->setColor(kNoticeColour);
    addChild(messageLabel, 4);
    messageLabel->setPosition(centre + Vec2(0, -kNoticeBelowCentre));

    Sprite* background = Sprite::create(LayoutMetrics::getBGPath());
    float width = background && background->getContentSize().width > 0 ? background->getContentSize().width
                                                                        : win.width;
    float height = win.height - (LayoutMetrics::bannerHeightPoints() + kBarsHeight);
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
    const bool signedOut = QVKeys::apiKey() == "0";
    if (!isNetworkConnected()) {
        showStatus(kOfflineText, false);
        signedOutLabel->setVisible(false);
    } else if (signedOut) {
        hideStatus();
        signedOutLabel->setVisible(true);
        m->challenges.clear();
        reloadTableView();
        return;
    } else {
        hideSignedOut();
        // Turns that did not get through go first, so the poll after them shows them sent.
        m->resendKeptTurns();
        m->updateChallengeList(this);
    }
    // The timer runs whenever a player is signed in, offline too, so the list comes back by
    // itself with the network. Back from a pushed screen it is already there, held while
    // this was covered.
    if (!isScheduled(selUpdate(&QVGameProgressScene::updateGame)))
        schedule(selUpdate(&QVGameProgressScene::updateGame), kPollSeconds);
}

// Withdraws the registration as soon as the screen is left, since the object itself may live on
// longer. The destructor repeats it for a screen that was never entered.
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
    // Signed out, the timer goes on but asks nothing: no refreshing text over the
    // signed-out one.
    if (!m || QVKeys::apiKey() == "0") return;
    if (!isNetworkConnected()) {
        showStatus(kOfflineText, false);
        return;
    }
    // Over rows that are up to date the poll runs quietly: the rows stay live and, when
    // nothing changed, nothing on the screen moves. An empty list or one the offline text
    // covers says that it is refreshing.
    const bool quiet = !rows.empty() && !isOffline();
    m->resendKeptTurns();
    m->gameProgressScene = this;
    m->challengeListActive = true;
    if (quiet) {
        m->Refresh();
        return;
    }
    m->updateChallengeList(this);
}

// ---- What the poll shows ------------------------------------------------------------

// Each setter leaves a node that already shows what it is told alone, so an answer that
// changes nothing asks for no frame.
void QVGameProgressScene::showStatus(const std::string& text, bool withOutline) {
    statusLabel->setString(text);
    if (!statusLabel->isVisible()) statusLabel->setVisible(true);
    if (statusOutline && statusOutline->isVisible() != withOutline) statusOutline->setVisible(withOutline);
    const bool band = text == kOfflineText && !rows.empty();
    if (statusBand && statusBand->isVisible() != band) statusBand->setVisible(band);
}

void QVGameProgressScene::hideStatus() {
    if (statusLabel->isVisible()) statusLabel->setVisible(false);
    if (statusOutline && statusOutline->isVisible()) statusOutline->setVisible(false);
    if (statusBand && statusBand->isVisible()) statusBand->setVisible(false);
}

void QVGameProgressScene::showMessage(const std::string& text) {
    messageLabel->setString(text);
    if (!messageLabel->isVisible()) messageLabel->setVisible(true);
}

void QVGameProgressScene::hideMessage() {
    if (messageLabel->isVisible()) messageLabel->setVisible(false);
}

void QVGameProgressScene::hideSignedOut() {
    if (signedOutLabel->isVisible()) signedOutLabel->setVisible(false);
}

void QVGameProgressScene::removeActivityIndicator() { ActivtyIndicator::PopIfActiveFromScene(this); }

Label* QVGameProgressScene::rowLabel(const std::string& text, const std::string& font, float size) {
    std::string key = font;
    key += '\n';
    key += std::to_string(size);
    key += '\n';
    key += text;
    auto known = rowTexts_.find(key);
    if (known != rowTexts_.end())
        if (Label* label = Label::createSharing(text, font, size, known->second.get())) return label;
    Label* label = Label::create(text, font, size);
    if (label->getTexture()) {
        if (rowTexts_.size() >= kMaxRowTexts) rowTexts_.clear();
        rowTexts_[key] = label->getTexture();
    }
    return label;
}

bool QVGameProgressScene::isRefreshing() const {
    return statusLabel && statusLabel->isVisible() && statusLabel->getString() == kRefreshingText;
}

bool QVGameProgressScene::isOffline() const {
    return statusLabel && statusLabel->isVisible() && statusLabel->getString() == kOfflineText;
}

namespace {

// Whether a row made for `shown` shows and does exactly what one for `polled` would.
bool sameRow(const Challenge& shown, const Challenge& polled) {
    return shown.userId == polled.userId && shown.name == polled.name && shown.win == polled.win &&
           shown.loss == polled.loss && shown.thumbnail == polled.thumbnail &&
           gameRowKindOf(shown) == gameRowKindOf(polled);
}

}  // namespace

void QVGameProgressScene::reloadTableView() {
    QVGameManager* m = QVGameManager::sharedManager();
    const std::size_t count = m ? m->challenges.size() : 0;
    bool unchanged = count == rows.size();
    for (std::size_t i = 0; i < count && unchanged; ++i) unchanged = sameRow(*rows[i], *m->challenges[i]);
    rows.clear();
    for (std::size_t i = 0; i < count; ++i) rows.push(m->challenges[i]);
    if (unchanged && table->getParent()) {
        // The same rows again: the cells on screen stay as they are, scrolled where the
        // player left them.
        hideStatus();
        return;
    }
    for (auto it = cellsByOpponent_.begin(); it != cellsByOpponent_.end();) {
        bool listed = false;
        for (std::size_t i = 0; i < rows.size() && !listed; ++i) listed = rows[i]->userId == it->first;
        it = listed ? std::next(it) : cellsByOpponent_.erase(it);
    }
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
    // logout() purges this manager and a new one takes its place, so a pointer fetched before the
    // call must not be used after it.
    if (QVGameManager* m = QVGameManager::sharedManager()) m->logout();
    DialogOk* dialog = DialogOk::create("Session Expired", "Login using Facebook/Guest", this,
                                        selMenu(&QVGameProgressScene::loadGuestDetalisIfSessionExpired));
    if (!dialog) return;
    // Placed in the parent where there is one, so its z order counts among this screen's siblings,
    // not its labels.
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
    // The manager behind m was purged by logout(); from here on only the screen's own labels are
    // touched.
    hideMessage();
    signedOutLabel->setVisible(true);
}

// ---- Table ------------------------------------------------------------------------

Size QVGameProgressScene::cellSizeForTable(TableView*) { return Size(kCellWidth, kCellHeight); }

// Counts the copy, not the manager's list, which may change between reloads; the count and the
// indexes then always agree.
unsigned QVGameProgressScene::numberOfCellsInTableView(TableView*) { return static_cast<unsigned>(rows.size()); }

TableViewCell* QVGameProgressScene::tableCellAtIndex(TableView*, unsigned idx) {
    if (idx >= rows.size()) return nullptr;
    const Challenge& c = *rows[idx];
    const GameRowKind kind = gameRowKindOf(c);
    // Looked up by opponent instead of by index, so a game that moves up or down the list can keep
    // its cell.
    auto known = cellsByOpponent_.find(c.userId);
    // A row that is in view already (a second game against the same opponent) is not taken.
    if (known != cellsByOpponent_.end() && !known->second->getParent() &&
        known->second->reuseFor(c.name, c.win, c.loss, kind, c.thumbnail))
        return known->second.get();
    GameProgressCell* cell =
        GameProgressCell::create(c.name, c.win, c.loss, kind, c.thumbnail, idx % 2 == 0, c.userId, this);
    if (!cell) {
        QVLOG("row %u could not be made", idx);
        return nullptr;
    }
    // The newest cell takes the entry. With two games against one opponent the second row's cell
    // replaces the first here, and only the second can be reused at the next reload.
    cellsByOpponent_[c.userId] = cell;
    return cell;
}
