#pragma once
// Headless test harness: a director with the headless renderer, a fixed clock, touches at
// on-screen positions, the back key, and lookups in the running scene tree.
//
//   qvtest::Harness h({720, 1280});          // design 768 x 1365.33, show-all
//   h.director()->runWithScene(scene);
//   h.advance(1);                             // the scene enters
//   h.tap(button);                            // began + ended at its on-screen centre
//   h.advance(1);                             // call-back actions run
//
// Touch helpers send events only; they never advance frames (drag does, between moves).

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "backends/headless/HeadlessRenderer.h"
#include "base/Types.h"
#include "core/Director.h"
#include "scene/Node.h"

namespace qvtest {

class Harness {
public:
    // design: 0 x 0 means 768 wide and as tall as the frame's aspect asks (768 x 768*h/w).
    explicit Harness(kite::Size framePixels, kite::Size design = kite::Size(), float contentScale = 1);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    kite::Director* director() const { return kite::Director::get(); }
    kite::HeadlessRenderer& renderer() { return renderer_; }
    kite::Scene* runningScene() const;

    // --- Clock -----------------------------------------------------------------
    void advance(int frames, float dt = 1 / 60.f);
    // Whole frames at fps covering s seconds (rounded to the nearest frame).
    void advanceSeconds(float s, float fps = 60);

    // --- Touches (design points, origin bottom left) ---------------------------
    void touchDown(kite::Vec2 world, int id = 0);
    void touchMove(kite::Vec2 world, int id = 0);
    void touchUp(kite::Vec2 world, int id = 0);
    void touchCancel(kite::Vec2 world, int id = 0);
    void tapAt(kite::Vec2 world);
    // Taps the node's on-screen centre (its content centre through its world transform), so
    // hit testing is part of what is tested. Fails the test when node is null.
    void tap(const kite::Node* node);
    // Down at from, steps moves spread evenly up to to, up at to; framesPerStep frames pass
    // after the down and after every move.
    void drag(kite::Vec2 from, kite::Vec2 to, int steps, int framesPerStep = 1);
    // On-screen centre of a node, as tap() uses it.
    static kite::Vec2 centreOf(const kite::Node* node);

    void pressBack();

    // --- Lookups in the running scene (a transition: its incoming scene) ---------
    // Label or BitmapLabel whose string equals text.
    kite::Node* findLabel(const std::string& text, kite::Node* root = nullptr) const;
    // Every Label and BitmapLabel string, in tree order.
    std::vector<std::string> labelTexts(kite::Node* root = nullptr) const;
    kite::Node* findByTag(int tag, kite::Node* root = nullptr) const;
    kite::Node* findByName(const std::string& name, kite::Node* root = nullptr) const;
    template <class T>
    std::vector<T*> findAll(kite::Node* root = nullptr) const {
        std::vector<T*> out;
        walk(root ? root : searchRoot(), [&](kite::Node* n) {
            if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
            return false;
        });
        return out;
    }
    template <class T>
    T* findFirst(kite::Node* root = nullptr) const {
        auto all = findAll<T>(root);
        return all.empty() ? nullptr : all.front();
    }
    // One line per node: class, tag, name, position, size, visibility, label text.
    std::string dumpTree(kite::Node* root = nullptr) const;

    // Demangled class name of an object.
    static std::string className(const std::type_info& t);

private:
    kite::Node* searchRoot() const;
    // Depth first, parent before children in z order; stops when fn returns true.
    template <class F>
    static bool walk(kite::Node* n, F&& fn) {
        if (!n) return false;
        if (fn(n)) return true;
        for (kite::Node* c : n->getChildren())
            if (walk(c, fn)) return true;
        return false;
    }

    kite::HeadlessRenderer renderer_;
};

// Text of a Label or BitmapLabel; empty (and false) for other nodes.
bool labelText(const kite::Node* n, std::string& out);

// Ordered record of lifecycle calls. Copies share one record, so nodes that outlive the
// test's own copy (the harness destroys the scenes last) still write safely.
class EventLog {
public:
    void add(const std::string& line) { lines_->push_back(line); }
    const std::vector<std::string>& lines() const { return *lines_; }
    void clear() { lines_->clear(); }
    // "a:enter b:enter ..." for readable expectations.
    std::string joined() const {
        std::string out;
        for (auto& l : *lines_) out += (out.empty() ? "" : " ") + l;
        return out;
    }

private:
    std::shared_ptr<std::vector<std::string>> lines_ = std::make_shared<std::vector<std::string>>();
};

// Any node class that writes "<name>:enter", ":didFinish", ":exitStart", ":exit" and
// ":cleanup" to a log: entries come before the base class's own handling for enter and
// cleanup (so a parent shows before its children) and after it for the exits.
template <class Base>
class Logged : public Base {
public:
    static Logged* create(const std::string& name, EventLog* log) {
        auto* n = new Logged();
        n->logName_ = name;
        if (log) n->log_ = *log;
        if (!n->init()) {
            delete n;
            return nullptr;
        }
        n->autorelease();
        return n;
    }
    void onEnter() override {
        note("enter");
        Base::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        note("didFinish");
        Base::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        Base::onExitTransitionDidStart();
        note("exitStart");
    }
    void onExit() override {
        Base::onExit();
        note("exit");
    }
    void cleanup() override {
        note("cleanup");
        Base::cleanup();
    }

private:
    void note(const char* what) {
        log_.add(logName_ + ":" + what);
    }
    std::string logName_;
    EventLog log_;
};

}  // namespace qvtest
