#pragma once
// The base screen every screen derives from, the lifecycle interfaces screens mix in, the
// four screen changes with their fixed transitions, and the current-screen lookup.
//
// A screen is a layer inside a plain engine scene (its static creator builds both), so the
// director runs plain scenes and the screen is the running scene's first child.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Object.h"
#include "base/Ptr.h"
#include "core/Director.h"
#include "core/Transition.h"
#include "menu/Menu.h"
#include "render/Label.h"
#include "render/Sprite.h"
#include "scene/Layer.h"
#include "scene/Scene.h"

// --- Interfaces -----------------------------------------------------------------------

// Screens that handle the back key.
class PoppableScene {
public:
    virtual ~PoppableScene() = default;
    virtual void onScreenBack() = 0;
};

// Screens told when the app returns to the foreground.
class ResumableScene {
public:
    virtual ~ResumableScene() = default;
    virtual void onSceneResume() = 0;
    virtual void onActive() {}
};

// Screens that could be told about going to the background (nothing calls it today).
class PausableScene {
public:
    virtual ~PausableScene() = default;
    virtual void onScenePause() = 0;
};

// Screens refreshed by the host's poke notification.
class RefreshScene {
public:
    virtual ~RefreshScene() = default;
    virtual void onRefresh() = 0;
    virtual void checkForSessionOut() = 0;
    virtual void checkIfAnyChallengesExists() = 0;
};

// --- The base screen ------------------------------------------------------------------

class QuorvixScene : public kite::Layer, public PoppableScene {
public:
    QuorvixScene();
    // Base set-up: layer set-up, quit flag cleared, contentLayer added. Every screen's own
    // set-up runs this first and stops if it fails.
    bool init() override;

    // Banner decision and canTouch = true once the entry transition has finished.
    void onEnterTransitionDidFinish() override;
    // Leaving the stage clears the quit-dialog flag, so the next screen can show its own.
    void onExit() override;

    // Back key. Default: the exit confirmation, shown at the next action update.
    void onScreenBack() override;
    // Menu-callback form of onScreenBack().
    virtual void BackButton(kite::Object* sender);
    // Whether the host's banner is visible while this screen is shown.
    virtual bool needToAddBanner();

    // The exit confirmation and its two handlers.
    void showDialog();
    void ExitApp(kite::Object* sender);
    void ExitCancelled(kite::Object* sender);

    // Shows or hides the host's banner.
    static void ShowAd(bool show);
    // Nearest ancestor of node (not node itself) that is a screen, or nullptr.
    static QuorvixScene* getRoot(kite::Node* node);

    // The way a screen changes screens. One tap, one change of screen: the buttons stay
    // quiet from here until this screen is on top again (after a pushed screen's pop), so
    // a quick second tap cannot move on twice. Without a next screen (its set-up failed) a
    // log line names it and this screen stays as it is, its buttons working.
    void leaveFor(kite::Scene* next, const char* name = "the next screen");  // replaces this screen
    // Replaces this screen and releases every screen kept below it (a level list pushed
    // over a paused quiz that the player leaves for something else).
    void leaveAllFor(kite::Scene* next, const char* name = "the next screen");
    void coverWith(kite::Scene* next, const char* name = "the next screen");  // pushes over it
    // Back to the screen this one was pushed over (popScreen); nothing when there is none.
    void uncover();
    // A one-button dialog over this screen; its button closes it.
    void addMessage(const std::string& title, const std::string& text, int z = 20);
    // "Network Error" / "No Network connection" over this screen; the buttons work again
    // (a link button locked them when it was tapped).
    void addNoNetworkDialog(int z = 20);
    // With network, `act` runs after `delay` seconds (at once when 0); without, the
    // no-network dialog is shown instead.
    void whenOnline(float delay, std::function<void()> act);

    // The bucket's full-screen background behind everything (z -1), centred and scaled to
    // cover the frame's aspect.
    kite::Sprite* addBackground();
    // A bar picture on the content layer, at the top just under the banner.
    kite::Sprite* addTopBar(const std::string& picture, int z);
    // A top bar with a title at its centre and an empty menu the size of the bar for its
    // buttons.
    struct TitledBar {
        kite::Sprite* bar = nullptr;
        kite::Label* title = nullptr;
        kite::Menu* menu = nullptr;
    };
    TitledBar addTitledTopBar(const std::string& picture, const std::string& title, const std::string& font,
                              float size);

    // The screen's buttons react only while this is true.
    bool canTouch = false;
    // Transparent (colour 0,0,0, opacity 0), window-sized, anchored at its top centre at
    // the window's top centre. A colour layer does not cascade, so what is put on it shows
    // at its own strength.
    kite::LayerColor* contentLayer = nullptr;
    // An exit confirmation is on screen (process-wide).
    static bool isQuitDialogShown;
};

// A screen that can remove a blocking layer on the host's request.
class BlockingClass : public QuorvixScene {
public:
    virtual void removeBlockingLayer() = 0;
};

// --- Screen changes -------------------------------------------------------------------
// The director calls with the game's fixed transitions. Screens go through their own
// leaveFor / leaveAllFor / coverWith / uncover, which add the one-tap lock.

// Replaces the top of the stack; fade through black, 0.1 s.
void replaceScreen(kite::Scene* scene);
// Replaces the top and releases every screen below it; the same fade.
void replaceAllScreens(kite::Scene* scene);
// Replaces the top of the stack at once.
void replaceScreenWithoutTransition(kite::Scene* scene);
// Pushes on top (the screen below stays alive); slides in from the right, 0.2 s.
void pushScreen(kite::Scene* scene);
// Back to the scene below (not re-created); slides in from the left, 0.25 s. With fewer
// than two scenes on the stack it does nothing.
void popScreen();

inline constexpr float kReplaceFadeSeconds = 0.1f;
inline constexpr float kPushSlideSeconds = 0.2f;
inline constexpr float kPopSlideSeconds = 0.25f;

// The director seen through its scene stack (read only; the director changes it).
class SceneDirector {
public:
    // The scene just below the top of the stack; nullptr with fewer than two scenes.
    static kite::Scene* getLastButOneScene();
    // Pops the top scene, showing t (a transition towards the scene below) meanwhile.
    // Does nothing with fewer than two scenes on the stack.
    static void PopSceneWithTransition(kite::TransitionScene* t);
};

// --- Current-screen lookup ------------------------------------------------------------

// The running scene if it is a K; otherwise its first child if that is a K; else nullptr.
template <class K>
K* currentScreenOfKind() {
    kite::Scene* running = kite::Director::get()->getRunningScene();
    if (!running) return nullptr;
    if (auto* k = dynamic_cast<K*>(running)) return k;
    const auto& children = running->getChildren();
    if (children.empty()) return nullptr;
    return dynamic_cast<K*>(children.front());
}

// Makes a plain scene holding a new screen of type T (T::create() must give one, or
// nullptr when its set-up failed). nullptr when the screen could not be made.
template <class T>
kite::Scene* sceneWithScreen() {
    T* screen = T::create();
    if (!screen) return nullptr;
    kite::Scene* scene = kite::Scene::create();
    scene->addChild(screen);
    return scene;
}

// Two-phase creation for screens and widgets: new, init(), autorelease; nullptr on failure.
template <class T>
T* createAutoreleased() {
    T* t = new T();
    if (!t->init()) {
        t->release();
        return nullptr;
    }
    t->autorelease();
    return t;
}
