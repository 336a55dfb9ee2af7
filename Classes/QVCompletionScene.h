#pragma once
// What the level-completed and chapter-completed screens share: the buttons that leave the
// round behind (the shop and the leaderboard pushed over the screen; rating, sharing and
// the maker's other games opened through the host once the network is there), the
// one-button message and the start of a new quiz behind the loading screen. Each screen
// lays the buttons out itself and says what its rating is logged as and which result its
// shares show.

#include <functional>
#include <string>

#include "menu/Menu.h"

#include "Classes/QuorvixScene.h"

class CommonMenuItem;
class MenuIteOpenLink;

class QVCompletionScene : public QuorvixScene {
public:
    static constexpr const char* kMessageTitle = "Quorvix";
    static constexpr int kMessageZ = 20;
    // Seconds between a tap on a rating or sharing button and leaving for the link.
    static constexpr float kLinkDelay = 0.1f;
    // The row of small buttons near the bottom: its height and the space between buttons.
    static constexpr float kIconRowY = 95;
    static constexpr float kIconGap = 30;
    static constexpr const char* kFacebookShareEvent = "Facebook Share -Single Player ";
    static constexpr const char* kTwitterShareEvent = "Twitter Share - Single Player";
    // The pictures of the four buttons both screens have.
    static constexpr const char* kShopPicture = "LevelCompleted/cart_icon.png";
    static constexpr const char* kRatePicture = "LevelCompleted/rat_us_icon.png";
    static constexpr const char* kLeaderboardPicture = "LevelCompleted/blank_icon.png";
    static constexpr const char* kMoreGamesPicture = "LevelCompleted/w_icon.png";

    // --- Buttons shared by both screens ------------------------------------------------
    void shopButton(kite::Object* sender);
    void leaderboardButton(kite::Object* sender);
    void rateButton(kite::Object* sender);
    // Share this screen's result (score or medal) on Twitter or through Facebook's share link.
    void twitterButton(kite::Object* sender);
    void facebookButton(kite::Object* sender);
    void moreGamesButton(kite::Object* sender);

    CommonMenuItem* shopItem = nullptr;
    MenuIteOpenLink* rateItem = nullptr;
    CommonMenuItem* leaderboardItem = nullptr;
    CommonMenuItem* moreGamesItem = nullptr;

protected:
    // What the shared buttons do differently on the two screens.
    struct Sharing {
        const char* rateEvent;  // the analytics name of a rating
        // The share link of the result shown: the level's score or the chapter's medal.
        std::string (*shareAddress)(const std::string& feed, int score);
    };
    explicit QVCompletionScene(Sharing sharing);

    // A button (an open-link one locks the screen when tapped) added to menu.
    CommonMenuItem* addButton(kite::Menu* menu, const char* picture, kite::SelMenu handler);
    MenuIteOpenLink* addLinkButton(kite::Menu* menu, const char* picture, kite::SelMenu handler);
    // With network: after kLinkDelay, `event` is logged and `open` leaves for the link;
    // without, the no-network dialog.
    void openLinkLater(const char* event, std::function<void()> open);

    // "Quorvix" / text, one button.
    void showMessage(const std::string& text);
    // A new quiz over the questions the manager holds, behind the loading screen titled
    // `title` and "Level <level>" (1-based); the no-quiz message when the round cannot be made.
    void startQuiz(const std::string& title, int level);
    // The same after loading the questions of 0-based `level` of the current chapter.
    void loadAndStartQuiz(const std::string& title, int level);

private:
    Sharing sharing_;
};
