#include "Classes/QVQuestionBankScene.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include "actions/Action.h"
#include "core/Director.h"
#include "services/KeyValueStore.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVFreeCoin.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVGameSentScene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLevelCompletedScene.h"
#include "Classes/QVLevelSelectionScene.h"
#include "Classes/QVLoadingScene.h"
#include "Classes/QVLog.h"
#include "Classes/QVShopScreen.h"
#include "Classes/QVcoin.h"

using namespace kite;

namespace {

constexpr const char* kBarPicture = "Chapter_select_screen/addition_bar.png";
constexpr const char* kScoreColumnPicture = "questionBank/score_colm.png";
constexpr const char* kTimeColumnPicture = "questionBank/time_colm.png";
constexpr const char* kCoinColumnPicture = "questionBank/coin_colm.png";
constexpr const char* kPanelPicture = "questionBank/answer_colm.png";
constexpr const char* kMoreTimePicture = "questionBank/get_more_time_btn.png";
constexpr const char* kMoreTimePressedPicture = "questionBank/get_more_time_btn_hvr.png";
constexpr const char* kCoinPopupPicture = "questionBank/coin_buy_popup.png";
constexpr const char* kFreeCoinsButtonPicture = "questionBank/get_free_coins_btn.png";
constexpr const char* kBuyCoinsButtonPicture = "questionBank/buy_coins_btn.png";

constexpr const char* kLabelFont = "debussy.ttf";
constexpr const char* kQuestionFont = "Calibri Bold.ttf";
constexpr const char* kAnswerFont = "arlrdbd.ttf";

constexpr float kQuestionFontSize = 40;
constexpr float kLongQuestionFontSize = 39;
constexpr float kPictureQuestionFontSize = 30;
// Compared with the byte length of the text, not its character count, so accented letters bring
// the smaller size sooner. 159 bytes still get size 40, 160 get 39.
constexpr std::size_t kLongQuestionBytes = 159;
constexpr float kAnswerFontSize = 40;
constexpr float kSmallAnswerFontSize = 35;
constexpr std::size_t kAnswerShownCharacters = 17;
// Up to this many characters an answer is shown whole; a longer one is cut to
// kAnswerShownCharacters and gets dots.
constexpr std::size_t kAnswerTruncateAfter = 16;

constexpr Color3 kNavy{31, 42, 86};
// The flying "+N" and "+30" cross both the sky and the navy panel: orange reads on both.
constexpr Color3 kGainColour{255, 140, 20};

// Number of UTF-8 characters, and the byte length of the first `count` of them.
std::size_t characterCount(const std::string& s) {
    // Every UTF-8 character has exactly one byte that is not of the form 10xxxxxx, so counting
    // those bytes counts characters. "é" is C3 A9: C3 counts, A9 does not, which gives 1.
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Stops at the first byte of the character after the wanted ones, so a cut made here does not
// split a character. For "aéb" and count 2, "a" starts at 0, "é" at 1 and "b" at 3, so the result
// is 3. A text with no more than count characters gives its whole length.
std::size_t prefixBytes(const std::string& s, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == count) return i;
            ++seen;
        }
    }
    return s.size();
}

// The first zero is fixed text, so the result has the form mm:ss for times below ten minutes: 75
// seconds give "01:15". The seconds are padded, so 5 seconds give "00:05".
std::string clockText(int seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0%d:%02d", seconds / 60, seconds % 60);
    return buf;
}

const char* clockFont() {
    switch (LayoutMetrics::resolutionType()) {
        case 0: return "fonts/debussyBMFontIpad.fnt";
        case 3: return "fonts/debussyBMFontLow.fnt";
        default: return "fonts/debussyBMFont.fnt";
    }
}

// Verdict and pressed pictures are put on as the button's normal image, so they stay up without a
// finger on the button. unselected() then takes the button out of its pressed look, which would
// otherwise cover the new picture.
void showPicture(MenuItemImage* button, const char* picture) {
    button->setNormalImage(Sprite::create(picture));
    button->unselected();
}

}  // namespace


// --- Creation -------------------------------------------------------------------------

Scene* QVQuestionBankScene::scene() { return sceneWithScreen<QVQuestionBankScene>(); }

QVQuestionBankScene* QVQuestionBankScene::create() { return createAutoreleased<QVQuestionBankScene>(); }

QVQuestionBankScene::QVQuestionBankScene() = default;

// Gives the round a way to look up a question by record number instead of a copy of the questions.
// The lambdas capture nothing and answer null for a missing manager or challenge or a number out
// of range, so a caller must expect null.
QVQuizRound::Setup QVQuestionBankScene::roundSetup(bool multiplayer) {
    if (multiplayer) {
        // The active challenge is read when each question is asked, like the level's records.
        return QVQuizRound::challengeRound([](int record) -> const Questions* {
            QVGameManager* manager = QVGameManager::sharedManager();
            Challenge* challenge = manager ? manager->getActiveChallenge() : nullptr;
            if (!challenge || record < 0 || record >= Challenge::kQuestionCount) return nullptr;
            return &challenge->questions[static_cast<std::size_t>(record)];
        });
    }
    // The level's records are read from the manager whenever a question is asked, so a
    // manager replaced meanwhile (sign-out) is never read through a stale pointer.
    return QVQuizRound::levelRound([](int record) -> const Questions* {
        QVGameManager* manager = QVGameManager::sharedManager();
        if (!manager || record < 0 || record >= QVGameManager::kQuestionsPerLevel) return nullptr;
        return &manager->questions[static_cast<std::size_t>(record)];
    });
}

// Fails, and so yields no screen, when the base fails, when there is no manager or when a question
// of the round is missing. These checks come before anything is built or changed, so a refused
// round leaves the manager's clock flag and coins as they were.
bool QVQuestionBankScene::init() {
    if (!QuorvixScene::init()) return false;
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return false;
    // Read once. The dialogs and the choice of what to do on confirmation go by this member, so
    // they stay with the kind of round that was started.
    isMultiplayer = manager->isMultiplayer;

    // Every record the round may draw must be a playable question.
    QVQuizRound::Setup setup = roundSetup(isMultiplayer);
    // A result of 0 or more is the number of the first record that cannot be played; a negative
    // one means that none is missing. This must run before setup is moved into round_ below.
    const int missing = QVQuizRound::firstUnplayable(setup);
    if (missing >= 0) {
        QVLOG("%s round: question %d of chapter \"%s\" level %d is missing", isMultiplayer ? "multiplayer" : "single-player",
              missing, manager->currentChapter.c_str(), manager->currentLevel + 1);
        return false;
    }

    loadInterstitialAd();
    // A round left with the coin dialog open must not leave the next round's clock frozen.
    manager->quizClockRunning = true;
    // A balance below zero (a damaged progress file) starts the round at 0; INT_MIN takes
    // two credits.
    while (manager->coins < 0) manager->creditCoins(manager->coins == INT_MIN ? INT_MAX : -manager->coins);

    // Must come before showQuestion(), which reads the texts, the time and the question number
    // from round_.
    round_ = QVQuizRound(std::move(setup));

    buildLayout();
    // Only reads the current question from round_ and does not ask for one, so the new round must
    // already hold its first question. The layout must exist too, as the labels and buttons are
    // filled here.
    showQuestion();
    // The first picture goes up on the first frame on stage.
    schedule([this](float) { placeQuestionPicture(); }, "placeFirstPicture", 0, 0, 0);
    return true;
}

// --- Layout -----------------------------------------------------------------------------

void QVQuestionBankScene::buildLayout() {
    QVGameManager* manager = QVGameManager::sharedManager();
    Size win = Director::get()->getWinSize();
    const int bucket = LayoutMetrics::resolutionType();

    addBackground();

    headerBar = addTopBar(kBarPicture, 2);

    scoreColumn = Sprite::create(kScoreColumnPicture);
    timeColumn = Sprite::create(kTimeColumnPicture);
    coinColumn = Sprite::create(kCoinColumnPicture);
    headerBar->addChild(scoreColumn);
    headerBar->addChild(timeColumn);
    headerBar->addChild(coinColumn);
    placeAtLeft(scoreColumn, 14, 0);
    placeAtCenter(timeColumn);
    placeAtRight(coinColumn, -14, 0);

    // The column pictures carry their icon at the left end; the values sit right of it.
    const float valueShift = 26;
    scoreLabel = Label::create("0", kLabelFont, 30);
    scoreColumn->addChild(scoreLabel);
    placeAtCenter(scoreLabel, valueShift, 0);

    timeLabel = BitmapLabel::create(clockText(QVQuizRound::kSecondsPerQuestion), clockFont());
    timeColumn->addChild(timeLabel);
    placeAtCenter(timeLabel, valueShift, 0);
    timeHome_ = timeLabel->getPosition();

    coinLabel = Label::create(formatInt("%02d", manager->coins), kLabelFont, 30);
    coinColumn->addChild(coinLabel);
    placeAtCenter(coinLabel, valueShift, 0);

    answerPanel = Sprite::create(kPanelPicture);
    contentLayer->addChild(answerPanel);
    // Low enough that a question picture (20 points above the window's middle) stays on
    // the panel, with the lifted question text between the picture and the panel's top.
    // On a frame shorter than a phone's the panel shrinks with its texts, so it stays below
    // the top bar with the answers under it.
    placeAtCenter(answerPanel, 0, LayoutMetrics::fitHeight(90) + LayoutMetrics::fitHeight(bucket != 0 ? 45 : 0));
    const float panelScale = LayoutMetrics::fitScale(1);
    answerPanel->setScale(panelScale);
    Size panel = answerPanel->getContentSize();

    questionLabel = Label::create("", kQuestionFont, 45, Size(600, 400), HAlign::Center, VAlign::Center);
    counterLabel = Label::create("", kAnswerFont, 30);
    counterLabel->setAnchorPoint(Vec2(0, 1));
    if (manager->currentChapter == "Geometry") {
        // Geometry questions sit on a white card, so the pictures read clearly.
        whiteLayer = LayerColor::create(Color4{255, 255, 255, 255}, panel.width - 60, panel.height - 50);
        whiteLayer->ignoreAnchorPointForPosition(false);
        answerPanel->addChild(whiteLayer);
        placeAtCenter(whiteLayer);
        whiteLayer->addChild(questionLabel);
        placeAtCenter(questionLabel, 0, 10);
        questionLabel->setColor(kNavy);
        // The lifted question text takes the card's top; the counter sits in the lower
        // left corner, beside the picture.
        whiteLayer->addChild(counterLabel);
        counterLabel->setAnchorPoint(Vec2(0, 0));
        counterLabel->setPosition(Vec2(16, 12));
        counterLabel->setColor(kNavy);
    } else {
        answerPanel->addChild(questionLabel);
        placeAtCenter(questionLabel);
        answerPanel->addChild(counterLabel);
        counterLabel->setPosition(Vec2(28, panel.height - 20));
    }
    questionLabelHome_ = questionLabel->getPosition();

    questionLayer = Node::create();
    questionLayer->setContentSize(win);
    contentLayer->addChild(questionLayer, 1);

    answerMenu = coveringMenu(contentLayer, 3);

    const float panelBottom = answerPanel->getPositionY() - panel.height * panelScale / 2;
    const float firstRow = panelBottom - LayoutMetrics::fitHeight(80);
    // The answer buttons keep their size on every frame, and so the gap between their rows.
    const float rowGap = 115;
    const float columnOffset = 190;
    for (int k = 0; k < 4; ++k) {
        auto* button = MenuItemImage::create(kOptionPicture, kOptionPressedPicture, nullptr, nullptr);
        button->setTag(k + 1);
        button->setCallback([this](Object* sender) {
            Ptr<QVQuestionBankScene> keep(this);
            checkForCorrectAnswer(sender);
        });
        answerMenu->addChild(button);
        float x = win.width / 2 + (k % 2 == 0 ? -columnOffset : columnOffset);
        float y = firstRow - (k < 2 ? 0 : rowGap);
        button->setPosition(Vec2(x, y));
        Label* label = Label::create("", kAnswerFont, kAnswerFontSize);
        button->addChild(label, 1);
        placeAtCenter(label);
        answerButtons[static_cast<std::size_t>(k)] = button;
        answerLabels[static_cast<std::size_t>(k)] = label;
    }

    getMoreTimeButton = CommonMenuItem::create(kMoreTimePicture, kMoreTimePressedPicture, this,
                                               selMenu(&QVQuestionBankScene::getMoreTime));
    if (getMoreTimeButton) {
        answerMenu->addChild(getMoreTimeButton);
        placeAtBottom(getMoreTimeButton, 0, LayoutMetrics::fitHeight(50));
    }
}

// The middle of a node, in this screen's own coordinates, whatever parents and scales lie between.
// Flying labels and coins are children of the screen, so their start and end points must be given
// in this space.
Vec2 QVQuestionBankScene::positionInScreen(Node* node) const {
    Size s = node->getContentSize();
    return convertToNodeSpace(node->convertToWorldSpace(Vec2(s.width / 2, s.height / 2)));
}

// --- Entering and the back key -----------------------------------------------------

void QVQuestionBankScene::onEnter() {
    QuorvixScene::onEnter();
    // Entering the stage wakes every node; a round left paused under a dialog stays so.
    if (roundPaused_) pauseRound();
    // The back key works again, except while a dialog of the round is still open.
    if (!coinDialog && !getChildByTag(kPauseDialogTag)) backAllowed = true;
    // Sent on every entry of a single-player round, so coming back from a screen that covered the
    // quiz sends it again.
    if (!isMultiplayer)
        if (QVGameManager* manager = QVGameManager::sharedManager())
            logFlurryEvent("Start " + manager->currentChapter + formatInt(" Level %d ", manager->currentLevel + 1));
}

// backAllowed is the lock for the back key. It is cleared before the dialog is put off to a later
// step, so a second press in between does nothing; cancelling the dialog, or failing to make it,
// opens the lock again.
void QVQuestionBankScene::onScreenBack() {
    if (!backAllowed) return;
    backAllowed = false;
    stopPulse();
    runLater(this, [this] { showPauseDialog(); });
}

void QVQuestionBankScene::onScenePause() { onScreenBack(); }

// The wait between the key press and this call can bring changes, so the manager and an already
// open dialog are checked here again.
void QVQuestionBankScene::showPauseDialog() {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager || getChildByTag(kPauseDialogTag)) return;
    Dialog* dialog = isMultiplayer
                         ? Dialog::create("Quit Confirmation", "Are you sure you want to quit the  game?", this,
                                          selMenu(&QVQuestionBankScene::pauseConfirmed),
                                          selMenu(&QVQuestionBankScene::pauseCancelled))
                         : Dialog::create("Pause Confirmation", "Are you sure you want to Pause the  game?", this,
                                          selMenu(&QVQuestionBankScene::pauseConfirmed),
                                          selMenu(&QVQuestionBankScene::pauseCancelled));
    // With no dialog there is nothing to cancel, so the back key must be given back here or it
    // would stay dead.
    if (!dialog) {
        backAllowed = true;
        return;
    }
    if (!isMultiplayer && dialog->confirmItem) {
        // A paused level keeps its confirmation open under the level list, so that coming
        // back to it shows the question again.
        dialog->confirmItem->setCallback([this, dialog](Object*) {
            // Confirming a pause may put another screen on stage, so the quiz is kept alive until
            // the call returns.
            Ptr<QVQuestionBankScene> keep(this);
            pauseConfirmed(dialog);
        });
    }
    // The tag is how onEnter(), showPauseDialog() and coverWithLevelList() find the open dialog;
    // no pointer to it is kept.
    addChild(dialog, kPauseDialogZ, kPauseDialogTag);
    // The hold stops the round's own state and pauseRound() stops the timers and animations on
    // screen. pauseCancelled() undoes both.
    round_.hold(QVQuizRound::kPauseHold);
    pauseRound();
    int level = isMultiplayer ? manager->currentLevel : manager->currentLevel + 1;
    logFlurryEventWithParameter("Quit / Back", "chapterName", manager->currentChapter, "Level",
                                formatInt("%d ", level), "", "", "", "");
}

// A multiplayer round is given up for the game modes. A single-player round is only covered: its
// place is noted and the screen with its dialog stays beneath, still held. The stored level counts
// from 0.
void QVQuestionBankScene::pauseConfirmed(Object*) {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    if (isMultiplayer) {
        leaveForGameModes();
        return;
    }
    manager->pausedChapter = manager->currentChapter;
    KeyValueStore::get()->setInt(QVKeys::kPausedLevel, manager->currentLevel);
    coverWithLevelList();
}

// Also called directly by coverWithLevelList(), with a null sender. It does not close the dialog;
// that is left to whoever calls it.
void QVQuestionBankScene::pauseCancelled(Object*) {
    resumeRound();
    round_.release(QVQuizRound::kPauseHold);
    backAllowed = true;
}

void QVQuestionBankScene::pauseRound() {
    // Remembered so that onEnter() can pause the nodes again after entering has woken them.
    roundPaused_ = true;
    // Depth first over this screen, skipping dialogs (blocking layers) and what they hold.
    std::vector<Node*> pending{this};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        node->pauseSchedulerAndActions();
        for (Node* child : node->getChildren())
            if (!dynamic_cast<BlockingLayer*>(child)) pending.push_back(child);
    }
}

// Walks the same nodes as pauseRound(), with the same exception for dialogs. The flag goes down
// first, so a later onEnter() leaves the round running.
void QVQuestionBankScene::resumeRound() {
    roundPaused_ = false;
    std::vector<Node*> pending{this};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        node->resumeSchedulerAndActions();
        for (Node* child : node->getChildren())
            if (!dynamic_cast<BlockingLayer*>(child)) pending.push_back(child);
    }
}

// --- Showing a question ------------------------------------------------------------------

void QVQuestionBankScene::presentQuestion() {
    round_.ask();
    showQuestion();
}

// Brings the screen into line with the round's current question and clears what the last one left
// behind. It does not touch the picture: placeQuestionPicture() must follow, since it overrides
// the text size and place set here.
void QVQuestionBankScene::showQuestion() {
    // A count-up still running (very long frames) is settled before the next question.
    if (countingUp_) finishCountUp();
    // Takes away the pressed, right and wrong pictures of the question before.
    for (MenuItemImage* button : answerButtons) showPicture(button, kOptionPicture);
    stopPulse();
    scoreTick = 0;
    showClock();
    // Started afresh, so the first tick comes a full second after the question appears and not at
    // the rest of an older second.
    scheduleClock();

    counterLabel->setString(std::to_string(round_.questionNumber()) + "/" + std::to_string(round_.length()));

    const std::string& text = round_.questionText();
    // Undoes the lift and, with the next line, the small size that a picture question leaves on
    // the label.
    questionLabel->setPosition(questionLabelHome_);
    questionLabel->setFontSize(text.size() > kLongQuestionBytes ? kLongQuestionFontSize : kQuestionFontSize);
    questionLabel->setString(text);
    // An unfolding still running would fight the new one over the scale. The text then opens from
    // a flat line to full height in half a second.
    questionLabel->stopAllActions();
    questionLabel->setScaleX(1);
    questionLabel->setScaleY(0);
    questionLabel->runAction(EaseInOut::create(ScaleTo::create(0.5f, 1, 1), 2));

    const std::array<std::string, 4>& options = round_.optionTexts();
    // One size serves the four answers, so a single long one makes the others smaller too.
    answerFontSize_ = answersNeedSmallFont(options) ? kSmallAnswerFontSize : kAnswerFontSize;
    for (std::size_t k = 0; k < 4; ++k) {
        answerLabels[k]->setFontSize(answerFontSize_);
        answerLabels[k]->setString(answerDisplayText(options[k]));
        placeAtCenter(answerLabels[k]);
    }
}

// Counts characters, not bytes. An answer of 16 characters comes back unchanged; one of 20 keeps
// its first 17 and ends in "...".
std::string QVQuestionBankScene::answerDisplayText(const std::string& answer) {
    if (characterCount(answer) <= kAnswerTruncateAfter) return answer;
    return answer.substr(0, prefixBytes(answer, kAnswerShownCharacters)) + "...";
}

// Judges the full answers, before they are shortened. The first one has the lower limit: 13
// characters there ask for the small font, while the other three may have 13 and need 14 to do so.
bool QVQuestionBankScene::answersNeedSmallFont(const std::array<std::string, 4>& answers) {
    if (characterCount(answers[0]) > 12) return true;
    for (std::size_t k = 1; k < answers.size(); ++k)
        if (characterCount(answers[k]) > 13) return true;
    return false;
}

void QVQuestionBankScene::placeQuestionPicture() {
    if (round_.finished() || round_.picturePath().empty()) return;
    const bool prepared = round_.pictures() == QVQuizRound::Pictures::PreparedSprites;
    Node* picture = nullptr;
    if (prepared) {
        picture = QVLoadingScene::preparedPicture(round_.currentRecord());
        // The prepared sprite may still sit on an earlier round's question layer.
        if (picture && picture->getParent()) picture->removeFromParent(false);
    } else {
        picture = Sprite::create(std::string(kPictureDirectory) + round_.picturePath());
    }
    if (!picture) return;
    Size win = Director::get()->getWinSize();
    const bool smallBucket = LayoutMetrics::resolutionType() != 0;
    questionLayer->addChild(picture);
    picture->setAnchorPoint(Vec2(0.5f, 0.5f));
    float lift = smallBucket ? (prepared ? 25.0f : 35.0f) : 0.0f;
    picture->setPosition(Vec2(win.width / 2, win.height / 2 + LayoutMetrics::fitHeight(20) + LayoutMetrics::fitHeight(lift)));
    // The panel behind it is smaller on a short frame; so is the picture.
    if (LayoutMetrics::heightFit() < 1) picture->setScale(LayoutMetrics::fitScale(1));
    questionLabel->setFontSize(kPictureQuestionFontSize);
    questionLabel->setPosition(questionLabelHome_ + Vec2(0, prepared ? 140.0f : 130.0f));
}

// --- The clock ----------------------------------------------------------------------------

void QVQuestionBankScene::scheduleClock() {
    // Dropping the running timer first restarts its one-second count instead of keeping the old
    // one.
    unschedule(selUpdate(&QVQuestionBankScene::updateTimer));
    schedule(selUpdate(&QVQuestionBankScene::updateTimer), 1.0f);
}

void QVQuestionBankScene::showClock() { timeLabel->setString(clockText(round_.timeLeft())); }

void QVQuestionBankScene::showCoins(const char* format) {
    if (QVGameManager* manager = QVGameManager::sharedManager()) coinLabel->setString(formatInt(format, manager->coins));
}

// One beat takes a second: half to shrink to 0.8, half to grow back. The caller must see to it
// that no pulse is running, or two would work on the same scale.
void QVQuestionBankScene::startPulse() {
    if (!getMoreTimeButton) return;
    getMoreTimeButton->runAction(
        RepeatForever::create(Sequence::create(ScaleTo::create(0.5f, 0.8f), ScaleTo::create(0.5f, 1.0f))));
}

void QVQuestionBankScene::stopPulse() {
    if (!getMoreTimeButton) return;
    getMoreTimeButton->stopAllActions();
    // A pulse can be stopped anywhere between 0.8 and 1, so the full size is set by hand.
    getMoreTimeButton->setScale(1);
}

// One step of the clock per second. The manager's flag can stop it apart from the round's holds.
// The labels are refreshed before the state is looked at, so timeOut() has the last word on the
// time label.
void QVQuestionBankScene::updateTimer(float) {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager || !manager->quizClockRunning) return;
    if (!round_.tick()) return;
    showClock();
    showCoins("%02d");
    // Asking for no running action keeps pulses from piling up on later ticks. It also brings the
    // pulse back after a pause has stopped it, at the next tick that still finds the round in its
    // hurry.
    if (round_.hurry() && getMoreTimeButton && getMoreTimeButton->getNumberOfRunningActions() == 0) startPulse();
    if (round_.state() != QVQuizRound::State::Asking) timeOut();
}

void QVQuestionBankScene::timeOut() {
    stopPulse();
    if (getMoreTimeButton) getMoreTimeButton->setEnabled(false);
    // No tick may arrive during the announcement, as it would write the time over the word.
    unschedule(selUpdate(&QVQuestionBankScene::updateTimer));
    // A round that does not announce its last time-out is over at once.
    if (round_.finished()) {
        goToLevelCompletedScene();
        return;
    }
    // The word must be in place before the animation is built, because timeOutScale() and
    // timeOutPlace() measure the label as it is then.
    timeLabel->setString("TimeOut");
    timeLabel->stopAllActions();
    // Two seconds of growing and moving, one of fading, then the hand-over. It runs as an action
    // of the label, so pausing the round holds it up as well.
    timeLabel->runAction(Sequence::create(Spawn::create(ScaleTo::create(2.0f, timeOutScale()),
                                                        MoveTo::create(2.0f, timeOutPlace())),
                                          FadeOut::create(1.0f), CallFunc::create([this] { handOverQuestion(); })));
}

// The word grows to kTimeOutScale, or less when that would not fit across the frame with a
// margin at each edge.
float QVQuestionBankScene::timeOutScale() const {
    Size win = Director::get()->getWinSize();
    float width = timeLabel->getContentSize().width;
    // An empty label has no width to divide by.
    if (width <= 0) return kTimeOutScale;
    // With a frame 640 wide and a margin of 20, 600 points remain; a word 300 wide could then grow
    // to 2 at most.
    float room = win.width - 2 * kTimeOutMargin;
    return std::min(kTimeOutScale, room / width);
}

// Where the grown word sits, in its parent's space: across the middle of the frame, and
// low enough that its top stays below the banner.
Vec2 QVQuestionBankScene::timeOutPlace() const {
    Size win = Director::get()->getWinSize();
    Node* parent = timeLabel->getParent();
    Vec2 home = parent->convertToWorldSpace(timeHome_);
    float half = timeLabel->getContentSize().height * timeOutScale() / 2;
    float highest = win.height - LayoutMetrics::bannerHeightPoints() - kTimeOutMargin - half;
    Vec2 centre = convertToWorldSpace(Vec2(win.width / 2, std::min(home.y, highest)));
    return parent->convertToNodeSpace(centre);
}

// --- Answering -----------------------------------------------------------------------------

void QVQuestionBankScene::checkForCorrectAnswer(Object* sender) {
    if (!round_.answerAllowed()) return;
    auto* button = dynamic_cast<MenuItemImage*>(sender);
    // tap() has the last say on whether the answer counts, so a refused tap changes nothing on
    // screen.
    if (!button || !round_.tap(button->getTag() - 1)) return;
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->playButtonClickSound();
    stopPulse();
    // The question is closed to the clock from here on, so it cannot time out while the verdict is
    // due.
    unschedule(selUpdate(&QVQuestionBankScene::updateTimer));
    // The coin and the "+N" start from here once the verdict is in.
    answerPosition = positionInScreen(button);
    // Keeps the chosen button looking pressed until the verdict replaces the picture.
    showPicture(button, kOptionPressedPicture);
    runLater(this, [this] { judgeAnswer(); }, kJudgeDelay);
    // The extra-time offer ends with the answer, also on the last question.
    if (getMoreTimeButton) getMoreTimeButton->setEnabled(false);
    // Both delays count from the tap, not one from the end of the other, which is why
    // handOverQuestion() has to cope with a verdict that is still due.
    runLater(this, [this] { handOverQuestion(); }, kHandOverDelay);
}

void QVQuestionBankScene::judgeAnswer() {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    // A challenge turn pays its coins once, however often it is played.
    const QVGameManager::TurnCoins turnCoins(*manager, isMultiplayer);
    const QVQuizRound::Verdict verdict = round_.judge(*manager);
    if (verdict.chosen < 0) return;
    MenuItemImage* chosen = answerButtons[static_cast<std::size_t>(verdict.chosen)];
    if (verdict.correct) {
        showPicture(chosen, kOptionRightPicture);
        showCoins("%02d");
        runLater(this, [this] { flyCoin(); }, 0.2f);
        countUpBase_ = round_.totalScore() - verdict.points;
        countUpPoints_ = verdict.points;
        showPoints(verdict.points);
        return;
    }
    showPicture(chosen, kOptionWrongPicture);
    if (verdict.rightAnswer >= 0) showPicture(answerButtons[static_cast<std::size_t>(verdict.rightAnswer)], kOptionRightPicture);
}

void QVQuestionBankScene::flyCoin() {
    QVcoin* coin = QVcoin::create(kCoinPicture);
    addChild(coin, 10);
    coin->setPosition(answerPosition);
    // Half a second of flight, a second at rest on the coin column, then the coin removes itself.
    coin->runAction(Sequence::create(MoveTo::create(0.5f, positionInScreen(coinColumn)), DelayTime::create(1.0f),
                                     RemoveSelf::create()));
}

// --- Scoring ---------------------------------------------------------------------------------

void QVQuestionBankScene::showPoints(int points) {
    Label* label = Label::create(formatInt("+%d", points), kLabelFont, 40);
    label->setColor(kGainColour);
    addChild(label, 10);
    label->setPosition(answerPosition);
    // The count-up begins when the points reach the score column. It is scheduled on the screen
    // and not on this label, so the label can go right after starting it.
    label->runAction(Sequence::create(MoveTo::create(0.5f, positionInScreen(scoreColumn)), Hide::create(),
                                      CallFunc::create([this] { startCountUp(); }), RemoveSelf::create()));
}

void QVQuestionBankScene::startCountUp() {
    scoreTick = 0;
    countingUp_ = true;
    // An interval of 0 means a call on each frame.
    schedule(selUpdate(&QVQuestionBankScene::setscore), 0);
}

// Adds the points in proportion to the seconds passed. With 50 points on a base of 300, half a
// second gives an increment of 25 and shows 325; at 1.1 seconds the increment would be 55, more
// than 50, so finishCountUp() sets the final value.
void QVQuestionBankScene::setscore(float dt) {
    if (!countingUp_) return;
    scoreTick += dt;
    int increment = static_cast<int>(static_cast<float>(countUpPoints_) * scoreTick);
    if (increment > countUpPoints_) {
        finishCountUp();
        return;
    }
    scoreLabel->setString(formatInt("%d", countUpBase_ + increment));
}

// Takes the figure from the round, so the label ends exact however the frames fell. It also serves
// to cut the count short when the next question or the closing screen comes first.
void QVQuestionBankScene::finishCountUp() {
    countingUp_ = false;
    unschedule(selUpdate(&QVQuestionBankScene::setscore));
    scoreLabel->setString(formatInt("%d", round_.totalScore()));
}

// --- Extra time ------------------------------------------------------------------------------

void QVQuestionBankScene::getMoreTime(Object*) {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    logFlurryEventWithParameter(isMultiplayer ? "Click on GetmoreTime-MultiPlayer" : "Click on GetmoreTime-SinglePlayer",
                                "chapterName", manager->currentChapter, "Level",
                                formatInt("%d ", manager->currentLevel + 1), "", "", "", "");
    // Turned off before the round is asked, so a quick second tap cannot buy again. It comes back
    // with the end of the "+N" animation, a closed coin dialog or the next question.
    if (getMoreTimeButton) getMoreTimeButton->setEnabled(false);
    stopPulse();

    // The round decides on the offer and the price; only a lack of coins goes on past the switch
    // to the dialog.
    switch (round_.takeExtraTime(*manager)) {
        case QVQuizRound::ExtraTime::NotOffered: return;
        case QVQuizRound::ExtraTime::Added: {
            Size win = Director::get()->getWinSize();
            Label* extra = Label::create(formatInt("+%d", QVQuizRound::kExtraTimeSeconds), kLabelFont, 40);
            extra->setColor(kGainColour);
            addChild(extra, 10);
            extra->setPosition(Vec2(win.width / 2, 200));
            // extraTimeShown() follows after 0.6 seconds of rising and 0.1 of fading.
            extra->runAction(Sequence::create(MoveTo::create(0.6f, Vec2(win.width / 2, win.height - 300)),
                                              FadeOut::create(0.1f), CallFunc::create([this] { extraTimeShown(); }),
                                              RemoveSelf::create()));
            return;
        }
        case QVQuizRound::ExtraTime::NeedsCoins: break;
    }

    backAllowed = false;
    coinDialog = QVDialog::create(kCoinPopupPicture, "You need more coins for ", "this action",
                                  kFreeCoinsButtonPicture, kBuyCoinsButtonPicture, this,
                                  selMenu(&QVQuestionBankScene::buyCoins));
    // Nothing has been held yet, so only the back key and the button need restoring.
    if (!coinDialog) {
        backAllowed = true;
        if (getMoreTimeButton) getMoreTimeButton->setEnabled(true);
        return;
    }
    addChild(coinDialog, kCoinDialogZ);
    // Three things stop here: the round, the manager's clock flag and the nodes on screen. Closing
    // the dialog in buyCoins() restores the three; leaving one out would keep the quiz frozen.
    round_.hold(QVQuizRound::kCoinDialogHold);
    manager->quizClockRunning = false;
    pauseRound();
}

void QVQuestionBankScene::extraTimeShown() {
    // The offer comes back only while the question is still open: an answer given while
    // "+30" was rising has already closed it.
    if (getMoreTimeButton && round_.state() == QVQuizRound::State::Asking) getMoreTimeButton->setEnabled(true);
    showClock();
    showCoins("%d");
}

// Tells the dialog's buttons apart by tag; a sender that is not a node counts as the close button.
void QVQuestionBankScene::buyCoins(Object* sender) {
    auto* button = dynamic_cast<Node*>(sender);
    int tag = button ? button->getTag() : QVDialog::kCloseButtonTag;
    // Either coin button leaves the dialog open and the round held, so both are still there when
    // the quiz is uncovered.
    if (tag == QVDialog::kFirstButtonTag || tag == QVDialog::kSecondButtonTag) {
        coverWithCoinScreen(tag);
        return;
    }
    QVGameManager* manager = QVGameManager::sharedManager();
    backAllowed = true;
    resumeRound();
    round_.release(QVQuizRound::kCoinDialogHold);
    if (manager) manager->quizClockRunning = true;
    if (coinDialog) {
        // Removed at the next action update, not inside its own button's touch.
        coinDialog->runAction(RemoveAction::create());
        // Cleared at once although the dialog goes a little later, because onEnter() takes a set
        // pointer to mean that it is still open.
        coinDialog = nullptr;
    }
    if (getMoreTimeButton) getMoreTimeButton->setEnabled(true);
}

// --- Next question and the end -------------------------------------------------------------

void QVQuestionBankScene::handOverQuestion() {
    // One very long frame can bring the hand-over with the verdict still due: it comes first.
    if (round_.state() == QVQuizRound::State::Judging) judgeAnswer();
    // Read after the verdict above, which may have moved the round on. In any state but these two
    // the call does nothing, so a late or repeated one cannot skip a question.
    const QVQuizRound::State was = round_.state();
    if (was != QVQuizRound::State::HandingOver && was != QVQuizRound::State::TimedOut) return;
    if (round_.handOver() == QVQuizRound::State::Finished)
        goToLevelCompletedScene();
    else
        loadNextQuestion();
}

// Undoes what the time-out did to the clock label, which was enlarged, moved and faded. After an
// answered question the same steps simply fade the clock in again.
void QVQuestionBankScene::loadNextQuestion() {
    timeLabel->stopAllActions();
    timeLabel->setVisible(true);
    timeLabel->setOpacity(0);
    timeLabel->runAction(FadeIn::create(0.1f));
    timeLabel->setScale(1);
    timeLabel->setPosition(timeHome_);
    if (getMoreTimeButton) getMoreTimeButton->setEnabled(true);
    // Must come before placeQuestionPicture(), or the new picture would be removed with the old
    // one.
    questionLayer->removeAllChildren();
    showQuestion();
    placeQuestionPicture();
}

void QVQuestionBankScene::goToLevelCompletedScene() {
    // The round is left once, even if a second call arrives while the change of screen is under
    // way.
    if (handedOver_) return;
    handedOver_ = true;
    // The count-up is only the display of points the round has already counted.
    if (countingUp_) finishCountUp();
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    // Stored before either ending, so it is in place by the time another screen takes over.
    manager->lastLevelScore = round_.totalScore();
    switch (round_.ending()) {
        case QVQuizRound::Ending::GameSent:
            handOverScoreToChallenge();
            leaveForGameSent();
            return;
        case QVQuizRound::Ending::LevelCompleted:
            // Levels count from 0, so -1 can stand for no paused level.
            KeyValueStore::get()->setInt(QVKeys::kPausedLevel, -1);
            leaveForLevelCompleted();
            return;
    }
}

// Writes the total into the challenge before the quiz is left. Without an active challenge the
// score is only logged, and leaving goes on.
void QVQuestionBankScene::handOverScoreToChallenge() {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (Challenge* challenge = manager ? manager->getActiveChallenge() : nullptr)
        challenge->score = round_.totalScore();
    else
        QVLOG("no active challenge for the multiplayer score %d", round_.totalScore());
}

// --- Changes of screen -----------------------------------------------------------------------
// Every screen the quiz leaves for or covers itself with is reached from here.

void QVQuestionBankScene::leaveForLevelCompleted() {
    if (Scene* completed =
            QVLevelCompletedScene::scene(round_.totalScore(), round_.correctCount(), round_.wrongCount()))
        leaveFor(completed, "the level-completed screen");
}

void QVQuestionBankScene::leaveForGameSent() { leaveFor(QVGameSentScene::scene(), "the game-sent screen"); }

void QVQuestionBankScene::leaveForGameModes() {
    leaveFor(QVGameModeScene::scene(), "the game-mode screen");
}

void QVQuestionBankScene::coverWithLevelList() {
    // One confirmation, one level list: the screen stays locked until it is back on top.
    coverWith(QVLevelSelectionScene::scene(), "the level selection");
}

void QVQuestionBankScene::coverWithCoinScreen(int dialogTag) {
    // One tap, one screen on top: the dialog's buttons stay quiet until the quiz is back.
    if (dialogTag == QVDialog::kFirstButtonTag)
        coverWith(QVFreeCoin::scene(), "the free-coins screen");
    else
        coverWith(QVShopScreen::scene(), "the shop");
}
