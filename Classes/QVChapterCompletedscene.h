#pragma once
// The celebration after the tenth level of a chapter: the chapter's badge spins in, its
// name and "Guru" appear under it, and the player moves on to the next chapter (after the
// last one, back to the first), replays the chapter from level 1, or shares the medal.
// The back key keeps the exit confirmation of every screen.

#include <string>

#include "render/Label.h"
#include "render/Sprite.h"

#include "Classes/QVCompletionScene.h"

class CommonMenuItem;
class MenuIteOpenLink;

class QVChapterCompletedscene : public QVCompletionScene {
public:
    static constexpr const char* kFont = "debussy.ttf";
    static constexpr const char* kBadgePicture = "LevelCompleted/Addition_guru_badge.png";
    static constexpr const char* kBadgeEffect = "starPartical2.plist";
    // The badge shrinks from this scale to 1 while it turns twice half round.
    static constexpr float kBadgeStartScale = 3;
    static constexpr float kBadgeSeconds = 1.6f;
    static constexpr float kLabelGrowSeconds = 0.5f;
    static constexpr float kLabelMoveSeconds = 0.3f;

    QVChapterCompletedscene();

    static kite::Scene* scene();
    static QVChapterCompletedscene* create();
    bool init() override;

    // The internal name of the chapter after `name` in the chapter list; the first chapter
    // follows the last, and an unknown name leads to the first.
    static std::string nextChapterName(const std::string& name);

    // After the badge animation: the two labels appear and move under the badge.
    void badgeAnimationDone();

    // --- Buttons (tweet, shop, rate, leaderboard and more games: QVCompletionScene) -----
    // Opens the host's own Facebook link rather than a share link.
    void facebookBragButton(kite::Object* sender);
    void menuButton(kite::Object* sender);
    void replayButton(kite::Object* sender);
    void nextButton(kite::Object* sender);

    kite::Sprite* background = nullptr;
    kite::Sprite* badge = nullptr;
    kite::Label* chapterLabel = nullptr;
    kite::Label* guruLabel = nullptr;
    MenuIteOpenLink* tweetItem = nullptr;
    CommonMenuItem* facebookBragItem = nullptr;
    CommonMenuItem* menuItem = nullptr;
    CommonMenuItem* replayItem = nullptr;
    CommonMenuItem* nextItem = nullptr;

private:
    void buildLayout();
    kite::Vec2 chapterLabelPlace_;
    kite::Vec2 guruLabelPlace_;
};
