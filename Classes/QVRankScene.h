#pragma once
// The leaderboard screen: single-player scores or multiplayer wins, for the whole game or
// among the player's Facebook friends, daily, weekly or monthly. Each choice sends one
// request and the answer's rows replace the table; only the answer to the latest request
// is shown, so a slow answer to an earlier choice never lands under a later one.
//
// Without a Facebook link the friends list asks for one (the Facebook pop-up); without an
// account a guest is signed in silently. The server-error dialogs sign the player out.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/Collections.h"
#include "render/Label.h"
#include "render/Sprite.h"
#include "services/HttpClient.h"
#include "widgets/TableView.h"

#include "Classes/QVFacebookCommom.h"
#include "Classes/QVRankCell.h"
#include "Classes/RankList.h"

class CommonMenuItem;
class QVDialog;

class QVRankScene : public QVFacebookCommom, public kite::TableViewDataSource, public kite::TableViewDelegate {
public:
    static constexpr const char* kFont = "debussy.ttf";
    static constexpr const char* kTableFont = "Kronika.ttf";
    static constexpr const char* kSingleEndpoint = "getsingleplayerranking1";
    static constexpr const char* kMultiEndpoint = "getmultiplayerranking";
    static constexpr const char* kListLimit = "10";
    static constexpr float kRowHeight = 42;
    static constexpr int kPopupZ = 111;
    static constexpr int kAlertZ = 20000;
    static constexpr int kNoRankingZ = 200;
    static constexpr int kNoRankingOutlineZ = 20;
    static constexpr float kFacebookDelay = 0.1f;
    // Tags of the term, scope and mode buttons.
    static constexpr int kDailyTag = 1, kWeeklyTag = 2, kMonthlyTag = 3;
    static constexpr int kGlobalTag = 1, kFriendsTag = 2;
    static constexpr int kSinglePlayerTag = 1, kMultiplayerTag = 2;

    static kite::Scene* scene();
    static QVRankScene* create();
    ~QVRankScene() override;
    bool init() override;

    // The mode tabs, and the no-network message when offline.
    void onEnterTransitionDidFinish() override;
    // Answers that come after this are dropped.
    void onExit() override;
    // Back key: the indicator goes and the screen pops.
    void onScreenBack() override;
    bool needToAddBanner() override { return false; }
    // The Facebook flow's ends.
    void onCompleteLoadingFriendList() override;
    void FacebookCancel() override;

    // Buttons.
    void goBack(kite::Object* sender = nullptr);
    void goToHome(kite::Object* sender = nullptr);
    void goToLoadeGlobalRanklist(kite::Object* sender = nullptr);
    void goToFrdRankList(kite::Object* sender = nullptr);
    void goToloadtermBasedRanklist(kite::Object* sender);
    void switchPlayerMode(kite::Object* sender);
    // The Facebook pop-up's buttons, by tag: 1 Facebook, 3 close.
    void action(kite::Object* sender);

    // Loads the list the current mode, scope and term name.
    void setParameterToLoadRanking();
    void loadGlobalRanlList(const std::string& endpoint, const std::string& filter);
    void loadFriendRankList(const std::string& endpoint, const std::string& filter);
    // The answer to request `requestNumber`; answers to earlier requests are dropped.
    void onLoadedRankList(kite::Object* sender, kite::HttpResponse* response);
    void switchtab();
    void checkForNetWork() override;
    void addNoNetworkMessage();
    void addNoNetworkBox();
    // OK of the server-error dialogs: signed out of Facebook and the server, back.
    void resetServerData(kite::Object* sender = nullptr);
    void guestLogin();
    void guestLoginCompleted(kite::Object* sender, kite::HttpResponse* response);
    void updateStroke();
    void reinitlist();
    void loadNormalTableView();
    void addPlayerModeSwitchItems();
    void showFacebookPopup();

    // The friends list's "facebookIds": every friend's id followed by ",", then the
    // player's own Facebook id.
    static std::string friendIdsParameter();
    // The endpoint of the current mode.
    std::string rankEndpoint() const;
    // Number of the latest ranking request; an answer carrying another is stale.
    std::uint32_t latestRequest() const { return requestCount_; }

    // Table data source and delegate.
    kite::Size cellSizeForTable(kite::TableView* table) override;
    kite::TableViewCell* tableCellAtIndex(kite::TableView* table, unsigned idx) override;
    unsigned numberOfCellsInTableView(kite::TableView* table) override;
    void tableCellTouched(kite::TableView*, kite::TableViewCell*) override {}
    void scrollViewDidScroll(kite::ScrollView*) override {}

    // Fields in order.
    QVDialog* facebookPopup = nullptr;  // only while shown; the pop-up's parent holds it
    kite::Label* noRankingLabel = nullptr;
    kite::Node* noRankingOutline = nullptr;
    kite::TableView* tableView = nullptr;
    kite::Sprite* background = nullptr;
    CommonMenuItem* globalButton = nullptr;
    CommonMenuItem* friendsButton = nullptr;
    CommonMenuItem* monthlyButton = nullptr;
    CommonMenuItem* weeklyButton = nullptr;
    CommonMenuItem* dailyButton = nullptr;
    bool pendingGlobalLoad = false;
    kite::Array<RankList> rows;
    bool isGlobal = false;
    bool rankMultiplayer = false;
    std::string term = "daily";
    kite::Label* valueColumnLabel = nullptr;
    CommonMenuItem* singlePlayerTab = nullptr;
    CommonMenuItem* multiplayerTab = nullptr;
    CommonMenuItem* backButton = nullptr;
    CommonMenuItem* homeButton = nullptr;

private:
    // Sends the ranking request of that form; its answer counts only while it is the latest.
    void sendRankRequest(const std::string& endpoint, const std::string& facebookIds, const std::string& filter);
    void answerArrived(std::uint32_t number, kite::HttpResponse* response);
    // The selected look (the "_hvr" picture as the normal one) or the plain one.
    static void showSelected(CommonMenuItem* button, const char* plain, const char* selected, bool on);
    // What a row's cell shows, as a key.
    static std::string rowKey(const RankList& row);
    void removeIndicator();
    // Any indicator gone at once and this screen's showing text.
    void replaceIndicator(const char* text);
    // The server-error dialog whose OK signs out.
    void showServerError(const std::string& message);

    std::uint32_t requestCount_ = 0;
    bool leftStage_ = false;
    // Rows made, by what they show, kept while a list shows them: a row scrolled back into
    // view, or the same row in the next answer (switching back to a list), is not made
    // again.
    std::unordered_map<std::string, kite::Ptr<QVRankCell>> cellsByRow_;
    QVRankCell::TextPictures rowTexts_;
};
