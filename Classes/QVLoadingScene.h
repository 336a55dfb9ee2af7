#pragma once
// The loading screen shown between a selection screen and the quiz: three lines of text, a
// progress bar that fills in three seconds (whatever the frame rate) and then hands over
// to the quiz scene it was given. Question pictures announce themselves with
// "imageLoaded"; each announcement lets the bar go 0.1 further, so the screen leaves only
// once the pictures are ready. The back key does nothing here.

#include <string>

#include "base/Ptr.h"
#include "render/Label.h"
#include "widgets/Slider.h"

#include "Classes/QuorvixScene.h"

class QVLoadingScene : public QuorvixScene {
public:
    static constexpr const char* kImageLoaded = "imageLoaded";
    static constexpr const char* kPlaceholderPicture = "multiplayer scene/img_thumb.png";
    static constexpr const char* kTrackPicture = "questionBank/loadng_bg.png";
    static constexpr const char* kFillPicture = "questionBank/loadng_fil.png";
    static constexpr const char* kFont = "debussy.ttf";
    static constexpr float kFontSize = 38;
    // Seconds for the shown progress to cross the whole bar.
    static constexpr float kFillSeconds = 3;
    // How far each "imageLoaded" lets the bar go.
    static constexpr float kStepPerPicture = 0.1f;
    static constexpr float kFirstTarget = 0.1f;
    static constexpr float kBarStart = 0.002f;
    // Placeholder pictures prepared for a single-player round (one per question record).
    static constexpr int kPlaceholderCount = 15;

    // A plain scene holding a new loading screen that replaces itself with nextScene when
    // done. The screen keeps nextScene until it has switched to it. nullptr (and a log line)
    // when nextScene is null.
    static kite::Scene* scene(const std::string& title, const std::string& subtitle, const std::string& note,
                              kite::Scene* nextScene);
    // A new quiz round (QVQuestionBankScene) behind a new loading screen; nullptr (with a
    // log line) when the round's questions are missing.
    static kite::Scene* sceneWithQuiz(const std::string& title, const std::string& subtitle,
                                      const std::string& note);
    // What a screen that starts a level shows when the round cannot be made (the question
    // file is missing or gives fewer than 15 questions): one button, over that screen.
    static constexpr const char* kNoQuizTitle = "Quorvix";
    static constexpr const char* kNoQuizText = "The questions of this level could not be loaded";
    static constexpr int kNoQuizZ = 20;
    static void addNoQuizDialog(QuorvixScene* screen);
    static QVLoadingScene* create(const std::string& title, const std::string& subtitle, const std::string& note,
                                  kite::Scene* nextScene);
    bool initWithTexts(const std::string& title, const std::string& subtitle, const std::string& note,
                       kite::Scene* nextScene);

    // Prepares the pictures, then advances the bar every frame.
    void onEnterTransitionDidFinish() override;
    // Leaving the stage for any reason ends the loading state and the observer.
    void onExit() override;
    // The back key is ignored while loading.
    void onScreenBack() override {}

    // Registers for "imageLoaded" and fills the manager's preloadImages.
    void prepareImages();
    // The picture prepared for question record `record` of a multiplayer round, or nullptr
    // when there is none (no such record, or its download failed: the question is then
    // shown without a picture).
    static kite::Node* preparedPicture(int record);
    // Where a question picture that is not among the resources is downloaded from.
    static std::string questionPictureAddress(const std::string& imagePath);
    // One "imageLoaded": the target grows by 0.1.
    void imageLoaded(kite::Object* sender);
    // Per frame: the shown progress follows the target at 1/3 of the bar per second; past
    // the end the quiz takes over.
    void updateProgress(float dt);

    float targetProgress = kFirstTarget;
    float shownProgress = 0;
    kite::Ptr<kite::Scene> nextScene;

    kite::Label* titleLabel = nullptr;
    kite::Label* subtitleLabel = nullptr;
    kite::Label* noteLabel = nullptr;
    kite::Label* loadingLabel = nullptr;
    kite::Slider* progressBar = nullptr;

private:
    // Placeholders that announce themselves at once (single player; a multiplayer round
    // without an active challenge).
    void preparePlaceholders(int count);
    void prepareMultiplayerPictures();
    void finishLoading();
    void stopObserving();
    bool prepared_ = false;
    bool finished_ = false;
};
