#pragma once
// The UI toolkit every screen builds on: the base screen and screen changes
// (QuorvixScene.h), dialogs and blocking layers (Dialogs.h, BlockingLayers.h), the game's
// buttons (MenuItems.h), and here the small helpers: tags from names, placement (with
// covering menus and rows), deferred work, two instant actions, the label outline and the
// file checks.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "actions/Action.h"
#include "base/Object.h"
#include "base/Types.h"
#include "menu/Menu.h"
#include "render/Label.h"
#include "render/RenderTexture.h"
#include "render/Sprite.h"
#include "scene/Node.h"

#include "Classes/QuorvixScene.h"
#include "Classes/MenuItems.h"
#include "Classes/Dialogs.h"
#include "Classes/BlockingLayers.h"

// djb2 of the name's bytes in 32-bit two's-complement arithmetic: tags that must agree
// between functions ("indicator", "zoom", "moveAction", ...).
int tagFromName(const std::string& name);

// --- Placement ----------------------------------------------------------------------
// Each sets the node's anchor, makes it honour the anchor and places it relative to its
// parent's content size W x H, moved by (dx, dy). The node must already have a parent.
void placeAtCenter(kite::Node* node, float dx = 0, float dy = 0);  // (W/2, H/2)
void placeAtTop(kite::Node* node, float dx = 0, float dy = 0);     // (W/2, H)
void placeAtBottom(kite::Node* node, float dx = 0, float dy = 0);  // (W/2, 0)
void placeAtLeft(kite::Node* node, float dx = 0, float dy = 0);    // (0, H/2)
void placeAtRight(kite::Node* node, float dx = 0, float dy = 0);   // (W, H/2)
// A menu the size of `parent` at its origin, added to it at z, so the menu's items are
// placed in the parent's own coordinates.
kite::Menu* coveringMenu(kite::Node* parent, int z = 0);
// Places the nodes (null ones left out) side by side, `gap` points between neighbours, the
// row centred on x = centreX at height y of their parent.
void placeInRow(std::initializer_list<kite::Node*> nodes, float centreX, float y, float gap);

// --- Text -----------------------------------------------------------------------------
// A printf-style text with one int ("Level %d", "%02d", "%d  POINTS").
std::string formatInt(const char* format, int value);

// --- Deferred work --------------------------------------------------------------------
// The one way the game puts work off: `work` runs on `node` at the next action update
// (never inside the event or host call being handled), or `delay` seconds later. The work
// belongs to the node: it waits while the node is covered by a pushed screen and never
// runs once the node has been cleaned up (its screen replaced or popped). A call at the end
// of an animation stays a callback inside that animation's own sequence.
void runLater(kite::Node* node, std::function<void()> work, float delay = 0);

// --- Instant actions ------------------------------------------------------------------
// Removes its target from its parent with clean-up when it runs (at the next action update).
class RemoveAction : public kite::ActionInstant {
public:
    static RemoveAction* create();
    void update(float t) override;
    RemoveAction* clone() const override;
};

// Calls a no-argument selector on a target that need not be the node running it. The
// target is kept alive until the call has run. For a node's own deferred work, runLater.
class SelectorCall : public kite::CallFunc {
public:
    static SelectorCall* create(kite::Object* target, kite::SelCall selector);
    bool initWithTarget(kite::Object* target, kite::SelCall selector);
    SelectorCall* clone() const override;
};

// --- Label outline --------------------------------------------------------------------
// A picture of the label's outline: the label drawn eight times around its centre in the
// outline colour. The caller adds it behind the label. opacity has no effect. Needs a
// renderer that can draw into textures; without one the result is an undrawn node of the
// right size.
kite::RenderTexture* createStroke(kite::Label* label, float size, kite::Color3 colour, std::uint8_t opacity);

// --- File checks ----------------------------------------------------------------------
// The path names a file this process may read.
bool fileExistAtPath(const std::string& path);
// Purges the director's cached data (textures and other caches) while the game runs; a
// bare director without the game (a test of one screen) keeps its caches.
void releaseCachedMemory();
// Whole seconds since the file was last modified. A missing file is infinitely old, so a
// cache never trusts it.
double fileAge(const std::string& path);
// Whether the archive holds the entry (exact, case-sensitive name). False for empty names.
bool existFileDataFromZip(const std::string& archivePath, const std::string& entryName);
// Found through the resource search paths, or a readable absolute path, or an entry
// "assets/BaseResolution/<path>" of the application package.
bool fileExistInAsset(const std::string& path);
