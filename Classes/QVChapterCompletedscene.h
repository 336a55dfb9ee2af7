#pragma once
// The celebration after the tenth level of a chapter: the chapter's badge spins in, its
// name and "Guru" appear under it, and the player moves on to the next chapter (after the
// last one, back to the first), replays the chapter from level 1, or shares the medal.
// The back key keeps the exit confirmation of every screen.

#include <string>

#include "render/Label.h"
#include "render/Sprite.h"

#include "Classes/QuorvixScene.h"

class CommonMenuItem;
class MenuIteOpenLink;

class QVChapterCompletedscene : public QuorvixScene {
public:
    static constexpr const char* kFont = "debussy.ttf";
    static constexpr const char* kBadgePicture = "LevelCompleted/Addition_guru_badge.png";
    static constexpr const char* kBadgeEffect = "starPartical2.plist";
    // The badge shrinks from this scale to 1 while it turns twice half round.
    static constexpr float kBadgeStartScale = 3;
    static constexpr float kBadgeSeconds = 1.6f;
    // Seconds between a tap on a rating or sharing button and leaving for the link.
    static constexpr float kLinkDelay = 0.1f;
    // The row of small buttons near the bottom: its height and the space between buttons.
    static constexpr float kIconRowY = 95;
    static constexpr float kIconGap = 30;
    static constexpr float kLabelGrowSeconds = 0.5f;
    static constexpr float kLabelMoveSeconds = 0.3f;

    static kite::Scene* scene();
    static QVChapterCompletedscene* create();
    bool init() override;

    // The internal name of the chapter after `name` in the chapter list; the first chapter
    // follows the last, and an unknown name leads to the first.
    static std::string nextChapterName(const std::string& name);

    // After the badge animation: the two labels appear and move under the badge.
    void badgeAnimationDone();

    // --- Buttons ---------------------------------------------------------------------
    void tweetButton(kite::Object* sender);
    void facebookBragButton(kite::Object* sender);
    void menuButton(kite::Object* sender);
    void replayButton(kite::Object* sender);
    void nextButton(kite::Object* sender);
    void shopButton(kite::Object* sender);
    void rateButton(kite::Object* sender);
    void leaderboardButton(kite::Object* sender);
    void moreGamesButton(kite::Object* sender);

    kite::Sprite* background = nullptr;
    kite::Sprite* badge = nullptr;
    kite::Label* chapterLabel = nullptr;
    kite::Label* guruLabel = nullptr;
    MenuIteOpenLink* tweetItem = nullptr;
    CommonMenuItem* facebookBragItem = nullptr;
    CommonMenuItem* menuItem = nullptr;
    CommonMenuItem* replayItem = nullptr;
    CommonMenuItem* nextItem = nullptr;
    CommonMenuItem* shopItem = nullptr;
    MenuIteOpenLink* rateItem = nullptr;
    CommonMenuItem* leaderboardItem = nullptr;
    CommonMenuItem* moreGamesItem = nullptr;

private:
    void buildLayout();
    void showMessage(const std::string& text);
    void startQuiz(const std::string& title);
    void tweetNow();
    void bragNow();
    void rateNow();
    kite::Vec2 chapterLabelPlace_;
    kite::Vec2 guruLabelPlace_;
};
