#pragma once
// The director: runs one scene at a time, keeps the scene stack, and steps the frame.
//
// One frame (mainLoop): frame-start tasks (finished HTTP answers) -> timers and actions
// (skipped while paused) -> switch to the next scene -> draw -> drain the autorelease pool.
// Scene changes requested during a frame take effect at the start of the next one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Object.h"
#include "base/Ptr.h"
#include "base/Types.h"

namespace kite {

class ActionManager;
class Renderer;
class Node;
class Scene;
class Scheduler;
class TouchDispatcher;
class TransitionScene;
class TextInputDispatcher;

enum class ResolutionPolicy { ShowAll, ExactFit, NoBorder, FixedWidth, FixedHeight };

class Director {
public:
    static Director* get();
    // The director if one exists, else nullptr (destructors use it so they never create one).
    static Director* getIfExists();
    // Tears down the director and everything it owns; the next get() makes a fresh one.
    static void destroy();

    // --- Scenes --------------------------------------------------------------
    void runWithScene(Scene* s);
    void replaceScene(Scene* s);
    // replaceScene, and every scene kept below the top goes at once: it is cleaned up (its
    // actions and timers stop) and released at the end of the frame, so the stack ends as
    // s alone.
    void replaceAllScenes(Scene* s);
    void pushScene(Scene* s);
    void popScene();
    // Pops the top scene through t, a transition whose incoming scene is the scene below.
    // t stands in for that scene on the stack while it runs; when it ends the scene below
    // is back on top and runs again (the same object, entered again, its entry finished
    // again). The departing scene is cleaned up. Ignored, with a log line, with fewer than
    // two scenes or when t leads anywhere but to the scene below.
    void popSceneWithTransition(TransitionScene* t);
    void popToRootScene();
    Scene* getRunningScene() const { return running_.get(); }
    Scene* getNextScene() const { return next_.get(); }
    // The stack, bottom first; the top is the running (or about to run) scene. Only the
    // calls above change it.
    const std::vector<Ptr<Scene>>& sceneStack() const { return stack_; }

    // --- Run state -----------------------------------------------------------
    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }
    // Ends the director: the running scene exits, the stack is emptied and the host's
    // loop should stop (hasEnded()).
    void end();
    bool hasEnded() const { return ended_; }
    void setAnimationInterval(double s) { animationInterval_ = s; }
    double getAnimationInterval() const { return animationInterval_; }
    void setDisplayStats(bool on) { displayStats_ = on; }
    bool isDisplayStats() const { return displayStats_; }
    void setDepthTest(bool on) { depthTest_ = on; }
    void setProjection2D() {}
    // Frees cached textures and other caches (memory pressure, background).
    void purgeCachedData();

    // --- Sizes ---------------------------------------------------------------
    // Frame (surface) size in pixels.
    void setFrameSize(Size pixels);
    Size getFrameSize() const { return frameSize_; }
    void setDesignResolutionSize(float w, float h, ResolutionPolicy p);
    Size getDesignResolutionSize() const { return designSize_; }
    // Window size in design points.
    Size getWinSize() const { return designSize_; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // Pixels of a bucket picture per design point.
    void setContentScaleFactor(float f);
    float getContentScaleFactor() const { return contentScale_; }
    // Frame pixels per design point along x and y, and the letterbox offset in pixels.
    Vec2 getFrameScale() const { return frameScale_; }
    Vec2 getViewportOffset() const { return viewportOffset_; }
    // Converts a frame pixel (origin top left, y down) to design points (origin bottom left).
    Vec2 frameToDesign(Vec2 pixel) const;

    // --- Frame ---------------------------------------------------------------
    void mainLoop(float dt);
    void drawScene();
    std::uint64_t getTotalFrames() const { return frames_; }
    float getDeltaTime() const { return dt_; }
    // Tasks run at the start of every frame, in registration order (HTTP delivery).
    void addFrameStartTask(const std::string& key, std::function<void()> fn);
    void removeFrameStartTask(const std::string& key);
    // Asked at every frame while a new scene waits to be shown (a transition that has begun
    // is never held): true keeps the shown one, drawing as usual. `first` is true at the
    // first asking for that scene, the moment its change counts as asked for. Installed by
    // what must finish before a screen change; one at a time.
    using SceneChangeGate = std::function<bool(bool first)>;
    void setSceneChangeGate(SceneChangeGate gate);
    // Tasks run once when the director is torn down (services cancel their work).
    void addShutdownTask(const std::string& key, std::function<void()> fn);

    Scheduler* getScheduler() const { return scheduler_.get(); }
    ActionManager* getActionManager() const { return actionManager_.get(); }
    TouchDispatcher* getTouchDispatcher() const { return touch_.get(); }
    TextInputDispatcher* getTextInputDispatcher() const { return textInput_.get(); }
    Renderer* getRenderer() const { return renderer_; }
    void setRenderer(Renderer* r) { renderer_ = r; updateViewport(); }  // not owned
    void setClearColor(Color4 c) { clearColor_ = c; }
    // A node of the host's drawn above the running scene (transitions included) in every
    // frame and kept across scene changes: stand-ins for a device's own views. It is on
    // stage while set; the one it replaces (or the director's end) takes it off and cleans
    // it up.
    void setOverlay(Node* n);
    Node* getOverlay() const { return overlay_.get(); }

    // Back key from the backend; the application installs the handler.
    void setBackKeyHandler(std::function<void()> fn) { backKey_ = std::move(fn); }
    void backKeyPressed();

    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;
    ~Director();

private:
    // A transition ends by handing its place on the stack to its incoming scene.
    friend class TransitionScene;

    Director();
    // Whether s is on the stack. A scene that leaves the stage is cleaned up when it has
    // left the stack too (replace, pop), whatever else was asked for in the same frame, and
    // kept alive while it is still on it (push).
    bool holds(const Scene* s) const;
    // t, the running scene, has ended: its incoming scene takes its place on the stack and
    // runs next, unless a change asked for in this frame says otherwise. False (t does not
    // end) when t is not the running scene.
    bool transitionEnded(TransitionScene* t);
    void setNextSceneNow();
    void updateViewport();

    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    std::unique_ptr<TouchDispatcher> touch_;
    std::unique_ptr<TextInputDispatcher> textInput_;
    Renderer* renderer_ = nullptr;

    Ptr<Scene> running_, next_;
    // The next scene as first seen by a frame: the gate is told when it changes.
    Ptr<Scene> heldFor_;
    SceneChangeGate sceneChangeGate_;
    Ptr<Node> overlay_;
    std::vector<Ptr<Scene>> stack_;
    bool paused_ = false, animating_ = true, ended_ = false;
    bool displayStats_ = false, depthTest_ = false;
    double animationInterval_ = 1.0 / 60;
    Size frameSize_{768, 1024}, designSize_{768, 1024};
    ResolutionPolicy policy_ = ResolutionPolicy::ShowAll;
    float contentScale_ = 1;
    Vec2 frameScale_{1, 1}, viewportOffset_;
    std::uint64_t frames_ = 0;
    float dt_ = 0;
    Color4 clearColor_{0, 0, 0, 255};
    struct FrameTask {
        std::string key;
        std::function<void()> fn;
        bool removed = false;
    };
    // Shared so a task may add or remove tasks (itself included) while it runs.
    std::vector<std::shared_ptr<FrameTask>> frameTasks_, taskPass_;
    std::vector<std::pair<std::string, std::function<void()>>> shutdownTasks_;
    bool purgePending_ = false;  // end() was called; the scenes go at the next frame
    void purgeScenes();
    std::function<void()> backKey_;
};

}  // namespace kite
