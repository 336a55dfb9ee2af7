/*
 * Gives the screens shared helpers for tags, node placement, deferred and instant actions, label
 * outlines and file checks. The edge and centre placement functions measure the node's parent, so
 * a node has to be added to its parent before it is placed. Deferred work runs as an action on a
 * node. The asset check tries the file system before it looks inside the package archive.
 */
#include "Classes/CommonUtils.h"

#include "Classes/LayoutMetrics.h"

#include <cmath>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <limits>
#include <utility>

#include "core/Director.h"
#include "render/RenderTexture.h"
#include "render/Renderer.h"
#include "services/FileUtils.h"

using namespace kite;

// --- Tags -----------------------------------------------------------------------------

int tagFromName(const std::string& name) {
    // Multiplies by 33 and adds each byte, wrapping modulo 2^32: "a" gives 5381 * 33 + 97 =
    // 177670. Reading bytes as unsigned keeps non-ASCII names independent of the platform's char
    // sign. The resulting tag can be negative.
    std::uint32_t value = 5381;
    for (unsigned char b : name) value = value * 33u + b;
    return static_cast<int>(value);
}

// --- Placement ------------------------------------------------------------------------

namespace {

// Without a parent the default Size is used, so the placement then has no real edges to refer to.
Size parentSize(Node* node) {
    Node* parent = node ? node->getParent() : nullptr;
    return parent ? parent->getContentSize() : Size();
}

void place(Node* node, Vec2 anchor, Vec2 position) {
    if (!node) return;
    node->setAnchorPoint(anchor);
    // The position has to refer to the anchor set above, also for nodes that were told to ignore
    // their anchor.
    node->ignoreAnchorPointForPosition(false);
    node->setPosition(position);
}

}  // namespace

// In a 640 x 960 parent, offsets 10 and -20 put the node's centre at (330, 460).
void placeAtCenter(Node* node, float dx, float dy) {
    Size s = parentSize(node);
    place(node, Vec2(0.5f, 0.5f), Vec2(s.width / 2 + dx, s.height / 2 + dy));
}

// The offset is added to the parent's height, so a negative dy moves the node down into the
// parent: height 960 and dy -20 put its top edge at 940.
void placeAtTop(Node* node, float dx, float dy) {
    Size s = parentSize(node);
    place(node, Vec2(0.5f, 1), Vec2(s.width / 2 + dx, s.height + dy));
}

void placeAtBottom(Node* node, float dx, float dy) {
    Size s = parentSize(node);
    place(node, Vec2(0.5f, 0), Vec2(s.width / 2 + dx, dy));
}

void placeAtLeft(Node* node, float dx, float dy) {
    Size s = parentSize(node);
    place(node, Vec2(0, 0.5f), Vec2(dx, s.height / 2 + dy));
}

// As at the top, a negative offset points inward: width 640 and dx -10 put the node's right edge
// at 630.
void placeAtRight(Node* node, float dx, float dy) {
    Size s = parentSize(node);
    place(node, Vec2(1, 0.5f), Vec2(s.width + dx, s.height / 2 + dy));
}

// Centres the whole row on centreX. Widths 100 and 50 with gap 10 take 160, so around centreX 200
// the row starts at 120 and the nodes go to x 170 and 255. Null entries take neither width nor
// gap. Anchors are not changed, so the spacing is right for nodes anchored at their middle.
void placeInRow(std::initializer_list<Node*> nodes, float centreX, float y, float gap) {
    float width = 0;
    int count = 0;
    for (Node* n : nodes)
        if (n) {
            width += n->getContentSize().width;
            ++count;
        }
    if (count == 0) return;
    float x = centreX - (width + gap * static_cast<float>(count - 1)) / 2;
    for (Node* n : nodes) {
        if (!n) continue;
        float w = n->getContentSize().width;
        n->setPosition(Vec2(x + w / 2, y));
        x += w + gap;
    }
}

// The format must contain exactly one int conversion, such as %d. Results longer than 127
// characters are cut.
std::string formatInt(const char* format, int value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

Menu* coveringMenu(Node* parent, int z) {
    Menu* menu = Menu::create();
    // The size is copied once; a later resize of the parent does not reach the menu.
    menu->setContentSize(parent->getContentSize());
    menu->setPosition(Vec2(0, 0));
    parent->addChild(menu, z);
    return menu;
}

// --- Deferred work --------------------------------------------------------------------

void runLater(Node* node, std::function<void()> work, float delay) {
    // A null node or an empty function is ignored, so callers need not check either.
    if (!node || !work) return;
    // An action started now waits for the next update, even when started by another action.
    if (delay <= 0)
        node->runAction(CallFunc::create(std::move(work)));
    else
        node->runAction(Sequence::create(DelayTime::create(delay), CallFunc::create(std::move(work))));
}

// --- Instant actions ------------------------------------------------------------------

RemoveAction* RemoveAction::create() {
    auto* a = new RemoveAction();
    a->autorelease();
    return a;
}

void RemoveAction::update(float) {
    // Removal may drop the last reference to the node, so nothing here touches it afterwards.
    if (Node* t = getTarget()) t->removeFromParent(true);
}

// The action has no settings of its own, so a fresh one is a complete copy.
RemoveAction* RemoveAction::clone() const { return create(); }

SelectorCall* SelectorCall::create(Object* target, SelCall selector) {
    auto* a = new SelectorCall();
    a->initWithTarget(target, selector);
    a->autorelease();
    return a;
}

bool SelectorCall::initWithTarget(Object* target, SelCall selector) { return CallFunc::initWithTarget(target, selector); }

// The copy calls the same target object, not a clone of it.
SelectorCall* SelectorCall::clone() const { return create(callTarget_.get(), sel_); }

// --- Label outline --------------------------------------------------------------------

RenderTexture* createStroke(Label* label, float size, Color3 colour, std::uint8_t) {
    if (!label) return nullptr;
    // The texture's size is preferred, with the label's content size used when there is no texture
    // yet.
    Size ls = label->getTexture() ? label->getTexture()->getContentSize() : label->getContentSize();
    // Leaves room for the outline on both sides: a 100 x 30 label with size 2 needs 104 x 34.
    float w = std::floor(ls.width + 2 * size);
    float h = std::floor(ls.height + 2 * size);

    RenderTexture* rt = RenderTexture::create(w, h);
    if (!rt) return nullptr;

    // The label itself is moved and recoloured as the stamp for the outline, so its position,
    // colour and blending are saved here and put back after drawing.
    Vec2 oldPosition = label->getPosition();
    Color3 oldColour = label->getColor();
    BlendFunc oldBlend = label->getBlendFunc();
    label->setColor(colour);
    label->setBlendFunc(BlendFunc{BlendFactor::SrcAlpha, BlendFactor::One});

    // Without a renderer that holds the texture nothing is drawn; the node keeps the
    // outline's size so layouts agree everywhere.
    rt->begin();
    for (int i = 0; i < 8; ++i) {
        // Eight copies at 0, 50, up to 350 degrees are drawn on a circle of radius size. For the
        // 100-wide label with size 2 the centre stays between x 50 and 54, so a centre-anchored
        // label never leaves the 104-wide texture.
        float a = degToRad(static_cast<float>(i * 50));
        label->setPosition(Vec2(ls.width / 2 + size + size * std::sin(a), ls.height / 2 + size + size * std::cos(a)));
        rt->renderNode(label);
    }
    rt->end();

    label->setPosition(oldPosition);
    label->setColor(oldColour);
    label->setBlendFunc(oldBlend);
    // The outline takes the label's position but is not attached to any parent; that is left to
    // the caller.
    rt->setPosition(oldPosition);
    return rt;
}

// --- File checks ----------------------------------------------------------------------

bool fileExistAtPath(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // The error-code overload reports a failure as false instead of throwing, and a directory does
    // not count as a file.
    return std::filesystem::is_regular_file(path, ec) && FileUtils::readable(path);
}

double fileAge(const std::string& path) {
    // An infinite age makes a missing file older than any limit it is compared with.
    if (FileUtils::modificationTime(path) < 0) return std::numeric_limits<double>::infinity();
    // Both instants at full precision: a file written a moment ago can carry a finer time
    // stamp than the whole-second clock, which would make its age a second below zero.
    std::error_code ec;
    auto modified = std::filesystem::last_write_time(path, ec);
    // The file can disappear between the two queries, so the second one is checked as well.
    if (ec) return std::numeric_limits<double>::infinity();
    auto age = std::filesystem::file_time_type::clock::now() - modified;
    return std::chrono::duration<double>(age).count();
}

bool existFileDataFromZip(const std::string& archivePath, const std::string& entryName) {
    if (archivePath.empty() || entryName.empty()) return false;
    return zipHasEntry(archivePath, entryName);
}

bool fileExistInAsset(const std::string& path) {
    if (path.empty()) return false;
    FileUtils* files = FileUtils::get();
    // Tries the engine's lookup first, then an absolute path as it stands, and last the package,
    // where "a/b.png" becomes "assets/BaseResolution/a/b.png". Absolute paths never reach the
    // package lookup.
    std::string full = files->fullPathForFilename(path);
    if (!full.empty() && FileUtils::readable(full)) return true;
    if (path.front() == '/') return FileUtils::readable(path);
    return existFileDataFromZip(files->getPackagePath(), "assets/BaseResolution/" + path);
}

void releaseCachedMemory() {
    // Until LayoutMetrics has been filled this does nothing and does not touch the Director.
    if (LayoutMetrics::filled()) kite::Director::get()->purgeCachedData();
}
