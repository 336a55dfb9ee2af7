#include "core/Director.h"

#include <algorithm>
#include <limits>

#include "actions/ActionManager.h"
#include "base/Log.h"
#include "core/Redraw.h"
#include "core/Scheduler.h"
#include "core/TextInput.h"
#include "core/TouchDispatcher.h"
#include "core/Transition.h"
#include "render/BitmapFont.h"
#include "render/FontCache.h"
#include "render/Renderer.h"
#include "render/Texture.h"
#include "scene/Scene.h"

namespace kite {

namespace {
Director* g_director = nullptr;
}  // namespace

Director* Director::get() {
    if (!g_director) g_director = new Director();
    return g_director;
}

Director* Director::getIfExists() { return g_director; }

void Director::destroy() {
    Director* d = g_director;
    if (!d) return;
    auto tasks = std::move(d->shutdownTasks_);
    d->shutdownTasks_.clear();
    for (auto& t : tasks)
        if (t.second) t.second();
    d->setOverlay(nullptr);
    d->purgeScenes();
    d->frameTasks_.clear();
    d->touch_->removeAll();
    d->actionManager_->removeAllActions();
    d->scheduler_->unscheduleAll();
    // Objects queued for release go while the director can still answer them.
    drainAutoreleasePool();
    TextureCache::get()->removeAllTextures();
    drainAutoreleasePool();
    // From here on nodes that die find no director and leave it alone.
    g_director = nullptr;
    delete d;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      actionManager_(std::make_unique<ActionManager>()),
      touch_(std::make_unique<TouchDispatcher>()),
      textInput_(std::make_unique<TextInputDispatcher>()) {
    // Actions are stepped as a system update, before every other timer.
    ActionManager* am = actionManager_.get();
    scheduler_->scheduleUpdate([am](float dt) { am->update(dt); }, am, std::numeric_limits<int>::min(), false);
    updateViewport();
    Redraw::startOver();
}

Director::~Director() {
    // Members go in reverse order; the scenes are gone already (destroy()).
    running_.reset();
    next_.reset();
    stack_.clear();
}

// ---------------------------------------------------------------------------
// Scenes

void Director::runWithScene(Scene* s) {
    if (!s) return;
    if (running_ || !stack_.empty()) {
        log("kite: runWithScene while a scene runs; replacing it");
        replaceScene(s);
        return;
    }
    pushScene(s);
}

void Director::replaceScene(Scene* s) {
    if (!s) return;
    if (stack_.empty()) {
        pushScene(s);
        return;
    }
    stack_.back() = s;
    next_ = s;
}

void Director::replaceAllScenes(Scene* s) {
    if (!s) return;
    while (stack_.size() > 1) {
        Ptr<Scene> below = stack_.front();
        stack_.erase(stack_.begin());
        // Only the scene a push is still sliding away from is on stage down here; its exit
        // has started already.
        if (below->isRunning()) below->onExit();
        below->cleanup();
        // Not inside the caller's event: the scene's own destructors run when the frame ends.
        below->retain();
        below->autorelease();
    }
    replaceScene(s);
}

void Director::pushScene(Scene* s) {
    if (!s) return;
    stack_.emplace_back(s);
    next_ = s;
}

void Director::popScene() {
    if (stack_.empty()) return;
    if (stack_.size() == 1) {
        // Popping the last scene ends the director, as on the devices.
        end();
        return;
    }
    stack_.pop_back();
    next_ = stack_.back();
}

void Director::popSceneWithTransition(TransitionScene* t) {
    if (!t) return;
    if (stack_.size() < 2) {
        log("kite: pop with a transition needs a scene below the top; ignored");
        return;
    }
    if (t->getInScene() != stack_[stack_.size() - 2].get()) {
        log("kite: pop with a transition that does not lead to the scene below; ignored");
        return;
    }
    stack_.pop_back();
    stack_.back() = t;
    next_ = t;
}

void Director::popToRootScene() {
    if (stack_.size() <= 1) return;
    while (stack_.size() > 1) {
        Ptr<Scene> top = stack_.back();
        stack_.pop_back();
        if (top->isRunning()) {
            top->onExitTransitionDidStart();
            top->onExit();
        }
        top->cleanup();
    }
    next_ = stack_.back();
}

bool Director::holds(const Scene* s) const {
    return std::any_of(stack_.begin(), stack_.end(), [s](const Ptr<Scene>& p) { return p.get() == s; });
}

bool Director::transitionEnded(TransitionScene* t) {
    if (!t || running_.get() != t) return false;
    Ptr<Scene> in(t->getInScene());
    // Its place goes to the incoming scene wherever a change asked for in this frame left it
    // (under a pushed scene, say); a replace or pop has taken it off the stack already.
    bool placed = false;
    for (auto& s : stack_)
        if (s.get() == t) {
            s = in;
            placed = true;
        }
    // A change asked for in this frame stands: the switch hands the stage to the incoming
    // scene and then makes that change.
    if (!next_) {
        if (!placed) stack_.push_back(in);
        next_ = in;
    }
    return true;
}

namespace {
bool leadsTo(Scene* s, Scene* target) {
    return s == target || (s->isTransition() && static_cast<TransitionScene*>(s)->getInScene() == target);
}
}  // namespace

void Director::setNextSceneNow() {
    Ptr<Scene> incoming = std::move(next_);
    next_.reset();
    // Released last: the release may run destructors that look at the director.
    Ptr<Scene> old = running_;
    if (running_ && running_->isTransition() && static_cast<TransitionScene*>(running_.get())->hasFinished()) {
        // The transition ended in this frame: its incoming scene takes the stage first.
        auto* ended = static_cast<TransitionScene*>(running_.get());
        Ptr<Scene> in(ended->getInScene());
        const bool stays = leadsTo(incoming.get(), in.get());
        if (stays && incoming != in) {
            // A transition to the scene that has just arrived has nothing left to do.
            for (auto& s : stack_)
                if (s == incoming) s = in;
            incoming = in;
        }
        running_ = in;
        ended->handOver(stays);
        if (stays) return;
        // A change asked for in the frame it arrived: it leaves again at once, below, as
        // any running scene does, never having finished its entry.
    }
    if (incoming->isTransition()) {
        // A transition takes care of the outgoing scene itself; that is the scene running
        // when it starts, which is not the one it saw when made if a transition has ended
        // since.
        auto* t = static_cast<TransitionScene*>(incoming.get());
        if (running_ && running_ != incoming) t->out_ = running_;
    } else if (running_ && running_ != incoming) {
        // Not on stage: taken off already, and cleaned up with it (popToRootScene).
        if (running_->isRunning()) {
            running_->onExitTransitionDidStart();
            running_->onExit();
            if (!holds(running_.get())) running_->cleanup();
        }
    }
    running_ = incoming;
    // When a transition ends its incoming scene is already on stage: it is not entered again.
    if (running_ && !running_->isRunning()) {
        running_->onEnter();
        running_->onEnterTransitionDidFinish();
    }
}

// ---------------------------------------------------------------------------
// Run state

void Director::pause() { paused_ = true; }

void Director::resume() { paused_ = false; }

void Director::end() {
    ended_ = true;
    purgePending_ = true;
}

void Director::purgeScenes() {
    purgePending_ = false;
    Ptr<Scene> running = std::move(running_);
    running_.reset();
    if (running) {
        if (running->isRunning()) {
            running->onExitTransitionDidStart();
            running->onExit();
        }
        running->cleanup();
    }
    Ptr<Scene> next = std::move(next_);
    next_.reset();
    if (next && next != running) next->cleanup();
    auto stack = std::move(stack_);
    stack_.clear();
    for (auto& s : stack)
        if (s != running && s != next) s->cleanup();
}

void Director::purgeCachedData() {
    // Only what can be made again: labels open their fonts anew when they next render,
    // and a bitmap font or texture still in use is held by its users and stays.
    FontCache::get()->purge();
    BitmapFont::purgeUnused();
    TextureCache::get()->removeUnusedTextures();
}

// ---------------------------------------------------------------------------
// Sizes

void Director::setFrameSize(Size pixels) {
    frameSize_ = pixels;
    updateViewport();
}

void Director::setDesignResolutionSize(float w, float h, ResolutionPolicy p) {
    if (w <= 0 || h <= 0) {
        log("kite: design resolution %g x %g ignored", w, h);
        return;
    }
    designSize_ = Size(w, h);
    policy_ = p;
    updateViewport();
}

void Director::updateViewport() {
    if (frameSize_.width <= 0 || frameSize_.height <= 0 || designSize_.width <= 0 || designSize_.height <= 0) return;
    float sx = frameSize_.width / designSize_.width;
    float sy = frameSize_.height / designSize_.height;
    switch (policy_) {
        case ResolutionPolicy::ShowAll: sx = sy = std::min(sx, sy); break;
        case ResolutionPolicy::NoBorder: sx = sy = std::max(sx, sy); break;
        case ResolutionPolicy::ExactFit: break;
        case ResolutionPolicy::FixedWidth:
            sy = sx;
            designSize_.height = frameSize_.height / sx;
            break;
        case ResolutionPolicy::FixedHeight:
            sx = sy;
            designSize_.width = frameSize_.width / sy;
            break;
    }
    Redraw::request();
    frameScale_ = Vec2(sx, sy);
    viewportOffset_ = Vec2((frameSize_.width - designSize_.width * sx) / 2,
                           (frameSize_.height - designSize_.height * sy) / 2);
    if (renderer_) renderer_->setViewport(frameSize_, frameScale_, viewportOffset_);
}

Size Director::getVisibleSize() const {
    if (policy_ == ResolutionPolicy::NoBorder)
        return Size(frameSize_.width / frameScale_.x, frameSize_.height / frameScale_.y);
    return designSize_;
}

Vec2 Director::getVisibleOrigin() const {
    if (policy_ == ResolutionPolicy::NoBorder) {
        Size v = getVisibleSize();
        return Vec2((designSize_.width - v.width) / 2, (designSize_.height - v.height) / 2);
    }
    return Vec2();
}

void Director::setContentScaleFactor(float f) {
    if (f <= 0) {
        log("kite: content scale factor %g ignored", f);
        return;
    }
    contentScale_ = f;
}

Vec2 Director::frameToDesign(Vec2 pixel) const {
    float x = (pixel.x - viewportOffset_.x) / frameScale_.x;
    float y = (pixel.y - viewportOffset_.y) / frameScale_.y;
    return Vec2(x, designSize_.height - y);
}

// ---------------------------------------------------------------------------
// Frame

void Director::addFrameStartTask(const std::string& key, std::function<void()> fn) {
    removeFrameStartTask(key);
    auto t = std::make_shared<FrameTask>();
    t->key = key;
    t->fn = std::move(fn);
    frameTasks_.push_back(std::move(t));
}

void Director::setSceneChangeGate(SceneChangeGate gate) { sceneChangeGate_ = std::move(gate); }

void Director::removeFrameStartTask(const std::string& key) {
    for (std::size_t i = 0; i < frameTasks_.size(); ++i)
        if (frameTasks_[i]->key == key) {
            frameTasks_[i]->removed = true;
            frameTasks_.erase(frameTasks_.begin() + static_cast<long>(i));
            return;
        }
}

void Director::addShutdownTask(const std::string& key, std::function<void()> fn) {
    for (auto& t : shutdownTasks_)
        if (t.first == key) {
            t.second = std::move(fn);
            return;
        }
    shutdownTasks_.emplace_back(key, std::move(fn));
}

void Director::mainLoop(float dt) {
    if (purgePending_) purgeScenes();
    if (ended_ || !animating_) {
        drainAutoreleasePool();
        return;
    }
    dt_ = dt;
    ++frames_;
    taskPass_.assign(frameTasks_.begin(), frameTasks_.end());
    for (auto& t : taskPass_)
        if (!t->removed && t->fn) t->fn();
    taskPass_.clear();

    if (!paused_) scheduler_->update(dt);
    if (next_) {
        // A purchase or a finished level reaches the disk before the game shows the screen
        // that follows it; meanwhile this one goes on drawing. A transition that has begun
        // is finished as usual: the game went on when it started.
        const bool handOver = running_ && running_->isTransition();
        const bool first = !(next_ == heldFor_);
        heldFor_ = next_;
        if (!handOver && sceneChangeGate_ && sceneChangeGate_(first)) {
            Redraw::wantNextFrame();
        } else {
            heldFor_.reset();
            setNextSceneNow();
        }
    }
    if (Redraw::drawThisFrame()) {
        drawScene();
        Redraw::frameDrawn();
    }
    drainAutoreleasePool();
}

void Director::drawScene() {
    if (!renderer_) return;
    renderer_->beginFrame(clearColor_);
    if (running_) running_->visit(*renderer_, Affine::identity(), 255);
    if (overlay_) overlay_->visit(*renderer_, Affine::identity(), 255);
    renderer_->endFrame();
}

void Director::setOverlay(Node* n) {
    if (overlay_.get() == n) return;
    Ptr<Node> old = std::move(overlay_);
    overlay_ = n;
    if (old) {
        if (old->isRunning()) {
            old->onExitTransitionDidStart();
            old->onExit();
        }
        old->cleanup();
    }
    if (overlay_ && !overlay_->isRunning()) {
        overlay_->onEnter();
        overlay_->onEnterTransitionDidFinish();
    }
}

void Director::backKeyPressed() {
    if (backKey_) backKey_();
}

}  // namespace kite
