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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Challenge.h"
#include "Classes/CoinAccount.h"
#include "Classes/QVGamesListView.h"
#include "Classes/Questions.h"
#include "base/Collections.h"
#include "base/Object.h"
#include "base/Ptr.h"
#include "services/HttpClient.h"

class QVGameManager : public kite::Object, public CoinAccount {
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
    // The instance if one exists; never creates one.
    static QVGameManager* sharedManagerIfExists();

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
    void creditCoins(int amount) override;
    // Takes `amount` coins when the balance holds them (true); otherwise changes nothing.
    bool spendCoins(int amount) override;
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
    // Writes the table and coins to the progress file, replacing it atomically, through
    // the disk writer: the next screen change waits until it is on disk. `saved` is called
    // with the write's result once it has run (on a later frame while the writer thread
    // runs); the return value is false only when the write ran at once and the progress is
    // not on disk. A write that fails is logged, written again at once and, failing again,
    // at later frame starts, until a write of the progress succeeds.
    bool saveLevelData(std::function<void(bool saved)> saved = nullptr);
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
    // The guest sign-in's last pair: "iosPushId" with the stored device token (the manager
    // and the leaderboard screen), or "androidPushId" with the stored push id, a fresh
    // random one when none is stored (the multiplayer hub).
    enum class GuestSigninForm { Ios, Android };
    // The leaderboard load that started the manager's guest sign-in, repeated when it
    // completes.
    enum class RankLoad { None, SinglePlayerCheck };

    // "Guest_" and the last six digits of a generator value.
    static std::string guestNameFor(long generatorValue);
    // A new guest name from the 48-bit generator, kept in username and stored as "userName".
    std::string makeGuestName();
    // Sends the guest sign-in for username in that form; the answer goes to handler.
    template <class T>
    bool sendGuestSignin(GuestSigninForm form, T* target, void (T::*handler)(kite::Object*, kite::HttpResponse*)) {
        return sendGuestSignin(form, target, kite::httpHandler(handler));
    }
    bool sendGuestSignin(GuestSigninForm form, kite::Object* target, kite::HttpRequest::Handler handler);
    // Guest sign-in for the leaderboards when the API key is "0"; nothing without network.
    // The load `repeat` runs again once the account exists.
    void guestLogin(RankLoad repeat = RankLoad::SinglePlayerCheck);
    void guestLoginCompleted(kite::Object* sender, kite::HttpResponse* response);
    // Stores the identity (user id, Facebook id, name, API key, picture address) and
    // flushes. Nothing else changes: games, active game and friends stay.
    bool resetUser(const std::string& userId, const std::string& facebookId, const std::string& facebookName,
                   const std::string& apiKey, const std::string& facebookUrl);
    // Signs out: signout sent, identity reset, progress and store saved, this manager
    // released and a fresh one made from the saved files. Call it as the last thing on
    // this instance: sharedManager() is another object afterwards.
    void logout();
    void LoginOutDone(kite::Object* sender, kite::HttpResponse* response);

    // ==== QVGameManagerChallenges.cpp: the games poll and the challenge list =========
    // A game older than this many whole days is dropped from the list (and discarded on
    // the server unless it is the opponent's turn).
    static constexpr long long kMaxGameAgeDays = 9;
    static constexpr long long kSecondsPerDay = 86400;

    // Keeps challenge (retained before the previous one is released).
    void setActiveChallenge(Challenge* challenge);
    // The first game of the list whose opponent is userId, or null.
    Challenge* getChallengeForUserId(const std::string& userId) const;
    // Registers the games list and polls; nothing while the API key is "0".
    void updateChallengeList(QVGamesListView* screen);
    // Sends the poll (a timer callback: dt is not used); nothing while the API key is "0".
    void Refresh(float dt = 0);
    // The poll's answer: rebuilds challenges and tells the registered list.
    void onGameRequestCompleted(kite::Object* sender, kite::HttpResponse* response);
    // Discards a stale game on the server; the answer is not looked at.
    void discardOnOldChallenge(Challenge* challenge);
    void discardOnOldChallengeDone(kite::Object* sender, kite::HttpResponse* response);

    // --- Finished turns kept until the server has them -------------------------------
    // A finished turn is kept, in memory and in the key-value store, until the server
    // acknowledges it; sent again, the same turn under the same id, from the game-sent
    // screen or by itself when the games list polls. A replay of a kept answer (the same
    // game played again before the first send got through) keeps the first turn.
    // The kept turn for the active challenge's round that just finished (made, or the one
    // kept for the same answered game), stored before anything is sent.
    KeptTurn keepFinishedTurn(Challenge& challenge);
    // The kept turns of the signed-in player.
    std::vector<KeptTurn> keptTurnsOfPlayer();
    // The server has the turn: it is kept no more.
    void turnAcknowledged(const std::string& turnUid);
    // Sends every kept turn of the signed-in player that is not already out; each one the
    // server acknowledges is dropped, then the games are polled (and, for a new challenge,
    // the opponent poked). Nothing while signed out.
    void resendKeptTurns();
    // The submitchallenge values of a kept turn, in the row's order after the API key,
    // its id last.
    static std::vector<std::string> submitValuesOf(const KeptTurn& turn);
    // Whether an answer to a submitchallenge ends the kept turn: the server's
    // acknowledgement (a decodable answer with status 200 and no session-out message), or
    // its refusal for good (a 4xx other than 401, 408 and 429).
    static bool acknowledges(kite::HttpResponse* response);

    // --- A challenge turn's coins, paid once -------------------------------------------
    // The correct-answer coins of a challenge turn are paid once, however often the turn is
    // replayed: the result screen announces the player's answer to a game, and the quiz
    // judges each answer of a multiplayer round inside a TurnCoins scope, which withholds
    // the credit of a turn paid before (a record kept in the key-value store).
    void beginChallengeTurn(const Challenge& challenge);
    class TurnCoins {
    public:
        TurnCoins(QVGameManager& manager, bool multiplayer);
        ~TurnCoins();
        TurnCoins(const TurnCoins&) = delete;
        TurnCoins& operator=(const TurnCoins&) = delete;

    private:
        QVGameManager& manager_;
    };
    bool turnCoinsPaid(const std::string& turnKey);

    // The categories a question download asks for: "" -> "1,2,3,4,5,6,7" (first mixed
    // bag), "111" -> "8,9,10,11,12,13,14,15" (second), any other id itself.
    static std::string questionCategoriesFor(const std::string& categoryId);
    // Downloads the six questions of the active challenge's topic and difficulty into its
    // questions 0..5 and sets currentChapter, showing "Loading questions...." meanwhile on
    // the running screen. loaded runs once they are in; a failure shows its dialog instead.
    // false (nothing sent) without an active challenge. The caller checks the network.
    bool getquestions(std::function<void()> loaded);

    // ==== QVGameManagerFriends.cpp: the Facebook friend list =========================
    // The ids of the installed friends, {"FrindList":[{"id":"..."},...]}, pretty-printed with
    // four spaces and replaced atomically, in the writable directory.
    static constexpr const char* kFriendListFile = "FacebookFrdList.json";
    static constexpr const char* kFriendListMember = "FrindList";

    // Appends a record {"id"} to friends for every element of the friend file, in order.
    // No file: nothing. A file that does not parse as a whole keeps the ids read before the
    // damage and is moved aside (FacebookFrdList.json.damaged); elements without a string
    // id are skipped. Never fails the start.
    void reloadFrdList();
    // Writes the friend file from these records' ids through the disk writer; false (and a
    // log line) when it could not be written, the old file then stays as it was (a queued
    // write's failure is only logged).
    static bool saveFriendList(const kite::Array<kite::StringDict>& records);
    // Every friend-list intake and every Facebook log-out goes through this: the friends
    // become these records (an empty list too) and the friend file is written once from them.
    // The file is the same as one rewritten after every friend of the intake.
    void setFriends(const kite::Array<kite::StringDict>& records);
    // The friend file's text for these records.
    static std::string friendListText(const kite::Array<kite::StringDict>& records);
    static std::string friendListPath();
    // The Facebook log-out step of logout: the host logs the player out of Facebook.
    static void logOutOfFacebook();

    // ==== QVGameManagerRankings.cpp: leaderboards ====================================
    // The silent single-player submission. None of these shows a message or touches an
    // activity indicator; failures are dropped.
    //
    // Asks the monthly single-player list for the player's row and submits total when it
    // beats the listed score (or the player is not listed). Signs a guest in first when
    // the API key is "0"; the check runs again once the account exists.
    void loadRankList(int total);
    void onLoadedRankList(kite::Object* sender, kite::HttpResponse* response);
    // Sends total to the single-player list; nothing for a total of 0 or without network.
    void submitScore(int total);
    void submitScoreDone(kite::Object* sender, kite::HttpResponse* response);
    // A listed score text as the check reads it: its leading decimal digits (saturating),
    // 0 when it does not start with one.
    static int listedScoreValue(const std::string& text);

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
    // The state knows no node or menu type: both are held as objects, and the toolkit and
    // the screens that fill them cast back (a menu item, sprites).
    // Re-enabled when the app returns to the foreground. Held so it cannot dangle.
    kite::Ptr<kite::Object> lastLinkItem;
    kite::Array<kite::Object> preloadImages;    // question pictures of the loading scene
    std::string randomOpponentId;
    kite::Ptr<Challenge> activeChallenge;       // replaced new-first: retain, then release
    kite::Array<Challenge> challenges;          // the player's games from polling
    kite::Array<kite::StringDict> friends;      // Facebook friend records ("name", "id")
    QVGamesListView* gameProgressScene = nullptr;  // not retained: unregisters itself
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


    // ==== Hooks filled by the screens and layers that come later ======================
    // The load that a pending manager guest sign-in repeats.
    RankLoad pendingRankLoad = RankLoad::None;
    // Runs that load again (the leaderboards set it; empty: nothing to repeat).
    std::function<void(RankLoad)> repeatRankLoad;
    // The Facebook log-out step of logout (tests may replace it; empty: none).
    static inline std::function<void()> facebookLoginOut = &QVGameManager::logOutOfFacebook;

    // What the manager's own requests (no screen made them: the questions download, its
    // guest sign-in) show the player on the running screen. GameApp has the toolkit fill
    // these at start-up (RequestFailure::fillPlayerNotices); empty ones show nothing.
    struct PlayerNotices {
        std::function<void(const std::string& text)> showWaiting;  // an activity indicator
        std::function<void()> endWaiting;                           // removes it
        std::function<void(const std::string& title, const std::string& message)> showFailure;
    };
    static PlayerNotices& playerNotices();

private:
    void loadKeptTurns();
    void saveKeptTurns();
    void resendDone(const std::string& turnUid, kite::HttpResponse* response);
    std::vector<KeptTurn> keptTurns_;
    bool keptTurnsLoaded_ = false;
    std::vector<std::string> turnsInFlight_;
    std::string turnInPlay_;          // "answer <challengeId>" announced by beginChallengeTurn
    bool turnCoinsWithheld_ = false;  // that turn's coins were paid before
    bool withholdCredits_ = false;    // inside a TurnCoins scope of a paid turn

    // The manager's guest sign-in for the leaderboard check, repeating the check after it.
    void rankGuestLogin();
    void keepDamagedLevelData(const std::string& path);
    void levelDataWritten(std::uint64_t save, bool ok);
    // Saves of the progress file queued and answered; whether the newest answer was a
    // failure (what is in memory is not on disk), how many failed in a row, and whether a
    // rewrite at a later frame start is asked for.
    std::uint64_t levelDataSaves_ = 0;
    std::uint64_t levelDataAnswered_ = 0;
    bool levelDataDirty_ = false;
    int levelDataFailures_ = 0;
    bool levelDataRetryQueued_ = false;
    // Lets a write's answer that comes after this manager has gone pass it by.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    void getquestionsCompleted(kite::HttpResponse* response, const std::function<void()>& loaded);
};
