#pragma once
// One row of the games list: the opponent's picture, name and counts, and the button of
// the game's state (play, accept, poke, decline, or a disabled play for a game the player
// declined), plus the discard button of a new challenge.

#include <string>

#include "menu/MenuItem.h"
#include "render/Label.h"
#include "render/Sprite.h"
#include "services/HttpClient.h"
#include "widgets/TableView.h"

class Challenge;
class CommonMenuItem;
class QVGameProgressScene;
class ScrollableMenu;

// What a row shows and what its main button does, decided from the game's statuses in
// the order of the enum's comment.
enum class GameRowKind {
    PlayerTurn = 0,        // the player's turn in a running series: play
    NewChallenge = 1,      // a new challenge to the player: accept, or discard
    OpponentTurn = 2,      // waiting for the opponent: poke
    OpponentDeclined = 3,  // the opponent declined: decline (remove) it
    PlayerDeclined = 4,    // the player declined: no working button
};

// Checked first to last: opponent declined, player declined, opponent's turn, no previous
// game (new challenge), otherwise the player's turn.
GameRowKind gameRowKindOf(const Challenge& challenge);

// The picture of a player or an opponent at an address, showing the placeholder until it
// has loaded. Every profile picture of the games list is made here.
kite::Sprite* createProfilePicture(const std::string& address, const std::string& placeholder);

class GameProgressCell : public kite::TableViewCell {
public:
    static constexpr int kNameLength = 20;
    static constexpr int kButtonsTouchPriority = -10;
    static constexpr int kButtonsZ = 9;
    static constexpr int kAnswerDialogZ = 5;
    static constexpr const char* kRowPicture = "GameProgressscene/colm1.png";
    static constexpr const char* kPicturePlaceholder = "GameProgressscene/img_thumb.png";

    // A row for the opponent userId in list (which it keeps as gameProgressScene and whose
    // drawn texts it shares; may be null). Even and odd rows show the same row picture.
    static GameProgressCell* create(const std::string& name, const std::string& win, const std::string& loss,
                                    GameRowKind kind, const std::string& thumbnail, bool evenRow,
                                    const std::string& userId, QVGameProgressScene* list = nullptr);
    using kite::TableViewCell::init;  // the plain init() stays in sight beside this one
    bool init(const std::string& name, const std::string& win, const std::string& loss, GameRowKind kind,
              const std::string& thumbnail, bool evenRow, const std::string& userId, QVGameProgressScene* list);

    // The same row shown again with new texts: true when it could be (the same kind and
    // picture address), false when the row has to be made anew.
    bool reuseFor(const std::string& name, const std::string& win, const std::string& loss, GameRowKind kind,
                  const std::string& thumbnail);

    // Main button of the player's turn, a new challenge and the opponent's turn.
    void playOrPokeButtonAction(kite::Object* sender);
    // Main button of a game the opponent declined.
    void declinedButtonAction(kite::Object* sender);
    // Discard button of a new challenge (and the decline above).
    void discardButtonAction(kite::Object* sender);
    void discardButtonActionDone(kite::Object* sender, kite::HttpResponse* response);
    void pokeActionDone(kite::Object* sender, kite::HttpResponse* response);

    // Fields, in order.
    std::string userId;  // the opponent's: the row's game is found by it
    GameRowKind kind = GameRowKind::PlayerTurn;
    bool isPlay = true;  // the main button plays (false: it pokes)
    QVGameProgressScene* gameProgressScene = nullptr;  // not retained: the list owns the table

    std::string thumbnail;  // the opponent's picture address as the poll gave it
    kite::Sprite* rowPicture = nullptr;
    kite::Sprite* profilePicture = nullptr;
    kite::Label* nameLabel = nullptr;
    kite::Label* meLabel = nullptr;
    kite::Label* winLabel = nullptr;
    kite::Label* colonLabel = nullptr;
    kite::Label* lossLabel = nullptr;
    kite::Label* stateLabel = nullptr;  // "New Challenge", "Opponent declined" or "challenge  declined"
    ScrollableMenu* buttons = nullptr;
    kite::MenuItem* mainButton = nullptr;
    CommonMenuItem* discardButton = nullptr;

private:
    // Whether a poll is running on the owning list (its status shows): taps wait for it.
    bool listIsRefreshing() const;
};
