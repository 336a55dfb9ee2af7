#include "Classes/HostEntries.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "actions/Action.h"
#include "core/Director.h"
#include "core/Redraw.h"
#include "core/TouchDispatcher.h"
#include "render/Renderer.h"
#include "render/Texture.h"
#include "services/DiskWriter.h"
#include "services/FileUtils.h"
#include "services/KeyValueStore.h"
#include "services/NotificationCenter.h"

#include "Classes/BlockingLayers.h"
#include "Classes/CommonUtils.h"
#include "Classes/GameApp.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVFacebookCommom.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLaunchScene.h"
#include "Classes/QVLog.h"
#include "Classes/QuorvixScene.h"
#include "Classes/ScreenRegistry.h"
#include "backends/headless/HeadlessRenderer.h"

using namespace kite;

namespace {

struct HostState {
    std::unique_ptr<GameApp> app;
    // Set only when the director had no renderer at rendererInit. The director gets a bare pointer
    // to it, so shutdown detaches it before freeing it.
    std::unique_ptr<Renderer> ownRenderer;
    std::chrono::steady_clock::time_point lastFrame;
    bool haveLastFrame = false;
    bool background = false;
    // Either 0, for the wall clock, or a step above 0 and up to kLongestFrame.
    float fixedFrameTime = 0;
};

HostState& state() {
    static HostState s;
    return s;
}

constexpr float kLongestFrame = 0.25f;

// The member pointer picks the phase, so the four touch entries share one launch check and one
// conversion from frame pixels to design coordinates. Each call delivers a list with a single
// touch; simultaneous fingers arrive as separate calls told apart by id.
void touches(void (TouchDispatcher::*deliver)(const std::vector<std::pair<int, Vec2>>&), int id, float x, float y) {
    if (!state().app) return;
    Director* director = Director::get();
    // A touch may change the picture: a host that renders on demand draws the next frame.
    Redraw::request();
    (director->getTouchDispatcher()->*deliver)({{id, director->frameToDesign(Vec2(x, y))}});
}

}  // namespace

namespace HostEntries {

void rendererInit(int width, int height) {
    HostState& s = state();
    Director* director = Director::get();
    if (!director->getRenderer()) {
        s.ownRenderer = std::make_unique<HeadlessRenderer>();
        director->setRenderer(s.ownRenderer.get());
    }
    if (!s.app) {
        // Sizes below 1 become 1, so 0 x 480 gives a frame of 1 x 480. The size is set first so
        // that the launch code already finds the real frame.
        director->setFrameSize(Size(static_cast<float>(std::max(1, width)), static_cast<float>(std::max(1, height))));
        s.app = std::make_unique<GameApp>();
        s.app->applicationDidFinishLaunching();
        // A frame requested before the launch has already started the clock. Clearing this keeps
        // the launch time out of the first wall-clock step, which is then 1/60 s.
        s.haveLastFrame = false;
        return;
    }
    // The drawing context was made again: pictures are drawn again from their files at
    // their next use; screens that care hear about it.
    Redraw::request();
    NotificationCenter::get()->post("event_come_to_foreground");
}

void prepareLaunch(int width, int height, int halvedLevels) {
    (void)width;
    if (state().app) return;
    // The file the launch screen will ask for: its bucket's picture, else the base one (the
    // largest bucket's pictures are the base ones).
    const char* bucket = GameApp::bucketForFrameHeight(static_cast<float>(std::max(1, height))).directory;
    const char* base = GameApp::bucketForFrameHeight(1e6f).directory;
    FileUtils* files = FileUtils::get();
    for (const std::string& dir : {std::string(bucket), std::string(base)}) {
        std::string full = files->fullPathForFilename(dir + "/" + QVLaunchScene::kSplashPicture);
        if (full.empty()) continue;
        kite::TextureCache::get()->addImageAsync(full, nullptr, halvedLevels);
        return;
    }
}

void setFixedFrameTime(float seconds) {
    // Nonsense from the host (negative, NaN) means the wall clock.
    state().fixedFrameTime = seconds > 0 ? std::min(seconds, kLongestFrame) : 0;
    // Pictures loading in the background then arrive by the frame, not by the wall clock,
    // and files are written by the step that saves them.
    kite::TextureCache::get()->setLoadsFollowFrames(state().fixedFrameTime > 0);
    kite::DiskWriter::get()->setWritesAtOnce(state().fixedFrameTime > 0);
}

namespace {

// The time of this frame: the fixed frame time, or the wall clock since the last one.
float frameTime() {
    HostState& s = state();
    if (s.fixedFrameTime > 0) return s.fixedFrameTime;
    auto now = std::chrono::steady_clock::now();
    float dt = s.haveLastFrame ? std::chrono::duration<float>(now - s.lastFrame).count() : 1.0f / 60;
    s.lastFrame = now;
    s.haveLastFrame = true;
    // A 3 s stall counts as 0.25 s, so the game falls behind the clock rather than leaping ahead.
    return std::clamp(dt, 0.0f, kLongestFrame);
}

// One frame; false when no frame ran or it was not drawn.
bool runFrame(float dt, bool onlyIfChanged) {
    if (!state().app) return false;
    Director* director = Director::get();
    if (director->hasEnded()) return false;
    Redraw::Scope mode(onlyIfChanged);
    // A director whose animation is stopped (the app in the background) runs no frame.
    bool animating = director->isAnimating();
    director->mainLoop(dt);
    // animating was read before the loop, which can change it; without it lastFrameDrawn could
    // speak for an earlier frame.
    return animating && Redraw::lastFrameDrawn();
}

}  // namespace

// The clock is read even when runFrame then refuses the frame, so refused time does not pile up
// for the next one.
void renderFrame() { runFrame(frameTime(), false); }

bool renderFrameIfChanged() { return runFrame(frameTime(), true); }

double secondsUntilNextFrame() {
    if (!state().app || Director::get()->hasEnded()) return -1;
    return Redraw::secondsUntilNextFrame();
}

// dt goes through as given, without the clamp, and the wall clock's lastFrame is not updated.
void renderFrame(float dt) { runFrame(dt, false); }

void touchesBegin(int id, float x, float y) { touches(&TouchDispatcher::touchesBegan, id, x, y); }
void touchesMove(int id, float x, float y) { touches(&TouchDispatcher::touchesMoved, id, x, y); }
void touchesEnd(int id, float x, float y) { touches(&TouchDispatcher::touchesEnded, id, x, y); }
void touchesCancel(int id, float x, float y) { touches(&TouchDispatcher::touchesCancelled, id, x, y); }

void pause() {
    HostState& s = state();
    if (!s.app || s.background) return;
    s.background = true;
    s.app->applicationDidEnterBackground();
    // The frame loop has stopped: what the game saved is on disk before the host goes on
    // (the process may be ended at any time in the background).
    kite::DiskWriter::get()->finish();
}

void resume() {
    HostState& s = state();
    if (!s.app || !s.background) return;
    s.background = false;
    // Time spent in the background is not played: the next wall-clock step is 1/60 s.
    s.haveLastFrame = false;
    s.app->applicationWillEnterForeground();
    Redraw::request();
}

void handleBackButton() {
    if (GameApp* app = GameApp::sharedGameApp()) app->applicationPressedBackButton();
}

void removeLevelEndBlockingLayer() {
    if (GameApp* app = GameApp::sharedGameApp()) app->removeBlockingLayer();
}

void setAdHeight(int pixels) { LayoutMetrics::adHeight = static_cast<float>(std::max(0, pixels)); }

void callMultiPlayerOnNotification() { QVLaunchScene::isNeedtoGoToMultiplayer = true; }

void updateCoinsCount() {
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->updateCoinsCount(50);
}

void setAndroidPushId(const std::string& id) {
    KeyValueStore* store = KeyValueStore::get();
    store->setString(QVKeys::kAndroidPushId, id);
    store->flush();
}

void callRefreshWhenPokeReceived() {
    RefreshScene* refresh = currentScreenOfKind<RefreshScene>();
    // A null refresh casts to null, so the one check below covers both no such screen and one that
    // is not a Node.
    auto* node = dynamic_cast<Node*>(refresh);
    if (!node) return;
    // Runs on the screen itself, so it goes with the screen if the screen goes first.
    node->runAction(CallFunc::create([node] {
        if (auto* r = dynamic_cast<RefreshScene*>(node)) r->onRefresh();
    }));
}

// ---- Facebook ----------------------------------------------------------------------

namespace {

// The screen behind a handle the host answers for the last time.
Ptr<QVFacebookCommom> answeredScreen(std::int64_t handle, const char* entry) {
    // finishAs uses the handle up, so a second answer gets null. The Ptr holds the screen until
    // the calling entry returns.
    Ptr<QVFacebookCommom> screen = ScreenRegistry::shared().finishAs<QVFacebookCommom>(handle);
    if (!screen) QVLOG("%s for an unknown screen handle; ignored", entry);
    return screen;
}

void cancelLogin(QVFacebookCommom* screen) {
    ActivtyIndicator::PopIfActiveFromScene(screen);
    // The lambda captures a bare pointer, so it does not itself keep the screen alive while it
    // waits.
    runLater(screen, [screen] { screen->FacebookCancel(); });
}

}  // namespace

void getUserInfo(const std::string& name, const std::string& facebookId, const std::string& gender,
                 const std::string& pictureUrl, const std::string& pushId, const std::string& extra1,
                 const std::string& extra2, std::int64_t handle) {
    Ptr<QVFacebookCommom> screen = answeredScreen(handle, "getUserInfo");
    if (!screen) return;
    if (urlencode(name).empty()) {
        // Nothing to sign in with; the screen must not wait for a flow that has stopped.
        QVLOG("the host reported a Facebook profile without a name; login stopped");
        cancelLogin(screen.get());
        return;
    }
    QVFacebookCommom::setFBUserInfo(name, facebookId, gender, pictureUrl, pushId, extra1, extra2, screen.get());
}

void faceBookLoginCancel(std::int64_t handle) {
    if (Ptr<QVFacebookCommom> screen = answeredScreen(handle, "faceBookLoginCancel")) cancelLogin(screen.get());
}

void addNoNetworkDialogForFacebookCommmonScreen(std::int64_t handle) {
    if (Ptr<QVFacebookCommom> screen = answeredScreen(handle, "addNoNetworkDialogForFacebookCommmonScreen"))
        screen->addCustomNoNetworkDialog();
}

void addFriendsList(const std::vector<std::string>& notInstalledNames, const std::vector<std::string>& notInstalledIds,
                    const std::vector<std::string>& installedNames, const std::vector<std::string>& installedIds,
                    std::int64_t handle) {
    Ptr<QVFacebookCommom> screen = answeredScreen(handle, "addFriendsList");
    if (!screen) return;
    for (std::size_t i = 0; i < notInstalledNames.size() && i < notInstalledIds.size(); ++i)
        QVFacebookCommom::addNotInstalledFriends(notInstalledNames[i], notInstalledIds[i], screen.get());
    for (std::size_t i = 0; i < installedNames.size() && i < installedIds.size(); ++i)
        QVFacebookCommom::addInstalledFriends(installedNames[i], installedIds[i], screen.get());
    screen->saveFrdList();
    QVFacebookCommom* s = screen.get();
    runLater(s, [s] { s->validateFacebookList(); });
}

void addDialogIfFreindlistIsNull(std::int64_t handle) {
    Ptr<QVFacebookCommom> screen = answeredScreen(handle, "addDialogIfFreindlistIsNull");
    if (!screen) return;
    // No friends is a friend list too: the last account's must not stay.
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->setFriends({});
    QVFacebookCommom* s = screen.get();
    runLater(s, [s] { s->onCompleteLoadingFriendList(); });
}

GameApp* application() { return state().app.get(); }

bool isLaunched() { return state().app != nullptr; }

void shutdown() {
    HostState& s = state();
    Director* director = Director::getIfExists();
    if (director && s.ownRenderer && director->getRenderer() == s.ownRenderer.get()) director->setRenderer(nullptr);
    s.app.reset();
    s.ownRenderer.reset();
    s.haveLastFrame = false;
    s.background = false;
    s.fixedFrameTime = 0;
    kite::TextureCache::get()->setLoadsFollowFrames(false);
    kite::DiskWriter::get()->setWritesAtOnce(false);
}

}  // namespace HostEntries
