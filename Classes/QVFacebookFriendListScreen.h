#pragma once
// The friend picker: the player's Facebook friends in two tabs, "play" (friends with the
// game and an account) and "invite" (the others), with an A to Z index and a prefix search.
// A friend on the play tab is looked up on the game server and a new game against them
// starts at the topic selection; a friend on the invite tab gets a Facebook invitation
// through the host. The lists arrive through the Facebook flow of the base screen.

#include <rapidjson/document.h>

#include <string>

#include "base/Collections.h"
#include "menu/Menu.h"
#include "menu/MenuItem.h"
#include "render/Sprite.h"
#include "services/HttpClient.h"
#include "widgets/TableView.h"
#include "widgets/TextField.h"

#include "Classes/QVFacebookCommom.h"

class FacebookFriendCell;

// a's "name" before b's, byte by byte (upper-case letters before lower-case ones).
bool sort_list_callback(const kite::StringDict* a, const kite::StringDict* b);
// Whether name and text agree, ignoring case, up to the end of the shorter one: an empty
// text matches every name, and a name that is itself a prefix of the text matches too.
bool prefixMatches(const std::string& name, const std::string& text);

class QVFacebookFriendListScreen : public QVFacebookCommom,
                                   public kite::TableViewDataSource,
                                   public kite::TableViewDelegate,
                                   public kite::TextFieldDelegate {
public:
    static constexpr float kRowHeight = 135;
    static constexpr float kRowWidthInset = 50;
    // Characters the search field holds at most.
    static constexpr std::size_t kSearchLength = 21;
    static constexpr int kDialogZ = 5;
    static constexpr int kMessageZ = 20;
    static constexpr int kTableZ = 2;
    static constexpr int kIndexZ = 3;
    static constexpr int kBarsZ = 4;
    // Fewer rows than this: the alphabet index does nothing.
    static constexpr unsigned kIndexMinimumRows = 5;
    static constexpr float kIndicatorHoldSeconds = 5;

    static kite::Scene* scene();
    static QVFacebookFriendListScreen* create();
    bool init() override;

    // --- QVFacebookCommom and QuorvixScene ------------------------------------------------
    void onScreenBack() override;
    void BackButton(kite::Object* sender) override;
    bool needToAddBanner() override;
    void onCompleteLogin() override;
    void onCompleteLoadingFriendList() override;

    // --- Lists ----------------------------------------------------------------------------
    void loadActivity(kite::Object* sender);
    void switchTab(kite::Object* sender);
    void loadFriendList();
    void sortList();
    // Back to the top row.
    void reinitlist();

    // --- Alphabet index -------------------------------------------------------------------
    void loadLabelMenu();
    void scrollToIndex(kite::Object* sender);
    void scrollToIndexCh(int letter);
    // The distance between two letters of the index on this frame.
    float indexStep() const;

    // --- Search ---------------------------------------------------------------------------
    void search(kite::Object* sender);
    void startsearch(kite::Object* sender);
    void filterSearch(const std::string& text);
    bool onTextFieldInsertText(kite::TextField* field, const char* text, std::size_t len) override;
    bool onTextFieldDeleteBackward(kite::TextField* field, const char* text, std::size_t len) override;

    // --- Friends --------------------------------------------------------------------------
    void sendInvitation(const std::string& facebookId, const std::string& name);
    void sendPlayRequestInvitation(const std::string& facebookId, const std::string& name);
    virtual void onGamePlayRequestCompleted(kite::Object* sender, kite::HttpResponse* response);
    // Removes this screen's activity indicator.
    void remove();

    // --- Table ----------------------------------------------------------------------------
    kite::Size cellSizeForTable(kite::TableView* table) override;
    kite::TableViewCell* tableCellAtIndex(kite::TableView* table, unsigned idx) override;
    unsigned numberOfCellsInTableView(kite::TableView* table) override;
    void tableCellTouched(kite::TableView* table, kite::TableViewCell* cell) override;

    // The list of the tab shown.
    const kite::Array<kite::StringDict>& currentTabList() const;
    bool inChallengeMode() const;

    // --- Fields, in order -----------------------------------------------------------------
    kite::Array<kite::StringDict> displayedFriends;
    kite::TableView* table = nullptr;
    kite::Sprite* background = nullptr;
    kite::Menu* searchMenu = nullptr;
    kite::TextField* searchField = nullptr;
    bool playTabSelected = true;
    int requestNumber = 0;
    kite::Sprite* playHighlight = nullptr;
    kite::Sprite* inviteHighlight = nullptr;

    // Not in the list above: the nodes tests and the tour reach.
    kite::Menu* indexMenu = nullptr;
    kite::Menu* tabMenu = nullptr;
    kite::MenuItem* playTab = nullptr;
    kite::MenuItem* inviteTab = nullptr;
    kite::MenuItem* searchBar = nullptr;
    kite::Sprite* topBar = nullptr;

protected:
    // A one-button dialog over this screen.
    void addDialog(const std::string& title, const std::string& message, int z = kDialogZ,
                   kite::SelMenu okHandler = nullptr);
    // The reading of a lookup answer shared by both screens: false (and the indicator
    // removed, a dialog shown) when the answer is stale, failed or does not parse.
    bool lookupAnswerUsable(kite::Object* sender, kite::HttpResponse* response, rapidjson::Document& document);
    // The top of the content layer in its own coordinates.
    float contentTop() const;
};
