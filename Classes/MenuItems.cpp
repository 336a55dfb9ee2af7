/*
 * Builds the game's buttons on the engine's menu items. A picture button settles at init whether
 * it has a second picture; without one, selected records the resting scale and position and
 * animates away from them, unselected animates back, and activation restores them at once before
 * the handler runs. activate first asks the enclosing screen's canTouch, and the open-link button
 * clears that flag after its handler. The label button changes only the press zoom.
 */
#include "Classes/MenuItems.h"

#include "actions/Action.h"
#include "services/Audio.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLog.h"

using namespace kite;

namespace {

// The two tags let a press or release stop its own zoom and move without touching other actions on
// the item.
int zoomTag() {
    static const int tag = tagFromName("zoom");
    return tag;
}

int moveTag() {
    static const int tag = tagFromName("moveAction");
    return tag;
}

constexpr const char* kClickSound = "Button.ogg";

}  // namespace

// --- CommonMenuItem -------------------------------------------------------------------

CommonMenuItem* CommonMenuItem::create(const std::string& normal, const std::string& pressed,
                                       const std::string& disabled, Object* target, SelMenu handler) {
    auto* item = new CommonMenuItem();
    // A failed init gives up the only reference held here; on success the item is autoreleased, so
    // a caller that wants to keep it must retain it.
    if (!item->initWithImages(normal, pressed, disabled, target, handler)) {
        item->release();
        return nullptr;
    }
    item->autorelease();
    return item;
}

CommonMenuItem* CommonMenuItem::create(const std::string& normal, const std::string& pressed, Object* target,
                                       SelMenu handler) {
    return create(normal, pressed, normal, target, handler);
}

std::string CommonMenuItem::hoverNameFor(const std::string& normal) {
    // Four characters are cut whatever they are, so "a.jpg" gives "a_hvr.png"; a shorter name such
    // as "ab" is kept whole and gives "ab_hvr.png".
    if (normal.size() < 4) return normal + "_hvr.png";
    return normal.substr(0, normal.size() - 4) + "_hvr.png";
}

bool CommonMenuItem::initWithImages(const std::string& normal, const std::string& pressed,
                                    const std::string& disabled, Object* target, SelMenu handler) {
    hasPressedImage = true;
    std::string chosen = pressed;
    if (pressed == normal) {
        std::string hover = hoverNameFor(normal);
        if (fileExistInAsset(hover)) {
            chosen = hover;
        } else {
            hasPressedImage = false;
            chosen = normal;
        }
    }
    return initWithNormalImage(normal, chosen, disabled, target, handler);
}

bool CommonMenuItem::screenAllowsTouch() const {
    QuorvixScene* screen = QuorvixScene::getRoot(const_cast<CommonMenuItem*>(this));
    return !screen || screen->canTouch;
}

void CommonMenuItem::selected() {
    MenuItemImage::selected();
    if (hasPressedImage || !isEnabled()) return;
    // The zoom lasts at least as long as the move, so it alone tells whether the item is still in
    // motion.
    if (getActionByTag(zoomTag())) {
        // Pressed again while springing back: the resting values taken at the first press
        // stay, so the item never settles lower or smaller than it started.
        stopActionByTag(zoomTag());
        stopActionByTag(moveTag());
    } else {
        restScale = getScale();
        restPosition = getPosition();
    }
    Action* zoom = ScaleTo::create(0.1f, restScale * kPressScale);
    zoom->setTag(zoomTag());
    runAction(zoom);
    // Relative to the present position: from y 100 the item goes to 95.
    Action* move = MoveBy::create(0.01f, Vec2(0, -kPressDrop));
    move->setTag(moveTag());
    runAction(move);
}

void CommonMenuItem::unselected() {
    MenuItemImage::unselected();
    if (hasPressedImage || !isEnabled()) return;
    stopActionByTag(zoomTag());
    stopActionByTag(moveTag());
    Action* zoom = ScaleTo::create(0.1f, restScale);
    zoom->setTag(zoomTag());
    runAction(zoom);
    // An absolute target, so the item gets home even if the drop was cut short.
    Action* move = MoveTo::create(0.1f, restPosition);
    move->setTag(moveTag());
    runAction(move);
}

void CommonMenuItem::runCommonActivation() {
    Audio::get()->playEffect(kClickSound);
    if (!hasPressedImage) {
        if (!isEnabled()) return;
        // Ends a spring-back that would otherwise go on moving the item after it is put at rest.
        // The resting values come from selected(), so a press has to precede activation.
        stopAllActions();
        setScale(restScale);
        setPosition(restPosition);
    }
    MenuItemImage::activate();
}

void CommonMenuItem::activate() {
    if (!screenAllowsTouch()) return;
    runCommonActivation();
}

// --- MenuIteOpenLink ------------------------------------------------------------------

MenuIteOpenLink* MenuIteOpenLink::create(const std::string& normal, const std::string& pressed, Object* target,
                                         SelMenu handler) {
    auto* item = new MenuIteOpenLink();
    if (!item->initWithImages(normal, pressed, normal, target, handler)) {
        item->release();
        return nullptr;
    }
    item->autorelease();
    return item;
}

void MenuIteOpenLink::activate() {
    if (!screenAllowsTouch()) return;
    // Kept alive through the handler, which may change the screen.
    Ptr<MenuIteOpenLink> self(this);
    runCommonActivation();
    QuorvixScene* screen = QuorvixScene::getRoot(this);
    // Locked only after the handler, so a value the handler gave canTouch is overwritten.
    if (screen) screen->canTouch = false;
    // Without network the handler shows "No Network connection", whose appearance unlocks
    // the screen again; the button stays enabled.
    if (!isNetworkConnected()) return;
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->lastLinkItem = this;
    setEnabled(false);
}

// --- QuorvixMenuItemLabel -------------------------------------------------------------

QuorvixMenuItemLabel* QuorvixMenuItemLabel::create(Node* label, Object* target, SelMenu handler) {
    auto* item = new QuorvixMenuItemLabel();
    if (!item->initWithLabel(label, target, handler)) {
        item->release();
        return nullptr;
    }
    item->autorelease();
    return item;
}

void QuorvixMenuItemLabel::selected() {
    if (!isEnabled()) return;
    // The plain item's selection only (the label item's own would start its 1.2 zoom).
    MenuItem::selected();
    // A running zoom means the label is between sizes, so the resting scale already recorded
    // stays. From 1 the target is 1.9; measured again at 1.5 it would be 2.85. The tag and
    // originalScale_ are inherited from the label item.
    if (Action* running = getActionByTag(kZoomActionTag))
        stopAction(running);
    else
        originalScale_ = getScale();
    Action* zoom = ScaleTo::create(0.1f, originalScale_ * kPressZoom);
    zoom->setTag(kZoomActionTag);
    runAction(zoom);
}
