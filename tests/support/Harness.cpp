/*
 * Drives the kite Director for tests: construction resets it and gives it the harness's own
 * renderer, and the other methods step its main loop, send it input or search its running scene.
 * The director is shared by the whole process, so use one harness at a time; building a second
 * destroys the director the first was using. The lookups share one depth-first walk, while the
 * text dump has its own recursion and also prints both scenes of a transition.
 */
#include "support/Harness.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/TouchDispatcher.h"
#include "core/Transition.h"
#include "render/Label.h"
#include "scene/Scene.h"

namespace qvtest {

using namespace kite;

Harness::Harness(Size framePixels, Size design, float contentScale) {
    // A clean director for every harness, whatever an earlier test left behind.
    Director::destroy();
    drainAutoreleasePool();
    // One missing side replaces both. A 1080 x 2160 frame gives 768 * 2160 / 1080 = 1536 for the
    // height; a frame without a width gets 1024, which avoids dividing by zero.
    if (design.width <= 0 || design.height <= 0)
        design = Size(768, framePixels.width > 0 ? 768 * framePixels.height / framePixels.width : 1024);
    Director* d = Director::get();
    d->setFrameSize(framePixels);
    d->setDesignResolutionSize(design.width, design.height, ResolutionPolicy::ShowAll);
    d->setContentScaleFactor(contentScale);
    d->setRenderer(&renderer_);
}

Harness::~Harness() {
    // The director was given the address of renderer_, so it has to go first. Members are
    // destroyed after this body, which keeps the renderer alive through the drain as well.
    Director::destroy();
    drainAutoreleasePool();
}

Scene* Harness::runningScene() const { return Director::get()->getRunningScene(); }

void Harness::advance(int frames, float dt) {
    for (int i = 0; i < frames; ++i) Director::get()->mainLoop(dt);
}

void Harness::advanceSeconds(float s, float fps) {
    if (fps <= 0) return;
    // At 60 fps, 0.5 s is 30 frames, 0.01 s (0.6 frames) rounds up to one, and 0.008 s (0.48
    // frames) runs none.
    advance(static_cast<int>(std::lround(s * fps)), 1 / fps);
}

void Harness::touchDown(Vec2 world, int id) { Director::get()->getTouchDispatcher()->touchesBegan({{id, world}}); }
void Harness::touchMove(Vec2 world, int id) { Director::get()->getTouchDispatcher()->touchesMoved({{id, world}}); }
void Harness::touchUp(Vec2 world, int id) { Director::get()->getTouchDispatcher()->touchesEnded({{id, world}}); }
void Harness::touchCancel(Vec2 world, int id) {
    Director::get()->getTouchDispatcher()->touchesCancelled({{id, world}});
}

void Harness::tapAt(Vec2 world) {
    touchDown(world);
    touchUp(world);
}

Vec2 Harness::centreOf(const Node* node) {
    Size s = node->getContentSize();
    // The point is in the node's own space: a 100 x 40 node gives (50, 20) before its transform is
    // applied.
    return node->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
}

void Harness::tap(const Node* node) {
    if (!node) {
        // ADD_FAILURE marks the test as failed without ending it, so the return is what keeps the
        // null from being used.
        ADD_FAILURE() << "tap on a null node";
        return;
    }
    tapAt(centreOf(node));
}

void Harness::drag(Vec2 from, Vec2 to, int steps, int framesPerStep) {
    touchDown(from);
    advance(framesPerStep);
    // Guarantees at least one move and a nonzero divisor. From x 0 to 100 in 4 steps, the moves go
    // to 25, 50, 75 and 100, and the touch then lifts at 100.
    if (steps < 1) steps = 1;
    for (int i = 1; i <= steps; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(steps);
        touchMove(from + (to - from) * t);
        advance(framesPerStep);
    }
    touchUp(to);
}

void Harness::pressBack() { Director::get()->backKeyPressed(); }

Node* Harness::searchRoot() const {
    Scene* s = Director::get()->getRunningScene();
    if (auto* t = dynamic_cast<TransitionScene*>(s)) return t->getInScene();
    return s;
}

bool labelText(const Node* n, std::string& out) {
    if (auto* l = dynamic_cast<const Label*>(n)) {
        out = l->getString();
        return true;
    }
    if (auto* b = dynamic_cast<const BitmapLabel*>(n)) {
        out = b->getString();
        return true;
    }
    // Callers may pass a string that already holds text, so a node without a label must not leave
    // the old value in it.
    out.clear();
    return false;
}

Node* Harness::findLabel(const std::string& text, Node* root) const {
    Node* found = nullptr;
    // Returning true ends the walk, so the first match in tree order wins. With no root and no
    // running scene the walk gets null and the result stays null.
    walk(root ? root : searchRoot(), [&](Node* n) {
        std::string s;
        if (labelText(n, s) && s == text) found = n;
        return found != nullptr;
    });
    return found;
}

std::vector<std::string> Harness::labelTexts(Node* root) const {
    std::vector<std::string> out;
    walk(root ? root : searchRoot(), [&](Node* n) {
        std::string s;
        if (labelText(n, s)) out.push_back(s);
        return false;
    });
    return out;
}

Node* Harness::findByTag(int tag, Node* root) const {
    Node* found = nullptr;
    walk(root ? root : searchRoot(), [&](Node* n) {
        if (n->getTag() == tag) found = n;
        return found != nullptr;
    });
    return found;
}

Node* Harness::findByName(const std::string& name, Node* root) const {
    Node* found = nullptr;
    walk(root ? root : searchRoot(), [&](Node* n) {
        if (n->getName() == name) found = n;
        return found != nullptr;
    });
    return found;
}

std::string Harness::className(const std::type_info& t) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it is released with free, not delete. If
    // it fails, the raw type name is returned instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(t.name());
}

namespace {
void dumpNode(const Node* n, int depth, std::string& out) {
    // Holds only the formatted numbers. The name and label text are appended straight to out, so
    // their length is not limited by this buffer.
    char buf[256];
    Vec2 p = n->getPosition();
    Size s = n->getContentSize();
    std::snprintf(buf, sizeof buf, " pos=(%.1f,%.1f) size=(%.1fx%.1f)", p.x, p.y, s.width, s.height);
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    // Dereferencing the pointer makes typeid report the object's actual class, not Node.
    out += Harness::className(typeid(*n));
    if (n->getTag() != kTagInvalid) out += " tag=" + std::to_string(n->getTag());
    if (!n->getName().empty()) out += " name=\"" + n->getName() + "\"";
    out += buf;
    if (!n->isVisible()) out += " hidden";
    std::string text;
    if (labelText(n, text)) out += " text=\"" + text + "\"";
    out += "\n";
    for (const Node* c : n->getChildren()) dumpNode(c, depth + 1, out);
}
}  // namespace

std::string Harness::dumpTree(Node* root) const {
    // Starts at the running scene itself, not at searchRoot(), so that a transition gets a line of
    // its own before its two scenes.
    Node* r = root ? root : Director::get()->getRunningScene();
    if (!r) return "(no running scene)\n";
    std::string out;
    dumpNode(r, 0, out);
    if (auto* t = dynamic_cast<TransitionScene*>(r)) {
        out += "-- incoming scene:\n";
        dumpNode(t->getInScene(), 1, out);
        out += "-- outgoing scene:\n";
        dumpNode(t->getOutScene(), 1, out);
    }
    return out;
}

}  // namespace qvtest
