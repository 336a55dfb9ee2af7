#pragma once
// The games list inside the multiplayer hub: one row per game of the manager's challenges,
// polled every 20 seconds while it is on the stage and a player is signed in, offline too,
// so it comes back by itself with the network. It shows the refreshing, offline (over the
// rows of the last good answer), signed-out and no-games states, and reports an expired
// session and signs the player out. A poll that changes no row leaves every node alone.

#include <string>
#include <unordered_map>

#include "base/Collections.h"
#include "base/Ptr.h"
#include "render/Label.h"
#include "render/Texture.h"
#include "widgets/TableView.h"

#include "Classes/Challenge.h"
#include "Classes/QVGamesListView.h"
#include "Classes/QuorvixScene.h"

class GameProgressCell;

class QVGameProgressScene : public QuorvixScene,
                            public kite::TableViewDataSource,
                            public kite::TableViewDelegate,
                            public QVGamesListView {
public:
    static constexpr float kPollSeconds = 20.0f;
    static constexpr float kCellWidth = 768;
    static constexpr float kCellHeight = 150;
    static constexpr int kTableZ = 2;
    static constexpr int kSessionExpiredZ = 10;
    static constexpr int kDialogZ = 5;

    static kite::Scene* scene();
    static QVGameProgressScene* create();
    ~QVGameProgressScene() override;
    bool init() override;

    // Offline, signed out, or the first poll and the 20-second timer.
    void onEnterTransitionDidFinish() override;
    // Unregisters from the poll before it can go away.
    void onExit() override;

    // The timer: one poll.
    void updateGame(float dt);
    // The session-expired dialog's OK: the signed-out state, and a second sign-out.
    void loadGuestDetalisIfSessionExpired(kite::Object* sender);

    // QVGamesListView (the poll's answers).
    void checkForSessionOut() override;
    void showStatus(const std::string& text, bool withOutline) override;
    void hideStatus() override;
    void showMessage(const std::string& text) override;
    void hideMessage() override;
    void hideSignedOut() override;
    void reloadTableView() override;
    void removeActivityIndicator() override;

    // Table data source and delegate.
    kite::Size cellSizeForTable(kite::TableView* table) override;
    kite::TableViewCell* tableCellAtIndex(kite::TableView* table, unsigned idx) override;
    unsigned numberOfCellsInTableView(kite::TableView* table) override;

    // A label of a row's text (font, size): texts repeat from row to row (the counts, "Me",
    // ":"), so each is drawn once and later labels of it show the same picture.
    kite::Label* rowLabel(const std::string& text, const std::string& font, float size);

    // Whether "Refreshing Games...." shows (a poll the player waits for is running): rows
    // ignore taps meanwhile. Offline, the rows of the last good answer stay live.
    bool isRefreshing() const;
    // Whether "No Network Connection" shows.
    bool isOffline() const;
    // The row's game in the manager's list.
    Challenge* challengeFor(const std::string& userId) const;

    kite::Array<Challenge> rows;  // the manager's challenges at the last reload
    kite::Label* statusLabel = nullptr;
    kite::Node* statusOutline = nullptr;
    kite::LayerColor* statusBand = nullptr;  // under the offline text over kept rows
    kite::Label* signedOutLabel = nullptr;
    kite::Label* messageLabel = nullptr;
    kite::TableView* table = nullptr;

private:
    // The rows made for each opponent, kept while the opponent stays in the list: a poll
    // that brings the same games again, or a row scrolled back into view, draws no text
    // again.
    std::unordered_map<std::string, kite::Ptr<GameProgressCell>> cellsByOpponent_;
    std::unordered_map<std::string, kite::Ptr<kite::Texture>> rowTexts_;
};
