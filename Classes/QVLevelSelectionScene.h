#pragma once
// The level selection of the current chapter: ten level buttons in a staggered grid of
// rows of 3, 2, 3 and 2, each with its lock, stars and best score from the chapter table.
// An open level starts through the loading screen and the quiz; the level left paused in
// this chapter brings that quiz back instead; a locked level explains how to open it.
// Pushed over a paused quiz, starting another level or going home releases that quiz; Back
// keeps it below the chapter selection, resumable from the same chapter and level.

#include "render/Label.h"
#include "render/Sprite.h"

#include "Classes/QuorvixScene.h"

class CommonMenuItem;
class ScrollableMenu;

class QVLevelSelectionScene : public QuorvixScene {
public:
    static constexpr int kLevelCount = 10;
    static constexpr int kLockWarningTag = 111;
    static constexpr int kLockWarningZ = 1;
    static constexpr const char* kLockWarningTitle = "Quorvix Quest";
    static constexpr const char* kLockWarningText = "Earn atleast one star in previous level to play this level.";
    // Grid: rows of three start this far left of the right edge, rows of two this far;
    // buttons are kColumnSpacing apart; rows kRowSpacing apart, the first one that far above
    // the middle (the large values outside the largest bucket).
    static constexpr float kRowOfThreeStart = 590;
    static constexpr float kRowOfTwoStart = 460;
    static constexpr float kColumnSpacing = 210;
    static constexpr float kRowSpacing = 190;
    static constexpr float kRowSpacingLarge = 220;
    static constexpr float kLargeButtonScale = 1.2f;
    // Stars and score below a button's centre.
    static constexpr float kStarsDrop = 12;
    static constexpr float kScoreDrop = 50;

    static kite::Scene* scene();
    static QVLevelSelectionScene* create();
    bool init() override;

    // Asks for the banner the first time in the run.
    void onEnter() override;
    // Back key: goBack at the next action update.
    void onScreenBack() override;

    // Button handlers.
    void loadLevel(kite::Object* sender);
    void goToHomeSceen(kite::Object* sender);
    void goBack(kite::Object* sender);

    // Picture of the level button for 0-based level i.
    static std::string levelPicture(int level, bool locked);
    static std::string starsPicture(int stars);

    kite::Sprite* background = nullptr;
    kite::Sprite* headerBar = nullptr;
    kite::Label* titleLabel = nullptr;
    ScrollableMenu* levelMenu = nullptr;
    CommonMenuItem* homeButton = nullptr;
    CommonMenuItem* backButton = nullptr;
    // Per level (0-based): its button, its stars (null when locked) and its score label.
    CommonMenuItem* levelButtons[kLevelCount] = {};
    kite::Sprite* levelStars[kLevelCount] = {};
    kite::Label* levelScores[kLevelCount] = {};

private:
    void buildGrid(int resolutionType);
    // Pushed over the quiz that the player paused (the only screen ever below this one).
    static bool coversPausedQuiz();
    // Another level or Home: the paused quiz below, if any, is released.
    void leaveLevelsFor(kite::Scene* next, const char* name);
};
