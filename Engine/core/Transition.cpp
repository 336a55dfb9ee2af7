#include "core/Transition.h"

#include <cmath>

#include "base/Log.h"
#include "core/Director.h"
#include "core/TouchDispatcher.h"
#include "render/Renderer.h"

namespace kite {

namespace {
constexpr const char* kProgressKey = "kite.transition";
constexpr float kDoneEpsilon = 1e-4f;

template <class T>
T* createTransition(float d, Scene* s) {
    auto* t = new T();
    if (!t->initWithDuration(d, s)) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

void resetScene(Scene* s) {
    s->setPosition(Vec2());
    s->setScale(1);
    s->setRotation(0);
    s->setVisible(true);
}
}  // namespace

// ---------------------------------------------------------------------------
// TransitionScene

bool TransitionScene::initWithDuration(float d, Scene* incoming) {
    if (!incoming) {
        log("kite: transition without an incoming scene");
        return false;
    }
    if (!Scene::init()) return false;
    Director* dir = Director::get();
    if (incoming == dir->getRunningScene()) {
        log("kite: transition to the scene that is already running");
        return false;
    }
    duration_ = d > 0 ? d : 0;
    in_ = incoming;
    out_ = dir->getRunningScene();
    if (!out_) out_ = Scene::create();
    return true;
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    Director* dir = Director::get();
    // Touches wait until the incoming scene has settled.
    dir->getTouchDispatcher()->setEnabled(false);
    out_->onExitTransitionDidStart();
    if (!in_->isRunning()) in_->onEnter();
    startTransition();
}

void TransitionScene::onExit() {
    Scene::onExit();
    Director* dir = Director::get();
    dir->getTouchDispatcher()->setEnabled(true);
    // Cleaned up when it has left the stack (replace, pop) but kept below a push; a scene not
    // on stage any more was taken off, and cleaned up, by the director already.
    if (out_->isRunning()) {
        out_->onExit();
        if (!dir->holds(out_.get())) out_->cleanup();
    }
    if (finished_ && handedOver_) {
        if (inStays_) in_->onEnterTransitionDidFinish();
    } else if (in_->isRunning()) {
        // Replaced before it ended (or taken down with the director): the incoming scene
        // never arrives.
        resetScene(in_.get());
        in_->onExitTransitionDidStart();
        in_->onExit();
    }
}

void TransitionScene::cleanup() {
    Scene::cleanup();
    if (!finished_) in_->cleanup();
}

void TransitionScene::visit(Renderer& r, const Affine& parent, std::uint8_t parentOpacity) {
    if (!visible_) return;
    Scene::visit(r, parent, parentOpacity);
    Scene* first = inSceneOnTop_ ? out_.get() : in_.get();
    Scene* second = inSceneOnTop_ ? in_.get() : out_.get();
    first->visit(r, parent, parentOpacity);
    second->visit(r, parent, parentOpacity);
}

void TransitionScene::hideOutShowIn() {
    in_->setVisible(true);
    out_->setVisible(false);
}

void TransitionScene::runProgress(std::function<void(float)> fn) {
    progressElapsed_ = 0;
    fn(duration_ > 0 ? 0.0f : 1.0f);
    schedule(
        [this, fn](float dt) {
            progressElapsed_ += dt;
            float t = duration_ > 0 && progressElapsed_ + kDoneEpsilon < duration_ ? progressElapsed_ / duration_ : 1;
            fn(t);
            if (t >= 1) {
                unschedule(kProgressKey);
                finish();
            }
        },
        kProgressKey);
}

void TransitionScene::finish() {
    if (finished_) return;
    // The incoming scene takes this transition's place on the stack; the director switches
    // to it at its next scene change without entering it again. A transition that is being
    // left itself (the outgoing scene of a newer one) is refused and never ends.
    if (!Director::get()->transitionEnded(this)) return;
    finished_ = true;
    resetScene(in_.get());
    resetScene(out_.get());
}

void TransitionScene::handOver(bool inStays) {
    handedOver_ = true;
    inStays_ = inStays;
    onExitTransitionDidStart();
    onExit();
    cleanup();
}

// ---------------------------------------------------------------------------
// Fade

TransitionFade* TransitionFade::create(float d, Scene* s, Color3 through) {
    auto* t = createTransition<TransitionFade>(d, s);
    if (t) t->color_ = through;
    return t;
}

void TransitionFade::startTransition() {
    in_->setVisible(false);
    runProgress([this](float t) {
        elapsed_ = t * duration_;
        if (t < 0.5f) {
            coverAlpha_ = t * 2;
        } else {
            if (!in_->isVisible()) hideOutShowIn();
            coverAlpha_ = 2 - t * 2;
        }
    });
}

void TransitionFade::visit(Renderer& r, const Affine& parent, std::uint8_t parentOpacity) {
    if (!visible_) return;
    TransitionScene::visit(r, parent, parentOpacity);
    if (coverAlpha_ <= 0) return;
    Size win = Director::get()->getWinSize();
    auto a = static_cast<std::uint8_t>(std::lround(std::fmin(1.0f, coverAlpha_) * 255));
    r.drawQuad(nullptr, parent, Rect(0, 0, win.width, win.height), Rect(0, 0, 1, 1),
               Color4{color_.r, color_.g, color_.b, a}, kBlendAlpha);
}

// ---------------------------------------------------------------------------
// Slide in

TransitionSlideInL* TransitionSlideInL::create(float d, Scene* s) { return createTransition<TransitionSlideInL>(d, s); }

float TransitionSlideInL::startOffset() const { return -Director::get()->getWinSize().width; }

void TransitionSlideInL::startTransition() {
    inSceneOnTop_ = true;
    runProgress([this](float t) {
        float eased = std::sqrt(t);  // ease out, rate 2
        in_->setPositionX(startOffset() * (1 - eased));
    });
}

TransitionSlideInR* TransitionSlideInR::create(float d, Scene* s) { return createTransition<TransitionSlideInR>(d, s); }

float TransitionSlideInR::startOffset() const { return Director::get()->getWinSize().width; }

// ---------------------------------------------------------------------------
// Zoom flip

TransitionZoomFlip* TransitionZoomFlip::create(float d, Scene* s) { return createTransition<TransitionZoomFlip>(d, s); }

void TransitionZoomFlip::startTransition() {
    in_->setVisible(false);
    runProgress([this](float t) {
        if (t < 0.5f) {
            float u = t * 2;  // the outgoing scene turns edge-on while shrinking to half
            float s = 1 - 0.5f * u;
            out_->setScaleX(s * std::cos(u * 1.5707964f));
            out_->setScaleY(s);
        } else {
            if (!in_->isVisible()) hideOutShowIn();
            float u = (t - 0.5f) * 2;  // the incoming one turns back while growing to full size
            float s = 0.5f + 0.5f * u;
            in_->setScaleX(s * std::sin(u * 1.5707964f));
            in_->setScaleY(s);
        }
    });
}

}  // namespace kite
