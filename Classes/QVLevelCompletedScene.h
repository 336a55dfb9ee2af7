#pragma once
// The end of a single-player level: records the score (best score, stars, the next level's
// unlock), shows this round's stars with their effect, the right and wrong counts and the
// points counting up, and leads on: next level, replay, the level list, another chapter,
// the shop, the leaderboard, rating, sharing and the maker's other games.

#include <string>

#include "render/Label.h"
#include "render/Sprite.h"

#include "Classes/QVCompletionScene.h"

class CommonMenuItem;
class MenuIteOpenLink;

class QVLevelCompletedScene : public QVCompletionScene {
public:
    static constexpr const char* kFont = "debussy.ttf";
    static constexpr const char* kStarEffect = "starPartical.plist";
    // Seconds before the first filled star grows, and between one star and the next.
    static constexpr float kFirstStarDelay = 0.15f;
    static constexpr float kStarInterval = 0.5f;
    static constexpr float kStarGrowSeconds = 0.15f;
    static constexpr int kMaxShownCount = 10;

    QVLevelCompletedScene();

    // A plain scene with the screen for a round of `score` points with `correct` right and
    // `wrong` wrong (or timed-out) answers. Records the score at once.
    static kite::Scene* scene(int score, int correct, int wrong);
    static QVLevelCompletedScene* create(int score, int correct, int wrong);
    bool initWithScore(int score, int correct, int wrong);

    // Back to the level list, like the menu button.
    void onScreenBack() override;

    // Stars of a score: 3 from 2000, 2 from 1000, 1 from 300.
    static int getStarCount(int score);
    // Sum of the best scores of every level in the saved level-data file; false when there
    // is no readable file.
    static bool savedScoreTotal(int& total);
    // Hands the saved total to the manager's single-player leaderboard check.
    static void submitLeaderboardTotal(int total);

    // Per frame while the points count up.
    void countUpPoints(float dt);

    // --- Buttons (shop, rate, sharing, leaderboard and more games: QVCompletionScene) ----
    void menuButton(kite::Object* sender);
    void replayButton(kite::Object* sender);
    void nextButton(kite::Object* sender);
    void changeTopicButton(kite::Object* sender);

    int levelScore = 0;
    float countUpTime = 0;
    int correctShown = 0;
    int wrongShown = 0;
    // The leaderboard total read at creation (-1 without a level-data file).
    int leaderboardTotal = -1;

    kite::Label* titleLabel = nullptr;
    kite::Label* pointsLabel = nullptr;
    kite::Sprite* starOutlines[3] = {};
    kite::Sprite* filledStars[3] = {};
    CommonMenuItem* menuItem = nullptr;
    CommonMenuItem* replayItem = nullptr;
    CommonMenuItem* nextItem = nullptr;
    CommonMenuItem* changeTopicItem = nullptr;
    MenuIteOpenLink* facebookItem = nullptr;
    MenuIteOpenLink* twitterItem = nullptr;

private:
    void buildLayout();
    void goToLevelList();
};
