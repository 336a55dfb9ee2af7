/*
 * Prepares the pictures of a round behind a progress bar, then moves on to a scene that was handed
 * in ready-made. Work starts once the entry transition has ended: each picture that is ready, or
 * has failed, raises targetProgress, and updateProgress moves the bar after it frame by frame
 * until finishLoading leaves. The manager's loadingSceneActive flag is up from initialisation
 * until loading finishes or the screen is left, and preparePlaceholders announces its pictures
 * only while it is up. The pictures go into the manager's list in question order, where
 * preparedPicture finds them by index.
 */
#include "Classes/QVLoadingScene.h"

#include "core/Director.h"
#include "render/Sprite.h"
#include "services/NotificationCenter.h"

#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLog.h"
#include "Classes/QVPictureSprite.h"
#include "Classes/QVSettings.h"
#include "Classes/QVQuestionBankScene.h"

using namespace kite;

namespace {

// Multiplayer rounds prepare one picture per question record of the challenge.
constexpr int kChallengePictureCount = Challenge::kQuestionCount;
constexpr const char* kQuestionPictureDirectory = "Geometry Images/";

}  // namespace

Scene* QVLoadingScene::scene(const std::string& title, const std::string& subtitle, const std::string& note,
                             Scene* nextScene) {
    QVLoadingScene* screen = create(title, subtitle, note, nextScene);
    if (!screen) return nullptr;
    Scene* scene = Scene::create();
    scene->addChild(screen);
    return scene;
}

Scene* QVLoadingScene::sceneWithQuiz(const std::string& title, const std::string& subtitle, const std::string& note) {
    // The quiz is created before the loading screen, so a round that cannot be made is known at
    // once, and the caller gets null and can show addNoQuizDialog.
    Scene* quiz = QVQuestionBankScene::scene();
    if (!quiz) return nullptr;
    return scene(title, subtitle, note, quiz);
}

void QVLoadingScene::addNoQuizDialog(QuorvixScene* screen) {
    if (screen) screen->addMessage(kNoQuizTitle, kNoQuizText, kNoQuizZ);
}

QVLoadingScene* QVLoadingScene::create(const std::string& title, const std::string& subtitle,
                                       const std::string& note, Scene* nextScene) {
    auto* screen = new QVLoadingScene();
    if (!screen->initWithTexts(title, subtitle, note, nextScene)) {
        screen->release();
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

bool QVLoadingScene::initWithTexts(const std::string& title, const std::string& subtitle, const std::string& note,
                                   Scene* next) {
    // Tested before anything else, so a refused creation leaves the manager's loading flag as it
    // was.
    if (!next) {
        QVLOG("no scene to load (\"%s\" / \"%s\")", title.c_str(), subtitle.c_str());
        return false;
    }
    if (!QuorvixScene::init()) return false;
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->loadingSceneActive = true;
    nextScene = next;
    targetProgress = kFirstTarget;
    shownProgress = 0;

    addBackground();

    titleLabel = Label::create(title, kFont, kFontSize);
    subtitleLabel = Label::create(subtitle, kFont, kFontSize);
    noteLabel = Label::create(note, kFont, kFontSize);
    const float lineGap = 60;
    // The lines are 60 apart around the centre: title at +60, subtitle at 0, note at -60.
    float dy = lineGap;
    for (Label* line : {titleLabel, subtitleLabel, noteLabel}) {
        line->setColor(Color3{31, 42, 86});
        contentLayer->addChild(line);
        placeAtCenter(line, 0, dy);
        dy -= lineGap;
    }

    progressBar = Slider::create(kTrackPicture, kFillPicture, "");
    progressBar->setMinimumValue(0);
    progressBar->setMaximumValue(1);
    // Seen only until the first updateProgress, which sets the bar from shownProgress.
    progressBar->setValue(kBarStart);
    progressBar->setThumbVisible(false);
    contentLayer->addChild(progressBar);
    placeAtBottom(progressBar, 0, 140);

    loadingLabel = Label::create("Loading...", kFont, kFontSize);
    loadingLabel->setColor(Color3{31, 42, 86});
    contentLayer->addChild(loadingLabel);
    // Stands 16 above the bar's height: a bar 30 high puts the label at 140 + 30 + 16 = 186.
    placeAtBottom(loadingLabel, 0, 140 + progressBar->getContentSize().height + 16);
    return true;
}

void QVLoadingScene::onEnterTransitionDidFinish() {
    QuorvixScene::onEnterTransitionDidFinish();
    // The hook can run again if the scene is entered again; the two flags keep the pictures from
    // being queued twice.
    if (prepared_ || finished_) return;
    prepared_ = true;
    prepareImages();
    schedule(selUpdate(&QVLoadingScene::updateProgress), 0);
}

void QVLoadingScene::onExit() {
    QuorvixScene::onExit();
    stopObserving();
    // After a normal finish finishLoading has already lowered the flag; this covers a screen that
    // is left early.
    if (!finished_)
        if (QVGameManager* manager = QVGameManager::sharedManager()) manager->loadingSceneActive = false;
}

void QVLoadingScene::prepareImages() {
    // The observer comes first because pictures that are ready at once are announced during
    // preparation, and those announcements would otherwise be missed.
    NotificationCenter::get()->addObserver(this, notifyHandler(&QVLoadingScene::imageLoaded), kImageLoaded);
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    // Emptied so that entry i belongs to question i of this round and not to one from an earlier
    // round.
    manager->preloadImages.clear();
    if (manager->isMultiplayer)
        prepareMultiplayerPictures();
    else
        // Single-player pictures come straight from the resources in the quiz; the
        // placeholders only keep the picture list as long as the question list.
        preparePlaceholders(kPlaceholderCount);
}

void QVLoadingScene::prepareMultiplayerPictures() {
    QVGameManager* manager = QVGameManager::sharedManager();
    Challenge* challenge = manager ? manager->getActiveChallenge() : nullptr;
    if (!challenge) {
        QVLOG("no active challenge; the round's pictures are placeholders");
        preparePlaceholders(kChallengePictureCount);
        return;
    }
    // The questions are copied first: announcements below run observers synchronously.
    const auto questions = challenge->questions;
    // The download callbacks below hold this pointer, so the screen stays alive until they are
    // gone, even if it has been left by then.
    Ptr<QVLoadingScene> self(this);
    for (const Questions& question : questions) {
        const std::string& name = question.imagePath;
        Node* picture = nullptr;
        if (name.empty()) {
            picture = QVPictureSprite::create("", kPlaceholderPicture);
        } else if (const std::string resource = kQuestionPictureDirectory + name; fileExistInAsset(resource)) {
            // Every bucket looks in the resources first, so a picture the game carries is
            // never downloaded.
            picture = Sprite::create(resource);
            // Stored and announced here, then continue skips the shared push at the end of the
            // loop, which would add the picture a second time and shift the later entries.
            manager->preloadImages.push(picture);
            NotificationCenter::get()->post(kImageLoaded, picture);
            continue;
        } else {
            // A failed download counts as done, so the bar always completes; the quiz then
            // shows that question without a picture.
            picture = QVPictureSprite::create(questionPictureAddress(name), kPlaceholderPicture, [self](bool loaded) {
                // Only a failure is counted here. The finished_ test makes a late failure do
                // nothing once the screen is done.
                if (!loaded && !self->finished_) self->imageLoaded(nullptr);
            });
        }
        // A question must not go without an entry, or the pictures after it would be matched to
        // the wrong questions.
        if (!picture) picture = Sprite::create(kPlaceholderPicture);
        manager->preloadImages.push(picture);
    }
}

Node* QVLoadingScene::preparedPicture(int record) {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager || record < 0 || static_cast<std::size_t>(record) >= manager->preloadImages.size()) return nullptr;
    auto* picture = static_cast<Node*>(manager->preloadImages[static_cast<std::size_t>(record)]);
    // The cast gives null for ordinary sprites, which are returned as they are; only a download
    // that failed is turned into null.
    if (auto* download = dynamic_cast<QVPictureSprite*>(picture); download && download->failed()) return nullptr;
    return picture;
}

std::string QVLoadingScene::questionPictureAddress(const std::string& imagePath) {
    // The parts are joined as they stand, so the slash between them has to come from the base or
    // from the path.
    return QVSettings::get()->getApiBase() + imagePath;
}

void QVLoadingScene::preparePlaceholders(int count) {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    for (int i = 0; i < count; ++i) {
        Sprite* placeholder = Sprite::create(kPlaceholderPicture);
        manager->preloadImages.push(placeholder);
        // A picture without an address is ready at once and says so while loading is on.
        if (manager->loadingSceneActive) NotificationCenter::get()->post(kImageLoaded, placeholder);
    }
}

// The sender is not looked at, which is why the failure callback can pass null.
void QVLoadingScene::imageLoaded(Object*) { targetProgress += kStepPerPicture; }

void QVLoadingScene::updateProgress(float dt) {
    if (finished_) return;
    // The bar moves at a fixed rate, a full length in kFillSeconds, and waits when it has caught
    // up with the target. Many pictures ready at once therefore do not make it jump.
    if (targetProgress > shownProgress) shownProgress += dt / kFillSeconds;
    progressBar->setValue(shownProgress);
    // The value has to go past 1, not just reach it. From 0.98 with a target of 1, a step of 0.05
    // gives 1.03 and ends the loading.
    if (shownProgress > 1) finishLoading();
}

void QVLoadingScene::finishLoading() {
    // Set before leaving, so that onExit and late download callbacks already see the loading as
    // finished.
    finished_ = true;
    unschedule(selUpdate(&QVLoadingScene::updateProgress));
    releaseCachedMemory();
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->loadingSceneActive = false;
    stopObserving();
    // The local pointer keeps the scene alive while the member is cleared and until leaveFor has
    // taken it.
    Ptr<Scene> next = nextScene;
    nextScene = nullptr;
    leaveFor(next.get(), "the quiz");
}

// Called from finishLoading and again from onExit, so after a normal finish it runs twice.
void QVLoadingScene::stopObserving() { NotificationCenter::get()->removeObserver(this, kImageLoaded); }
