/*
 * Turns touches on a layer of items into selection and activation, and lays the items out in a
 * column or a row. A touch that lands on a usable item moves state_ from Waiting to Tracking, and
 * selectedItem_ then follows the item under the finger until the touch ends or is cancelled, or
 * the menu leaves the stage. Beginning, moving and ending share one hit test, itemForTouch.
 */
#include "menu/Menu.h"

#include "core/Director.h"
#include "core/TouchDispatcher.h"

namespace kite {

Menu* Menu::create() { return create(std::vector<MenuItem*>{}); }

Menu* Menu::create(const std::vector<MenuItem*>& items) {
    auto* m = new Menu();
    if (!m->initWithItems(items)) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

bool Menu::init() { return initWithItems({}); }

bool Menu::initWithItems(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    touchMode_ = TouchMode::OneByOne;
    touchPriority_ = kMenuPriority;
    swallows_ = true;
    touchEnabled_ = true;
    enabled_ = true;
    setCascadeOpacityEnabled(true);
    // Like a layer at the window centre: items are placed relative to the centre.
    Size win = Director::get()->getWinSize();
    ignoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(win);
    setPosition(Vec2(win.width / 2, win.height / 2));
    // List order becomes drawing order, and null entries use up no z value: {A, null, B} gives A 0
    // and B 1.
    int z = 0;
    for (MenuItem* item : items)
        if (item) addChild(item, z++);
    selectedItem_.reset();
    state_ = State::Waiting;
    return true;
}

void Menu::registerWithTouchDispatcher() {
    Director::get()->getTouchDispatcher()->addTargeted(this, this, touchPriority_, true);
}

MenuItem* Menu::itemForTouch(Touch* t) const {
    Vec2 world = t->getLocation();
    const auto& children = getChildren();
    // Topmost first: the last drawn item wins where items overlap.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        // Hidden and disabled items are passed over, so an enabled item beneath one of them can
        // still be hit.
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        Vec2 local = item->convertToNodeSpace(world);
        Rect r = item->rect();
        // local is already in the item's own space, while rect() is placed in the menu's, so only
        // the size of the rectangle is kept.
        r.origin = Vec2();
        if (r.contains(local)) return item;
    }
    return nullptr;
}

bool Menu::touchBegan(Touch* t) {
    if (state_ != State::Waiting || !visible_ || !enabled_) return false;
    // A hidden ancestor leaves the menu's own visible_ flag true, so the chain of parents has to
    // be walked.
    for (Node* p = parent_; p; p = p->getParent())
        if (!p->isVisible()) return false;
    MenuItem* item = itemForTouch(t);
    if (!item) return false;
    selectedItem_ = item;
    state_ = State::Tracking;
    item->selected();
    return true;
}

void Menu::touchMoved(Touch* t) {
    if (state_ != State::Tracking) return;
    // Off the items this is null, but tracking goes on, so sliding back onto an item, or onto
    // another one, selects it.
    MenuItem* current = itemForTouch(t);
    if (current == selectedItem_.get()) return;
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = current;
    if (selectedItem_) selectedItem_->selected();
}

void Menu::touchEnded(Touch* t) {
    if (state_ != State::Tracking) return;
    state_ = State::Waiting;
    // The local reference keeps the item alive through the calls below, and the menu is already
    // back in Waiting when the handler runs.
    Ptr<MenuItem> item = std::move(selectedItem_);
    selectedItem_.reset();
    if (!item || item->getParent() != this) return;  // removed during the touch
    item->unselected();
    // Only a touch that ends on the item activates it.
    if (item->getParent() == this && itemForTouch(t) == item.get()) item->activate();
}

void Menu::touchCancelled(Touch*) {
    if (state_ != State::Tracking) return;
    state_ = State::Waiting;
    Ptr<MenuItem> item = std::move(selectedItem_);
    selectedItem_.reset();
    if (item && item->getParent() == this) item->unselected();
}

void Menu::onExit() {
    // Left in Tracking, the menu would refuse new touches in touchBegan after coming back on
    // stage.
    if (state_ == State::Tracking) {
        if (selectedItem_) selectedItem_->unselected();
        selectedItem_.reset();
        state_ = State::Waiting;
    }
    Layer::onExit();
}

void Menu::removeChild(Node* child, bool cleanup) {
    if (child && child == selectedItem_.get()) selectedItem_.reset();
    Layer::removeChild(child, cleanup);
}

void Menu::alignItemsVertically(float padding) {
    const auto& children = getChildren();
    // Starts one padding short because the loop adds one per item. Heights 40 and 20 with padding
    // 5 give 65, so the centres land at 12.5 and -22.5.
    float height = -padding;
    for (Node* c : children) height += c->getContentSize().height * c->getScaleY() + padding;
    float y = height / 2;
    for (Node* c : children) {
        float h = c->getContentSize().height * c->getScaleY();
        c->setPosition(Vec2(0, y - h / 2));
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontally(float padding) {
    const auto& children = getChildren();
    float width = -padding;
    for (Node* c : children) width += c->getContentSize().width * c->getScaleX() + padding;
    float x = -width / 2;
    for (Node* c : children) {
        float w = c->getContentSize().width * c->getScaleX();
        c->setPosition(Vec2(x + w / 2, 0));
        x += w + padding;
    }
}

}  // namespace kite
