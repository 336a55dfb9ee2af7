#pragma once
// The quiz: one single-player level (10 of the level's 15 questions in random order) or one
// multiplayer turn (the challenge's 6 questions). Each question shows its text, an optional
// picture and four shuffled answers against a 25-second clock; a correct answer scores ten
// points per second left (at most 250) and one coin; 30 more seconds cost 10 coins. The
// round ends on the level-completed screen (single player) or the game-sent screen
// (multiplayer).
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

#include "Classes/QuorvixScene.h"
#include "Classes/Questions.h"

class CommonMenuItem;
class Dialog;
class QVDialog;

class QVQuestionBankScene : public QuorvixScene, public PausableScene {
public:
    static constexpr int kSinglePlayerQuestions = 10;
    static constexpr int kMultiplayerQuestions = 6;
    static constexpr int kCandidateQuestions = 15;
    static constexpr int kSecondsPerQuestion = 25;
    static constexpr int kPointsPerSecond = 10;
    static constexpr int kMaxQuestionScore = 250;
    static constexpr int kExtraTimeSeconds = 30;
    static constexpr int kExtraTimeCoins = 10;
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

    // Entering the stage allows the back key again (unless a dialog is open) and, in single
    // player, logs the level start; a paused round stays paused.
    void onEnter() override;
    // Back key: the pause (or quit) confirmation at the next action update, when allowed.
    void onScreenBack() override;
    void onScenePause() override;

    // --- The round ---------------------------------------------------------------
    // Shows question questionIndex with fresh buttons, answers and a full clock.
    void presentQuestion();
    // Puts the current question's picture (if any) on the question layer.
    void placeQuestionPicture();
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
    void loadNextQuestion();
    void goToLevelCompletedScene();

    // --- Pause and quit --------------------------------------------------------------
    void showPauseDialog();
    void pauseConfirmed(kite::Object* sender);
    void pauseCancelled(kite::Object* sender);
    // Freezes (or thaws) the timers and actions of this screen and of every node in it
    // except the dialogs, which keep working.
    void pauseRound();
    void resumeRound();
    bool isRoundPaused() const { return roundPaused_; }

    // --- Round state -------------------------------------------------------------------
    std::array<int, kCandidateQuestions> questionOrder{};
    int questionIndex = 0;
    int timeLeft = kSecondsPerQuestion;
    int questionScore = 0;
    int totalScore = 0;
    int correctCount = 0;
    int wrongCount = 0;
    bool answerAllowed = true;
    bool backAllowed = true;
    float scoreTick = 0;
    kite::Vec2 answerPosition;
    std::array<std::string, 4> optionTexts;
    std::string questionText;
    std::string correctAnswerText;
    bool isMultiplayer = false;
    // Questions of a round: 10 in single player, 6 in multiplayer.
    int roundLength() const { return isMultiplayer ? kMultiplayerQuestions : kSinglePlayerQuestions; }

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

private:
    const Questions* roundQuestion(int record) const;
    void buildLayout();
    void scheduleClock();
    void showClock();
    void showCoins(const char* format);
    void startPulse();
    void stopPulse();
    void timeOut();
    void judgeAnswer();
    void addScore();
    void startCountUp();
    void finishCountUp();
    void flyCoin();
    void extraTimeShown();
    void handOverScoreToChallenge();
    kite::Vec2 positionInScreen(kite::Node* node) const;

    int chosenTag_ = 0;
    bool countingUp_ = false;
    bool roundPaused_ = false;
    bool roundOver_ = false;
    kite::Vec2 questionLabelHome_;
    float answerFontSize_ = 40;
};
