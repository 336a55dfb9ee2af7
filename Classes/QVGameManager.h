#pragma once
// The game's process-wide state: the player's identity (from the key-value store), coins,
// the chapter table with every level's stars, best score and lock, the chapter and level in
// play, the questions of that level, the multiplayer games, the friend list and the flags
// one screen leaves for the next. Screens read and change the fields directly.
//
// One instance, made by the first sharedManager() call and replaced only at sign-out.
// Main thread only; no locks.
//
// The implementation is split by concern, one file per section below:
//   QVGameManager.cpp            life, identity, coins, init service, click sound
//   QVGameManagerProgress.cpp    chapter table, unlock rules, progress file
//   QVGameManagerQuestions.cpp   a single-player level's questions
//   QVGameManagerSession.cpp     sign-in and sign-out
//   QVGameManagerChallenges.cpp  the games poll and the challenge list
//   QVGameManagerFriends.cpp     the Facebook friend list
//   QVGameManagerRankings.cpp    leaderboard rows and score submission

#include <array>
#include <cstdint>
#include <string>

#include "Classes/Challenge.h"
#include "Classes/Questions.h"
#include "base/Collections.h"
#include "base/Object.h"
#include "base/Ptr.h"

namespace kite {
class HttpResponse;
class MenuItem;
class Node;
}  // namespace kite

class QVGameProgressScene;

class QVGameManager : public kite::Object {
public:
    using Questions = ::Questions;

    static constexpr int kChapterCount = 16;
    static constexpr int kLevelsPerChapter = 10;
    static constexpr int kQuestionsPerLevel = 15;
    // Scores that earn one, two and three stars; one star also opens the next level.
    static constexpr int kOneStarScore = 300;
    static constexpr int kTwoStarScore = 1000;
    static constexpr int kThreeStarScore = 2000;
    // Coins of a new player (no progress file yet).
    static constexpr int kStartingCoins = 100;
    // Progress and coins, in the writable directory.
    static constexpr const char* kLevelDataFile = "activegames.json";
    // Where an unreadable progress file is kept (a number is added when the name is taken).
    static constexpr const char* kDamagedSuffix = ".damaged";

    // One level of a chapter.
    struct LevelRecord {
        std::int32_t starCount = 0;  // 0..3, from the best score
        std::int32_t score = 0;      // best score; 0 when never played
        bool isLocked = true;
    };

    // One chapter: its internal name and its 10 levels (index 0..9).
    struct ChapterType {
        std::string name;
        std::array<LevelRecord, kLevelsPerChapter> levels;
    };

    // ==== QVGameManager.cpp: life, identity, coins, init service, click sound =========

    // --- Life ------------------------------------------------------------------------
    // The manager; created and initialised on first use (null only if that failed).
    static QVGameManager* sharedManager();
    // Releases the instance (sign-out, tests) without saving; the next sharedManager()
    // builds a fresh one from the saved files.
    static void purgeSharedManager();

    QVGameManager();
    ~QVGameManager() override;
    // Chapter defaults, stored progress and coins, interstitial-frequency request.
    bool init();

    // --- Identity (read from the key-value store on every call) ----------------------
    std::string getUserUUid();        // "userid", default "0"
    std::string getAPIKey();          // "apiKey", default "0"
    std::string getUserName();        // "facebookname", default ""
    std::string getfacebookUserId();  // "facebookid", default ""
    Challenge* getActiveChallenge() const { return activeChallenge.get(); }

    // --- Coins, init service, sound --------------------------------------------------
    // Credits bought coins while the shop accepts credits (logCoinPurchases) and logs the
    // purchase event. The balance reaches the disk at the next saveLevelData().
    void updateCoinsCount(int amount);
    // Every change of the balance goes through these two. A credit saturates at INT_MAX; a
    // negative amount is ignored.
    void creditCoins(int amount);
    // Takes `amount` coins when the balance holds them (true); otherwise changes nothing.
    bool spendCoins(int amount);
    // Analytics event name of a coin credit for the current mode, e.g.
    // "Buy 2500 Coins - $1.99 - Options".
    std::string coinPurchaseEventName(int amount) const;
    // Asks the init service how often interstitials show; the answer lands in
    // oncheckInterstitialfreq. No indicator, no error shown.
    void checkInterstitialfreq();
    void oncheckInterstitialfreq(kite::Object* node, kite::HttpResponse* response);
    void playButtonClickSound();

    // ==== QVGameManagerProgress.cpp: chapter table, unlock rules, progress file ======
    // Every level locked with no stars and score 0, names from the chapter list, then
    // levels 1-5 of every chapter unlocked.
    void initChapterArray();
    // Overlays the progress file onto the table and sets coins (100 without a file).
    void reLoadLevelData();
    // Writes the table and coins to the progress file, replacing it atomically.
    bool saveLevelData();
    // The progress file's text for the current table and coins (pretty, four spaces).
    std::string levelDataText() const;
    void setCurrentChapter(const std::string& name);
    // The chapter named currentChapter, or null.
    ChapterType* getChapterData();
    // The chapter with this internal name (exact), or null.
    ChapterType* getChapterDataForChapterName(const std::string& name);
    // Display name of currentChapter; "" when it names no chapter.
    std::string getChapterName();
    // Display name of the active challenge's topic.
    std::string getChapterNameForselectedChapterId();
    // Records a finished level of currentChapter/currentLevel: a new best sets score and
    // stars, 300 or more opens the next level, and the file is saved. Lower scores change
    // nothing.
    void setCurrentLevelScore(int score);
    // false for level 10 (one past the last); true for an unknown chapter or level.
    bool isLevelLocked(int level, const std::string& name);
    // Whether level index `level` of the chapter has at least one star.
    bool isChapterCleared(int level, const std::string& name);

    static int starsForScore(int score);
    // Full path of the progress file in the writable directory.
    static std::string levelDataPath();

    // ==== QVGameManagerQuestions.cpp: a single-player level's questions ==============
    // Loads the 15 questions of 0-based `level` of currentChapter from
    // "<currentChapter>Questions.json" and sets currentLevel. A missing or broken file or
    // level leaves empty questions, writes one log line and returns false.
    bool loadAllQuestionsForLevel(int level);

    // ==== QVGameManagerSession.cpp: sign-in and sign-out =============================
    // (guest sign-in, the reset of the player and logout come with the server session)

    // ==== QVGameManagerChallenges.cpp: the games poll and the challenge list =========
    // (setActiveChallenge, the poll's request and answer, old-challenge clean-up)

    // ==== QVGameManagerFriends.cpp: the Facebook friend list =========================
    // (the stored list "FacebookFrdList.json", loaded at initialisation)

    // ==== QVGameManagerRankings.cpp: leaderboards ====================================
    // (leaderboard rows and the single-player score submission)

    // ==== Fields, in declaration order ===============================================
    int currentLevel = 0;            // 0-based level in play or last chosen
    int lastLevelScore = 0;          // score of the last finished level (share texts)
    std::string pausedChapter;       // chapter of the level left paused
    std::string currentChapter;      // internal name, e.g. "Addition"
    int coins = 0;                   // set by reLoadLevelData
    bool isMultiplayer = true;
    bool fromOptions = false;
    bool newGameFromResult = false;
    bool bannerShown = false;
    // Re-enabled when the app returns to the foreground. Held so it cannot dangle.
    kite::Ptr<kite::MenuItem> lastLinkItem;
    kite::Array<kite::Node> preloadImages;      // question pictures of the loading scene
    std::string randomOpponentId;
    kite::Ptr<Challenge> activeChallenge;       // replaced new-first: retain, then release
    kite::Array<Challenge> challenges;          // the player's games from polling
    kite::Array<kite::StringDict> friends;      // Facebook friend records ("name", "id")
    QVGameProgressScene* gameProgressScene = nullptr;  // not retained
    bool challengeListActive = false;
    bool loadingSceneActive = false;
    bool friendPickerForChallenge = false;
    bool pollNoticePending = true;
    bool quizClockRunning = true;
    bool randomGame = true;
    bool logCoinPurchases = false;
    int friendScreenOrigin = 0;
    int pendingScore = 0;
    bool scoreNeedsSubmit = true;
    std::array<ChapterType, kChapterCount> chapters;
    std::array<Questions, kQuestionsPerLevel> questions;
    std::string username;            // guest name, "Guest_" and six digits
    std::string randomOpponentName;

private:
    void keepDamagedLevelData(const std::string& path);
};
