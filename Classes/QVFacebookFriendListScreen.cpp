/*
 * Shows the player's Facebook friends as a scrolling table with a play tab, an invite tab, a
 * search field and an alphabet index, or the play list alone when a friend is picked for a
 * challenge. init builds the views and then asks the host for the friends; the base class fills
 * the two friend lists and ends in onCompleteLoadingFriendList, which sorts them. The table draws
 * displayedFriends, a selection from the current tab's list that loadFriendList and filterSearch
 * rebuild, and the index relies on its name order. Choosing a friend to play starts a server
 * lookup whose answer opens the topic selection.
 */
#include "Classes/QVFacebookFriendListScreen.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include "actions/Action.h"
#include "core/Director.h"
#include "render/Label.h"

#include "Android/CommonUtils.h"
#include "Classes/Challenge.h"
#include "Classes/CommonUtils.h"
#include "Classes/FacebookFriendCell.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/HostServices.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QVServerRequest.h"
#include "Classes/QVTopicSelectionScene.h"

using namespace kite;
using protocol::EndpointId;

namespace {

constexpr const char* kIndexFont = "debussy.ttf";
constexpr float kIndexSize = 23;
constexpr float kIndexSizeMedium = 25;
constexpr float kIndexRight = 28;
constexpr float kIndexTop = 245;
constexpr float kIndexTouchGrowX = 50;
constexpr float kIndexTouchGrowY = 10;
constexpr float kIndexChallengeExtra = 4;
// Dark, so the letters read on the light sky.
constexpr Color3 kIndexColour{31, 42, 86};

constexpr const char* kSearchFont = "Helvetica-Bold";
constexpr float kSearchSize = 30;
constexpr float kSearchTextLeft = 180;
// The bar's top edge: just under the top bar, so the bar ends where the table begins.
constexpr float kSearchBarBelowTop = 115;

// Height kept free of the table. A content height of 1136 gives a table of 836 starting at y 100;
// the challenge variant has no tabs to stay clear of, so it gets 936 starting at -3.
constexpr float kTableRoom = 300;
constexpr float kTableRoomChallenge = 200;
constexpr Vec2 kTableOrigin{2, 100};
constexpr Vec2 kTableOriginChallenge{2, -3};

constexpr const char* kLoadingText = "Loading friend list..";
constexpr const char* kNoFriendsText = "You dont have friends!";
constexpr const char* kNoMoreFriendsText = "You dont have any  more friends to send challenge !";

constexpr const char* kLookupTitle = "Quorvix";
constexpr const char* kNetworkErrorText = "Network Error";
constexpr const char* kUserMissingText = "Facebook User  not exit";
constexpr const char* kPlayFailedText = "Failed to send play request";
constexpr const char* kServerErrorTitle = "Failed";
constexpr const char* kServerErrorText = "Sever Error";
constexpr const char* kInvalidKeyTitle = "Failed";
constexpr const char* kInvalidKeyText = "Invalid ApiKey";
constexpr const char* kAlreadyPlayingTitle = "Quorvix Quest";
constexpr const char* kAlreadyPlayingText = "You are already playing against this player";

constexpr float kTapScale = 0.95f;
constexpr float kTapSeconds = 0.05f;

QVGameManager* manager() { return QVGameManager::sharedManager(); }

}  // namespace

// Compares bytes, so capitals come before small letters: "Zoe" sorts ahead of "adam".
// scrollToIndexCh walks the rows in this order, so the two must change together.
bool sort_list_callback(const StringDict* a, const StringDict* b) { return a->get("name") < b->get("name"); }

// Ignores case and compares only as many bytes as the shorter string has: "an" matches "Anna", and
// a name shorter than the typed text matches when the text begins with it. Empty text matches
// every name, which is how clearing the field brings the whole list back.
bool prefixMatches(const std::string& name, const std::string& text) {
    if (text.empty()) return true;
    const std::size_t n = std::min(name.size(), text.size());
    for (std::size_t i = 0; i < n; ++i) {
        // std::tolower is undefined for negative values, which the bytes of a UTF-8 name can be
        // where char is signed.
        const auto x = static_cast<unsigned char>(name[i]);
        const auto y = static_cast<unsigned char>(text[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

Scene* QVFacebookFriendListScreen::scene() { return sceneWithScreen<QVFacebookFriendListScreen>(); }

QVFacebookFriendListScreen* QVFacebookFriendListScreen::create() {
    return createAutoreleased<QVFacebookFriendListScreen>();
}

// Read from the manager at each call, not remembered by the screen, so the answer changes as soon
// as BackButton clears the flag. Asking does not create a manager; without one the screen is in
// its ordinary form.
bool QVFacebookFriendListScreen::inChallengeMode() const {
    QVGameManager* m = QVGameManager::sharedManagerIfExists();
    return m && m->friendPickerForChallenge;
}

float QVFacebookFriendListScreen::contentTop() const { return contentLayer->getContentSize().height; }

bool QVFacebookFriendListScreen::init() {
    if (!QVFacebookCommom::init()) return false;
    playTabSelected = true;
    background = addBackground();
    loadLabelMenu();

    const Size area = contentLayer->getContentSize();
    // Tabs along the bottom edge; the challenge variant shows the play list alone.
    // Each tab's word in its quiet look lies under its highlight, so the tab not chosen
    // still says what it is.
    const float tabOffset = area.width / 4;
    if (!inChallengeMode()) {
        const std::pair<const char*, float> words[] = {{"FaceBookFriendListScreen/play_btn.png", -tabOffset},
                                                       {"FaceBookFriendListScreen/invte_btn.png", tabOffset}};
        for (const auto& [picture, dx] : words)
            if (Sprite* word = Sprite::create(picture)) {
                contentLayer->addChild(word, kBarsZ);
                placeAtBottom(word, dx, 0);
            }
    }
    playHighlight = Sprite::create("FaceBookFriendListScreen/play_btn_hvr.png");
    inviteHighlight = Sprite::create("FaceBookFriendListScreen/invte_btn_hvr.png");
    contentLayer->addChild(playHighlight, kBarsZ);
    contentLayer->addChild(inviteHighlight, kBarsZ);
    // Each tab centred on its half of the window: a picture of the smallest bucket is a
    // fraction of a point wider than the half and would stand out past the edges.
    placeAtBottom(playHighlight, -tabOffset, 0);
    placeAtBottom(inviteHighlight, tabOffset, 0);
    inviteHighlight->setVisible(false);
    if (inChallengeMode()) {
        playHighlight->setVisible(false);
    } else {
        // The buttons lie one level above the highlights and use the same picture pressed or not:
        // which tab is chosen shows only through the highlight that switchTab turns on.
        tabMenu = coveringMenu(contentLayer, kBarsZ + 1);
        playTab = CommonMenuItem::create("FaceBookFriendListScreen/tabbg.png", "FaceBookFriendListScreen/tabbg.png",
                                         this, selMenu(&QVFacebookFriendListScreen::switchTab));
        inviteTab = CommonMenuItem::create("FaceBookFriendListScreen/tabbg.png", "FaceBookFriendListScreen/tabbg.png",
                                           this, selMenu(&QVFacebookFriendListScreen::switchTab));
        if (!playTab || !inviteTab) return false;
        // switchTab serves both buttons and tells them apart by these tags, so the names here and
        // there must stay the same.
        playTab->setTag(tagFromName("play"));
        inviteTab->setTag(tagFromName("invite"));
        tabMenu->addChild(playTab);
        tabMenu->addChild(inviteTab);
        placeAtBottom(playTab, -tabOffset, 0);
        placeAtBottom(inviteTab, tabOffset, 0);
    }

    // No banner shows on this screen: the bar sits at the very top.
    topBar = Sprite::create("FaceBookFriendListScreen/facebook_bar.png");
    contentLayer->addChild(topBar, kBarsZ);
    placeAtTop(topBar);
    Menu* barMenu = coveringMenu(topBar);
    // Back and home share one handler, so where they lead depends on how the screen was opened,
    // not on which of them was pressed.
    MenuItem* back = CommonMenuItem::create("rankScene/back_btn.png", "rankScene/back_btn_hvr.png", this,
                                            selMenu(&QVFacebookFriendListScreen::BackButton));
    MenuItem* home = CommonMenuItem::create("rankScene/home_btn.png", "rankScene/home_btn_hvr.png", this,
                                            selMenu(&QVFacebookFriendListScreen::BackButton));
    if (!back || !home) return false;
    barMenu->addChild(back);
    barMenu->addChild(home);
    // Half the button's own width plus 10 leaves a gap of 10 at the edge: a button 80 wide has its
    // centre 50 from the left.
    placeAtLeft(back, back->getContentSize().width / 2 + 10, 0);
    placeAtRight(home, -(home->getContentSize().width / 2 + 10), 0);

    // Runs after init has returned. By then search, called next, has made the table that the
    // arriving friends are loaded into.
    runLater(this, [this] { loadActivity(nullptr); });
    search(nullptr);
    return true;
}

// init counts on this when it places the top bar right at the upper edge.
bool QVFacebookFriendListScreen::needToAddBanner() { return false; }

// The base hook would ask for the friend list. This screen asks for it in loadActivity, so a login
// completed here must not start a second fetch.
void QVFacebookFriendListScreen::onCompleteLogin() {}

// ---- Leaving -------------------------------------------------------------------------

void QVFacebookFriendListScreen::onScreenBack() {
    // BackButton may replace the scene, so it runs later and not inside the key's own callback.
    runLater(this, [this] { BackButton(nullptr); });
}

void QVFacebookFriendListScreen::BackButton(Object*) {
    // Both mode fields on the manager outlive this screen, so they are put back here; a challenge
    // flag left set would open the next friend list in its challenge form.
    QVGameManager* m = manager();
    if (!m) return;
    m->pollNoticePending = true;
    m->friendPickerForChallenge = false;
    if (searchField) searchField->detachWithIME();
    // An origin of 1 leads to a newly made hub scene; with other values the screen is simply taken
    // off what it covers.
    if (m->friendScreenOrigin == 1) {
        m->friendScreenOrigin = 0;
        leaveFor(QVMultiPlayerScene::scene(), "the multiplayer hub");
        return;
    }
    uncover();
}

// ---- Lists ---------------------------------------------------------------------------

void QVFacebookFriendListScreen::loadActivity(Object*) {
    // Registers the screen with the host call; the indicator drawn next stays until
    // onCompleteLoadingFriendList or a cancelled login removes it.
    FetchFriendList();
    ActivtyIndicator::activityIndicatorOnScene(kLoadingText, this);
}

// The end of the base class's flow, reached with checked lists, with the host's own lists when the
// server's check was unusable, or with none. Sorting must come before loadFriendList, which copies
// the records in the order it finds them.
void QVFacebookFriendListScreen::onCompleteLoadingFriendList() {
    remove();
    sortList();
    loadFriendList();
    reinitlist();
    if (QVGameManager* m = manager()) m->Refresh(0);
}

void QVFacebookFriendListScreen::sortList() {
    auto sortArray = [](Array<StringDict>& list) {
        // The snapshot holds its own references, so the records survive the clear below and can be
        // put back. The stable sort keeps friends of the same name in the order they were
        // received.
        std::vector<Ptr<StringDict>> items = list.snapshot();
        std::stable_sort(items.begin(), items.end(), [](const Ptr<StringDict>& a, const Ptr<StringDict>& b) {
            return sort_list_callback(a.get(), b.get());
        });
        list.clear();
        for (auto& item : items) list.push(item.get());
    };
    sortArray(installedFriendList);
    sortArray(notInstalledFriendList);
}

const Array<StringDict>& QVFacebookFriendListScreen::currentTabList() const {
    return playTabSelected ? installedFriendList : notInstalledFriendList;
}

// Fills the table with the whole list of the current tab, dropping a search filter. It needs the
// table and both highlights, so it must not run before init has finished.
void QVFacebookFriendListScreen::loadFriendList() {
    displayedFriends.clear();
    if (installedFriendList.empty()) {
        // A challenge can only go to an installed friend, and there is no invite tab to fall back
        // on: the dialog's button leads out through BackButton.
        if (inChallengeMode()) {
            addDialog("", kNoMoreFriendsText, kMessageZ, selMenu(&QVFacebookFriendListScreen::BackButton));
            return;
        }
        // With nobody to play against, the invite tab is shown instead. This also holds when the
        // player taps the play tab: switchTab selects it and this step turns it back.
        playTabSelected = false;
        inviteHighlight->setVisible(true);
        playHighlight->setVisible(false);
    }
    for (const Ptr<StringDict>& record : currentTabList()) displayedFriends.push(record.get());
    if (displayedFriends.empty()) addDialog("", kNoFriendsText, kMessageZ);

    // The manager's friends are the installed ones on either tab, now in sorted order, and are not
    // narrowed by a search.
    if (QVGameManager* m = manager()) {
        m->friends.clear();
        for (const Ptr<StringDict>& record : installedFriendList) m->friends.push(record.get());
    }
    // The rows are reloaded before the offset is set, because the lowest offset depends on how
    // many rows there are.
    table->reloadData();
    reinitlist();
    remove();
}

// The table fills from the top down, so its lowest offset is the one that shows the first row.
void QVFacebookFriendListScreen::reinitlist() { table->setContentOffset(table->minContainerOffset()); }

void QVFacebookFriendListScreen::switchTab(Object* sender) {
    if (QVGameManager* m = manager()) m->playButtonClickSound();
    // A sender that is not a node gets tag 0 and is treated as neither tab. Tapping the tab
    // already chosen changes no highlight but still reloads its list.
    const auto* tab = dynamic_cast<Node*>(sender);
    const int tag = tab ? tab->getTag() : 0;
    if (tag == tagFromName("play") && !playTabSelected) {
        playHighlight->setVisible(true);
        inviteHighlight->setVisible(false);
        playTabSelected = true;
        logFlurryEvent("FB Opponent - Play");
    } else if (tag == tagFromName("invite") && playTabSelected) {
        playHighlight->setVisible(false);
        inviteHighlight->setVisible(true);
        playTabSelected = false;
        logFlurryEvent("FB Opponent - Invite");
    }
    // A new tab starts from its whole list, whatever the field still says.
    loadFriendList();
}

// ---- Alphabet index ----------------------------------------------------------------------

float QVFacebookFriendListScreen::indexStep() const {
    const float height = contentLayer->getContentSize().height;
    // The distance between two letters grows with the window. In bucket 2 a height of 1136 gives
    // 32 and 1200 gives 32 + 64/32 = 34; in the others 1024 gives 27 and 1105 gives 27 + 81/27 =
    // 30. The challenge variant adds 4 to either.
    float step = LayoutMetrics::resolutionType() == 2 ? 32 + std::fabs(height - 1136) / 32 : 27 + (height - 1024) / 27;
    if (inChallengeMode()) step += kIndexChallengeExtra;
    // The bucket follows the frame's pixels, not its shape: a short frame of the medium
    // bucket would run the letters into the tabs.
    return LayoutMetrics::fitHeight(step);
}

void QVFacebookFriendListScreen::loadLabelMenu() {
    indexMenu = coveringMenu(contentLayer, kIndexZ);
    const float size = LayoutMetrics::resolutionType() == 2 ? kIndexSizeMedium : kIndexSize;
    const float step = indexStep();
    const Size area = contentLayer->getContentSize();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        Label* label = Label::create(std::string(1, letter), kIndexFont, size);
        label->setColor(kIndexColour);
        MenuItemLabel* item = MenuItemLabel::create(label, this, selMenu(&QVFacebookFriendListScreen::scrollToIndex));
        if (!item) continue;
        // A finger-sized target around a small letter.
        const Size text = label->getContentSize();
        item->setContentSize(Size(text.width + kIndexTouchGrowX, text.height + kIndexTouchGrowY));
        // Growing the item leaves the label where it was, so it is centred again in the larger
        // area.
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        label->setPosition(Vec2(item->getContentSize().width / 2, item->getContentSize().height / 2));
        // The tag is the letter's character code, 65 for A to 90 for Z; scrollToIndex hands it on
        // as the letter to look for.
        item->setTag(letter);
        indexMenu->addChild(item);
        item->setAnchorPoint(Vec2(0.5f, 0.5f));
        // The place comes from the letter itself and not from a running count, so a letter that
        // could not be made leaves a gap and the others stay put.
        item->setPosition(Vec2(area.width - kIndexRight,
                               area.height - LayoutMetrics::fitHeight(kIndexTop) - step * static_cast<float>(letter - 'A')));
    }
}

void QVFacebookFriendListScreen::scrollToIndex(Object* sender) {
    if (const auto* item = dynamic_cast<Node*>(sender)) scrollToIndexCh(item->getTag());
}

// Brings the first displayed name beginning with the letter to the top, or a row near where it
// would stand. It works on displayedFriends, so during a search it moves within the matches; short
// lists are left alone.
void QVFacebookFriendListScreen::scrollToIndexCh(int letter) {
    const unsigned rows = static_cast<unsigned>(displayedFriends.size());
    if (rows < kIndexMinimumRows) return;
    // A scroll still running would otherwise go on moving the table away from the offset set
    // below.
    table->stopAnimatedContentOffset();
    const std::string letterText(1, static_cast<char>(letter));
    long count = 0;
    long mark = 0;
    char previous = '\0';
    bool found = false;
    for (const Ptr<StringDict>& record : displayedFriends) {
        const std::string name = record->get("name");
        const char first = name.empty() ? '\0' : name[0];
        // At the start of each group of equal first bytes, mark takes the last row of the group
        // before. With Ann, Bob and Dan, the letter C stops at Dan with mark 1, so the table goes
        // to Bob.
        if (first != previous) {
            previous = first;
            mark = count - 1;
        }
        // In sorted order no later name can begin with the letter. The unsigned cast puts the
        // bytes of non-ASCII names above Z, where the string comparison sorts them too.
        if (letter < static_cast<unsigned char>(first)) break;
        if (prefixMatches(name, letterText)) {
            found = true;
            break;
        }
        ++count;
    }
    if (!found) count = mark;
    // A first group that already lies past the letter: the top row stays first.
    count = std::max(0L, count);
    const Vec2 lowest = table->minContainerOffset();
    if (lowest.y > static_cast<float>(rows) * kRowHeight) return;
    // Each row further down raises the offset by one row height from the lowest. The cap at 0
    // keeps a letter near the end from pulling the last rows up past their resting place.
    const float y = std::min(0.0f, lowest.y + kRowHeight * static_cast<float>(count));
    table->setContentOffset(Vec2(lowest.x, y), false);
}

// ---- Search --------------------------------------------------------------------------------

void QVFacebookFriendListScreen::search(Object*) {
    const Size area = contentLayer->getContentSize();
    searchMenu = coveringMenu(contentLayer, kBarsZ);
    searchBar = CommonMenuItem::create("FaceBookFriendListScreen/f_search_bar.png",
                                       "FaceBookFriendListScreen/f_search_bar.png", this,
                                       selMenu(&QVFacebookFriendListScreen::startsearch));
    // Without the bar or its field the screen still works: the table is made below in either case,
    // and startsearch and BackButton check for the field.
    if (searchBar) {
        searchMenu->addChild(searchBar);
        placeAtTop(searchBar, 0, -kSearchBarBelowTop);
        searchField = TextField::create("", kSearchFont, kSearchSize);
        if (searchField) {
            searchField->setTextColor(Color3{0, 0, 0});
            searchField->setDelegate(this);
            searchBar->addChild(searchField);
            searchField->setAnchorPoint(Vec2(0, 0.5f));
            searchField->setPosition(Vec2(kSearchTextLeft, searchBar->getContentSize().height / 2));
        }
    }

    const bool challenge = inChallengeMode();
    const float width = background && background->getContentSize().width > 0 ? background->getContentSize().width
                                                                              : area.width;
    // Kept from going negative in a window lower than the room set aside for the bars.
    const float height = std::max(0.0f, area.height - (challenge ? kTableRoomChallenge : kTableRoom));
    table = TableView::create(this, Size(width, height));
    if (!table) return;
    table->setDirection(ScrollDirection::Vertical);
    table->setVerticalFillOrder(TableFillOrder::TopDown);
    table->setTableDelegate(this);
    contentLayer->addChild(table, kTableZ);
    table->setPosition(challenge ? kTableOriginChallenge : kTableOrigin);
}

void QVFacebookFriendListScreen::startsearch(Object*) {
    if (!searchField) return;
    searchField->setPlaceholder("");
    searchField->attachWithIME();
}

bool QVFacebookFriendListScreen::onTextFieldInsertText(TextField* field, const char* text, std::size_t len) {
    if (len == 1 && text[0] == '\n') return false;
    // Returning true refuses the text and false lets the field take it. A field already holding
    // kSearchLength characters takes no more, and the rows stay as they are.
    if (field->getCharCount() > kSearchLength - 1) return true;
    // The field does not hold the new text yet, so the filter gets the string as it will be after
    // the insertion.
    filterSearch(field->getString() + std::string(text, len));
    return false;
}

bool QVFacebookFriendListScreen::onTextFieldDeleteBackward(TextField* field, const char*, std::size_t len) {
    // The field removes a whole character; the search goes on without it.
    const std::string& typed = field->getString();
    // len counts bytes: removing the last letter of "Zoé" takes 2 of its 4 and leaves "Zo". The
    // smaller of the two sizes is used so that the subtraction cannot wrap around.
    filterSearch(typed.substr(0, typed.size() - std::min(len, typed.size())));
    return false;
}

// Always starts from the tab's full list, not from the rows shown, so deleting a character brings
// friends back. The copy keeps the sorted order the alphabet index needs.
void QVFacebookFriendListScreen::filterSearch(const std::string& text) {
    displayedFriends.clear();
    for (const Ptr<StringDict>& record : currentTabList())
        if (prefixMatches(record->get("name"), text)) displayedFriends.push(record.get());
    table->reloadData();
    reinitlist();
}

// ---- Friends -------------------------------------------------------------------------------

void QVFacebookFriendListScreen::sendInvitation(const std::string& facebookId, const std::string&) {
    // The host gets the id alone and no screen handle, so no answer comes back to this screen
    // through the registry.
    HostServices::active()->sendAppRequest(facebookId);
}

void QVFacebookFriendListScreen::sendPlayRequestInvitation(const std::string& facebookId, const std::string& name) {
    // requestNumber goes along with the request; lookupAnswerUsable compares it with the tag on
    // the answer.
    QVServerRequest::send(EndpointId::Getfacebookuserdetails, {facebookId}, this,
                          &QVFacebookFriendListScreen::onGamePlayRequestCompleted, requestNumber);
    ActivtyIndicator::activityIndicatorOnScene("Selecting " + name, this);
}

void QVFacebookFriendListScreen::remove() { ActivtyIndicator::PopIfActiveFromScene(this); }

// Without a handler the dialog gets no target either, so its button does nothing on this screen. A
// dialog that cannot be made is only logged, and the caller carries on.
void QVFacebookFriendListScreen::addDialog(const std::string& title, const std::string& message, int z,
                                           SelMenu okHandler) {
    if (DialogOk* dialog = DialogOk::create(title, message, okHandler ? this : nullptr, okHandler))
        addChild(dialog, z);
    else
        QVLOG("the message \"%s\" could not be shown", message.c_str());
}

// Decides whether an answer may be read and fills document if so. When it returns false the caller
// has nothing left to do: a failed request has already been reported here, while an answer for a
// screen that has gone or for another request is dropped without a message and leaves the
// indicator alone.
bool QVFacebookFriendListScreen::lookupAnswerUsable(Object* sender, HttpResponse* response,
                                                    rapidjson::Document& document) {
    if (!isRunning() || !response) return false;
    HttpRequest* request = response->getHttpRequest();
    // Only the answer to the lookup asked for last counts.
    if (!request || request->getTag() != std::to_string(requestNumber)) {
        QVLOG("a lookup answer for another request is dropped");
        return false;
    }
    if (!response->isSucceed()) {
        remove();
        addDialog(kLookupTitle, kNetworkErrorText);
        return false;
    }
    QVGameUtility::getResponseBuffer(sender, response, document);
    // A new rapidjson Document is null, so it is still null here when nothing was parsed into it;
    // that is reported like a failed connection.
    if (document.IsNull()) {
        remove();
        addDialog(kLookupTitle, kNetworkErrorText);
        return false;
    }
    return true;
}

void QVFacebookFriendListScreen::onGamePlayRequestCompleted(Object* sender, HttpResponse* response) {
    rapidjson::Document document(nullptr, 1024);
    if (!lookupAnswerUsable(sender, response, document)) return;
    QVJsonReader answer(document);
    // A missing msg becomes empty text and is no error. The refusals below are recognised by the
    // server's exact wording, so a change of a single character there would send them on to the
    // reading of the user.
    const std::string msg = answer.optString("msg").value_or("");
    if (msg == "Facebook user not exists") {
        addDialog(kLookupTitle, kUserMissingText);
        remove();
        return;
    }
    if (msg == "Invalid APIKey") {
        addDialog(kLookupTitle, kPlayFailedText);
        remove();
        return;
    }
    if (msg == "APIKey session out!!!") {
        addDialog(kServerErrorTitle, kServerErrorText);
        remove();
        return;
    }
    if (QVKeys::apiKey() == "0") addDialog(kInvalidKeyTitle, kInvalidKeyText, kMessageZ);
    runLater(this, [this] { remove(); }, kIndicatorHoldSeconds);
    QVJsonReader user = answer.object("user");
    const std::string userId = user.string("userId");
    const std::string name = user.string("name");
    const std::string thumbnail = user.string("facebookThumbnail");
    QVGameManager* m = manager();
    // Asked only after all the fields have been read and before any is used, so an incomplete user
    // never becomes a challenge.
    if (!answer.ok() || !m) {
        remove();
        addDialog(kLookupTitle, kPlayFailedText);
        return;
    }
    // A second challenge against the same player is not made; the player is told and stays on the
    // friend list.
    if (m->getChallengeForUserId(userId)) {
        addDialog(kAlreadyPlayingTitle, kAlreadyPlayingText);
    } else {
        // The challenge is made active before the topic selection is built, so it is already in
        // place when that scene is created.
        m->setActiveChallenge(Challenge::create(userId, name, thumbnail));
        coverWith(QVTopicSelectionScene::scene(), "the topic selection");
    }
    remove();
}

// ---- Table --------------------------------------------------------------------------------

Size QVFacebookFriendListScreen::cellSizeForTable(TableView*) {
    // The rows follow the background picture's width; without one the design width stands in.
    const float width = background ? background->getContentSize().width : LayoutMetrics::kDesignWidth;
    return Size(width - kRowWidthInset, kRowHeight);
}

unsigned QVFacebookFriendListScreen::numberOfCellsInTableView(TableView*) {
    return static_cast<unsigned>(displayedFriends.size());
}

TableViewCell* QVFacebookFriendListScreen::tableCellAtIndex(TableView*, unsigned idx) {
    // Guards the lookup below against an index beyond the current selection, which shrinks as the
    // player types.
    if (idx >= displayedFriends.size()) return nullptr;
    const StringDict* record = displayedFriends[idx];
    // The last argument is true on the invite tab, so each row is made for the tab it was loaded
    // under.
    FacebookFriendCell* cell = FacebookFriendCell::create(record->get("name"), record->get("id"), !playTabSelected);
    if (!cell) {
        QVLOG("row %u could not be made", idx);
        return nullptr;
    }
    cell->ownerScreen = this;
    return cell;
}

void QVFacebookFriendListScreen::tableCellTouched(TableView*, TableViewCell* touched) {
    auto* cell = dynamic_cast<FacebookFriendCell*>(touched);
    if (!cell) return;
    // The row shrinks to 0.95 and returns in 0.1 seconds altogether. The invitation does not wait
    // for that: it starts in the same call.
    cell->runAction(Sequence::create(ScaleTo::create(kTapSeconds, kTapScale), ScaleTo::create(kTapSeconds, 1.0f)));
    cell->facebookInvite();
}
