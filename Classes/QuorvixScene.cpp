/*
 * Gives screens their common behaviour: a content layer, a banner decision, an exit confirmation,
 * top bars, message dialogs and the ways to move to another screen. The member functions for
 * changing screens check that there is somewhere to go, clear canTouch and then call the free
 * functions at the end, which wrap the target in a transition and hand it to the director.
 * canTouch comes back when an entry transition finishes, so a screen uncovered by a pop unlocks
 * itself the same way as a new one.
 */
#include "Classes/QuorvixScene.h"

#include <utility>

#include "actions/Action.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/Dialogs.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLog.h"

using namespace kite;

bool QuorvixScene::isQuitDialogShown = false;

QuorvixScene::QuorvixScene() = default;

bool QuorvixScene::init() {
    if (!Layer::init()) return false;
    isQuitDialogShown = false;
    Size win = Director::get()->getWinSize();
    contentLayer = LayerColor::create(Color4{0, 0, 0, 0}, win.width, win.height);
    // With createAutoreleased(), a false here releases the half-built screen and yields nullptr,
    // which sceneWithScreen() passes on as a null scene.
    if (!contentLayer) return false;
    addChild(contentLayer);
    placeAtTop(contentLayer, 0, 0);
    return true;
}

void QuorvixScene::onEnterTransitionDidFinish() {
    Layer::onEnterTransitionDidFinish();
    ShowAd(needToAddBanner());
    canTouch = true;
}

void QuorvixScene::onExit() {
    Layer::onExit();
    isQuitDialogShown = false;
}

void QuorvixScene::onScreenBack() {
    // Never inside the key event: the confirmation appears at the next action update.
    runLater(this, [this] { showDialog(); });
}

void QuorvixScene::BackButton(Object*) { onScreenBack(); }

bool QuorvixScene::needToAddBanner() { return true; }

void QuorvixScene::showDialog() {
    if (isQuitDialogShown) return;
    // Only while this screen's scene is the one on stage (never into a transition).
    Scene* running = Director::get()->getRunningScene();
    if (!running || running->isTransition() || getParent() != running) return;
    Dialog* dialog = Dialog::create("Quit Confirmation", "Are you sure you want to quit this game?", this,
                                    selMenu(&QuorvixScene::ExitApp), selMenu(&QuorvixScene::ExitCancelled));
    if (!dialog) {
        QVLOG("the exit confirmation could not be made");
        return;
    }
    running->addChild(dialog, 2);
    // Set only once the dialog is on stage. After a failed creation the flag stays false, so the
    // next back key can try again.
    isQuitDialogShown = true;
}

void QuorvixScene::ExitApp(Object*) {
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->saveLevelData();
    Director::get()->end();
}

// Without this reset showDialog() would return early on later back keys, until the screen leaves
// the stage or another one is set up.
void QuorvixScene::ExitCancelled(Object*) { isQuitDialogShown = false; }

Sprite* QuorvixScene::addBackground() {
    Sprite* bg = Sprite::create(LayoutMetrics::getBGPath());
    addChild(bg, -1);
    placeAtCenter(bg);
    if (LayoutMetrics::filled()) bg->setScale(LayoutMetrics::getScaleFactor());
    return bg;
}

Sprite* QuorvixScene::addTopBar(const std::string& picture, int z) {
    Sprite* bar = Sprite::create(picture);
    contentLayer->addChild(bar, z);
    // The negative offset moves the bar down from the top edge: a banner of 50 points gives -50.
    placeAtTop(bar, 0, -LayoutMetrics::bannerHeightPoints());
    return bar;
}

QuorvixScene::TitledBar QuorvixScene::addTitledTopBar(const std::string& picture, const std::string& title,
                                                     const std::string& font, float size) {
    TitledBar t;
    t.bar = addTopBar(picture, 1);
    t.title = Label::create(title, font, size);
    // The title is a child of the bar, so it is centred on the bar and moves with it.
    t.bar->addChild(t.title);
    placeAtCenter(t.title);
    t.menu = coveringMenu(t.bar);
    return t;
}

// The null check must come before the lock: a screen that stays gets no new entry transition, so
// nothing here would set canTouch back to true.
void QuorvixScene::leaveFor(Scene* next, const char* name) {
    if (!next) {
        QVLOG("%s could not be made; staying here", name);
        return;
    }
    canTouch = false;
    replaceScreen(next);
}

void QuorvixScene::leaveAllFor(Scene* next, const char* name) {
    if (!next) {
        QVLOG("%s could not be made; staying here", name);
        return;
    }
    canTouch = false;
    replaceAllScreens(next);
}

void QuorvixScene::coverWith(Scene* next, const char* name) {
    if (!next) {
        QVLOG("%s could not be made; staying here", name);
        return;
    }
    canTouch = false;
    pushScreen(next);
}

void QuorvixScene::uncover() {
    // popScreen() does nothing when no scene lies below, so that case is caught here before
    // canTouch is cleared; otherwise the screen would stay with dead buttons.
    if (!SceneDirector::getLastButOneScene()) {
        QVLOG("no screen below to go back to");
        return;
    }
    canTouch = false;
    popScreen();
}

void QuorvixScene::addMessage(const std::string& title, const std::string& text, int z) {
    if (DialogOk* dialog = DialogOk::create(title, text, nullptr, nullptr))
        addChild(dialog, z);
    else
        QVLOG("the message \"%s\" could not be shown", text.c_str());
}

void QuorvixScene::addNoNetworkDialog(int z) {
    addMessage("Network Error", "No Network connection", z);
    canTouch = true;
}

// The network is checked once, at the call, and not again when the delay ends. Offline, act is
// dropped rather than kept for later. A zero or negative delay runs act before this function
// returns.
void QuorvixScene::whenOnline(float delay, std::function<void()> act) {
    if (!isNetworkConnected()) {
        addNoNetworkDialog();
        return;
    }
    if (delay <= 0) {
        act();
        return;
    }
    runLater(this, std::move(act), delay);
}

// The leading :: picks the global function; without it this member would call itself without end.
void QuorvixScene::ShowAd(bool show) { ::ShowAd(show); }

QuorvixScene* QuorvixScene::getRoot(Node* node) {
    if (!node) return nullptr;
    // The search starts at the parent, so passing a screen gives the screen around it, if there is
    // one, and not itself.
    for (Node* p = node->getParent(); p; p = p->getParent())
        if (auto* screen = dynamic_cast<QuorvixScene*>(p)) return screen;
    return nullptr;
}

// --- Screen changes -------------------------------------------------------------------

void replaceScreen(Scene* scene) {
    if (!scene) return;
    Director::get()->replaceScene(TransitionFade::create(kReplaceFadeSeconds, scene, colors::black));
}

void replaceAllScreens(Scene* scene) {
    if (!scene) return;
    Director::get()->replaceAllScenes(TransitionFade::create(kReplaceFadeSeconds, scene, colors::black));
}

void replaceScreenWithoutTransition(Scene* scene) {
    if (!scene) return;
    Director::get()->replaceScene(scene);
}

void pushScreen(Scene* scene) {
    if (!scene) return;
    Director::get()->pushScene(TransitionSlideInR::create(kPushSlideSeconds, scene));
}

void popScreen() {
    Scene* below = SceneDirector::getLastButOneScene();
    if (!below) return;
    SceneDirector::PopSceneWithTransition(TransitionSlideInL::create(kPopSlideSeconds, below));
}

Scene* SceneDirector::getLastButOneScene() {
    const auto& stack = Director::get()->sceneStack();
    // The size is unsigned, so with one scene the subtraction below would wrap to a huge index.
    // With three scenes the result is index 1.
    if (stack.size() < 2) return nullptr;
    return stack[stack.size() - 2].get();
}

void SceneDirector::PopSceneWithTransition(TransitionScene* t) {
    // The transition stands in for the scene below while it runs; when it ends that scene
    // is back on top and runs again (not re-created).
    if (t && getLastButOneScene()) Director::get()->popSceneWithTransition(t);
}
