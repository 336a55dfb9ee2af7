#pragma once
// The quiz screen: one single-player level or one multiplayer turn, drawn from the round it
// drives (QVQuizRound holds the rules: order, answers, clock, scoring, extra time, coins and
// the end of the round). The screen lays the round out, turns taps, seconds and the
// get-more-time button into the round's events and shows what follows: the verdict on the
// buttons, the flying "+N" label and coin, the score count-up, "TimeOut", the coin dialog
// and the pause confirmation. At the end it hands the round's score on (the level-completed
// or the game-sent screen, as the round's ending says).
//
// The clock, the answer delays, the flying labels and coin and the score count-up are all
// timers and actions of this screen and its nodes: pausing the round freezes them together.
// The round is paused while the coin dialog or the pause confirmation is open, also while
// a screen pushed from them is on top.

#include <array>
#include <string>

#include "base/Ptr.h"
#include "menu/Menu.h"
#include "render/Label.h"
#include "render/Sprite.h"
#include "scene/Layer.h"

#include "Classes/QVQuizRound.h"
#include "Classes/QuorvixScene.h"

class CommonMenuItem;
class Dialog;
class QVDialog;

class QVQuestionBankScene : public QuorvixScene, public PausableScene {
public:
    // Seconds from a tap to the verdict, and from a tap to the next question or the end.
    static constexpr float kJudgeDelay = 0.3f;
    static constexpr float kHandOverDelay = 2.0f;
    static constexpr int kPauseDialogTag = 5555;
    static constexpr int kPauseDialogZ = 2;
    static constexpr int kCoinDialogZ = 20;

    static constexpr const char* kOptionPicture = "questionBank/option1_colm.png";
    static constexpr const char* kOptionPressedPicture = "questionBank/option1_colm_hvr.png";
    static constexpr const char* kOptionRightPicture = "questionBank/option1_colm_r_ans.png";
    static constexpr const char* kOptionWrongPicture = "questionBank/option1_colm_w_ans.png";
    static constexpr const char* kCoinPicture = "questionBank/coin.png";
    static constexpr const char* kPictureDirectory = "Geometry Images/";

    // A plain scene holding a new quiz over the questions already loaded (the manager's for
    // single player). nullptr, with a log line, when the round's questions are missing.
    static kite::Scene* scene();
    static QVQuestionBankScene* create();
    QVQuestionBankScene();
    bool init() override;

    // The round in play, as the screen draws it.
    const QVQuizRound& round() const { return round_; }

    // Entering the stage allows the back key again (unless a dialog is open) and, in single
    // player, logs the level start; a paused round stays paused.
    void onEnter() override;
    // Back key: the pause (or quit) confirmation at the next action update, when allowed.
    void onScreenBack() override;
    void onScenePause() override;
    // Whether the back key opens the pause (or quit) confirmation now.
    bool isBackAllowed() const { return backAllowed; }

    // --- Handlers ------------------------------------------------------------------------
    // Every second while the clock runs.
    void updateTimer(float dt);
    // An answer button (tag 1..4).
    void checkForCorrectAnswer(kite::Object* sender);
    // Per frame during the score count-up.
    void setscore(float dt);
    // The get-more-time button.
    void getMoreTime(kite::Object* sender);
    // The coin dialog's buttons: 1 free coins, 2 shop, anything else closes it.
    void buyCoins(kite::Object* sender);
    // Asks the round's current question afresh (its record read again, its answers
    // shuffled anew, a full clock) and shows it.
    void presentQuestion();

    // Freezes (or thaws) the timers and actions of this screen and of every node in it
    // except the dialogs, which keep working.
    void pauseRound();
    void resumeRound();
    bool isRoundPaused() const { return roundPaused_; }

    // --- Display -------------------------------------------------------------------------
    kite::Sprite* headerBar = nullptr;
    kite::Sprite* scoreColumn = nullptr;
    kite::Sprite* timeColumn = nullptr;
    kite::Sprite* coinColumn = nullptr;
    kite::Label* scoreLabel = nullptr;
    kite::BitmapLabel* timeLabel = nullptr;
    kite::Label* coinLabel = nullptr;
    kite::Sprite* answerPanel = nullptr;
    // The white card of the "Geometry" chapter; null in other chapters.
    kite::LayerColor* whiteLayer = nullptr;
    kite::Label* questionLabel = nullptr;
    kite::Label* counterLabel = nullptr;
    // Holds the question's picture; emptied for every question.
    kite::Node* questionLayer = nullptr;
    kite::Menu* answerMenu = nullptr;
    std::array<kite::MenuItemImage*, 4> answerButtons{};
    std::array<kite::Label*, 4> answerLabels{};
    CommonMenuItem* getMoreTimeButton = nullptr;
    QVDialog* coinDialog = nullptr;

    // Text of an answer button: at most 17 characters, then "..." (longer than 16).
    static std::string answerDisplayText(const std::string& answer);
    // Whether the answers need the small font: the first longer than 12 characters, or any
    // other longer than 13.
    static bool answersNeedSmallFont(const std::array<std::string, 4>& answers);

    // The "TimeOut" word grows to this scale, or less where the frame is too narrow for it
    // with kTimeOutMargin points at each edge; it stays that far below the banner too.
    static constexpr float kTimeOutScale = 4.5f;
    static constexpr float kTimeOutMargin = 20;

private:
    // What the round plays and how it ends, for the mode in play.
    static QVQuizRound::Setup roundSetup(bool multiplayer);

    // Layout and drawing.
    void buildLayout();
    void showQuestion();
    void placeQuestionPicture();
    void showClock();
    void showCoins(const char* format);
    void startPulse();
    void stopPulse();
    kite::Vec2 positionInScreen(kite::Node* node) const;

    // The round's flow.
    void scheduleClock();
    void timeOut();
    float timeOutScale() const;
    kite::Vec2 timeOutPlace() const;
    void judgeAnswer();
    void handOverQuestion();
    void loadNextQuestion();
    void goToLevelCompletedScene();
    void handOverScoreToChallenge();
    void showPoints(int points);
    void startCountUp();
    void finishCountUp();
    void flyCoin();
    void extraTimeShown();
    void showPauseDialog();
    void pauseConfirmed(kite::Object* sender);
    void pauseCancelled(kite::Object* sender);

    // Changes of screen.
    void leaveForLevelCompleted();
    void leaveForGameSent();
    void leaveForGameModes();
    void coverWithLevelList();
    void coverWithCoinScreen(int dialogTag);

    QVQuizRound round_;
    bool isMultiplayer = false;
    bool backAllowed = true;
    bool roundPaused_ = false;
    bool handedOver_ = false;
    // The score count-up of the last correct answer: from countUpBase_ by countUpPoints_.
    bool countingUp_ = false;
    float scoreTick = 0;
    int countUpBase_ = 0;
    int countUpPoints_ = 0;
    // Where the tapped answer button is: the flying score label and coin start there.
    kite::Vec2 answerPosition;
    kite::Vec2 questionLabelHome_;
    // The clock's place in its column; the "TimeOut" word moves away from it and back.
    kite::Vec2 timeHome_;
    float answerFontSize_ = 40;
};
