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

}  // namespace qvtest
