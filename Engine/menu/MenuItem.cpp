/*
 * Implements items that show a state and call a handler when activated: plain, picture, label and
 * toggle. The base class keeps the enabled and selected flags, the target and the callback; the
 * derived classes adjust their pictures, scale, colour or current sub-item around the base calls.
 * A menu drives an item through selected(), unselected() and then activate(), and the label and
 * toggle versions rely on unselected() coming before activate(). Images, labels and the shown
 * sub-item are child nodes, and the item's content size, which is also its touch area, follows
 * them.
 */
#include "menu/MenuItem.h"

#include "actions/Action.h"
#include "base/Log.h"

namespace kite {

namespace {
constexpr int kCurrentItemTag = 0xc0c05001;  // the shown sub-item of a toggle

template <class T>
T* finishCreate(T* item, bool ok) {
    if (!ok) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

// Item pictures and labels fade with their item (which cascades), and pass the fade on
// to whatever they hold themselves.
void adoptImage(Node* item, Node* image) {
    // Anchored at its corner, an image at position zero covers the item's content rectangle, which
    // is given the size of the normal image or label.
    image->setAnchorPoint(Vec2(0, 0));
    image->setCascadeOpacityEnabled(true);
    item->addChild(image);
}
}  // namespace

// ---------------------------------------------------------------------------
// MenuItem

MenuItem* MenuItem::create(Object* target, SelMenu sel) {
    auto* item = new MenuItem();
    return finishCreate(item, item->initWithTarget(target, sel));
}

bool MenuItem::initWithTarget(Object* target, SelMenu sel) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setCascadeOpacityEnabled(true);
    setTarget(target, sel);
    enabled_ = true;
    selected_ = false;
    return true;
}

void MenuItem::activate() {
    if (!enabled_) return;
    // The handler may remove the item, its menu or the screen holding them; both the item
    // and its target stay alive until the call returns.
    Ptr<MenuItem> keep(this);
    // A second reference is needed because heldTarget_ is emptied by onExit when the handler takes
    // the item off stage.
    Ptr<Object> target = heldTarget_;
    if (callback_) {
        // Runs a copy, so the handler can replace callback_ through setCallback without destroying
        // the function being executed. A callback takes precedence over the target's selector.
        auto fn = callback_;
        fn(this);
    } else if (target && sel_) {
        (target.get()->*sel_)(this);
    }
}

void MenuItem::onEnter() {
    // Taken before the base call, so the target is already held while the node enters the stage.
    heldTarget_ = target_;
    Node::onEnter();
}

void MenuItem::onExit() {
    Node::onExit();
    // The target may be the screen being taken off stage: from here on it may go.
    heldTarget_.reset();
}

// Built from position, anchor and unscaled size: at (100, 50) with size 40 × 20 and a centre
// anchor it starts at (80, 40).
Rect MenuItem::rect() const {
    return Rect(position_.x - size_.width * anchor_.x, position_.y - size_.height * anchor_.y, size_.width,
                size_.height);
}

void MenuItem::setTarget(Object* target, SelMenu sel) {
    target_ = target;
    sel_ = sel;
    // Changing the target on stage moves the reference to the new one at once; off stage, onEnter
    // takes it later.
    heldTarget_ = running_ ? target : nullptr;
}

// ---------------------------------------------------------------------------
// MenuItemSprite

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, Object* target, SelMenu sel) {
    auto* item = new MenuItemSprite();
    return finishCreate(item, item->initWithNormalSprite(normal, selected, disabled, target, sel));
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled, Object* target,
                                          SelMenu sel) {
    // Must come first: it resets enabled_ and selected_, which each image setter reads when
    // choosing the visible picture.
    if (!initWithTarget(target, sel)) return false;
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

void MenuItemSprite::setNormalImage(Node* n) {
    // Without this check, setting the same node again would add it a second time and then remove
    // it as the old image.
    if (n == normal_) return;
    if (n) {
        adoptImage(this, n);
        // Only the normal image sets the item's size, and hence its touch area. Passing null
        // removes the picture but leaves the size as it was.
        setContentSize(n->getContentSize());
    }
    if (normal_) removeChild(normal_, true);
    normal_ = n;
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* n) {
    if (n == selectedImg_) return;
    if (n) adoptImage(this, n);
    if (selectedImg_) removeChild(selectedImg_, true);
    selectedImg_ = n;
    updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* n) {
    if (n == disabled_) return;
    if (n) adoptImage(this, n);
    if (disabled_) removeChild(disabled_, true);
    disabled_ = n;
    updateImagesVisibility();
}

// Chooses one picture from the two flags, falling back to the normal one when the picture for a
// state is absent. An item that is pressed without a selected image, or disabled without a
// disabled image, therefore keeps showing normal_.
void MenuItemSprite::updateImagesVisibility() {
    if (enabled_) {
        if (normal_) normal_->setVisible(!(selected_ && selectedImg_));
        if (selectedImg_) selectedImg_->setVisible(selected_);
        if (disabled_) disabled_->setVisible(false);
    } else if (disabled_) {
        if (normal_) normal_->setVisible(false);
        if (selectedImg_) selectedImg_->setVisible(false);
        disabled_->setVisible(true);
    } else {
        if (normal_) normal_->setVisible(true);
        if (selectedImg_) selectedImg_->setVisible(false);
    }
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool e) {
    // selected_ is left alone, so an item disabled while selected shows its selected picture again
    // once enabled.
    MenuItem::setEnabled(e);
    updateImagesVisibility();
}

// ---------------------------------------------------------------------------
// MenuItemImage

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected, Object* target,
                                     SelMenu sel) {
    return create(normal, selected, std::string(), target, sel);
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, Object* target, SelMenu sel) {
    auto* item = new MenuItemImage();
    return finishCreate(item, item->initWithNormalImage(normal, selected, disabled, target, sel));
}

bool MenuItemImage::initWithNormalImage(const std::string& normal, const std::string& selected,
                                        const std::string& disabled, Object* target, SelMenu sel) {
    // An empty name gives a null image, which the setters accept and updateImagesVisibility covers
    // with its fallback.
    Node* n = normal.empty() ? nullptr : Sprite::create(normal);
    Node* s = selected.empty() ? nullptr : Sprite::create(selected);
    Node* d = disabled.empty() ? nullptr : Sprite::create(disabled);
    return initWithNormalSprite(n, s, d, target, sel);
}

// ---------------------------------------------------------------------------
// MenuItemLabel

MenuItemLabel* MenuItemLabel::create(Node* label, Object* target, SelMenu sel) {
    auto* item = new MenuItemLabel();
    return finishCreate(item, item->initWithLabel(label, target, sel));
}

bool MenuItemLabel::initWithLabel(Node* label, Object* target, SelMenu sel) {
    if (!initWithTarget(target, sel)) return false;
    originalScale_ = 1;
    colorBackup_ = colors::white;
    setLabel(label);
    return true;
}

// As with the sprite item's images, the new label is added before the old one goes, and a null
// label leaves the content size unchanged.
void MenuItemLabel::setLabel(Node* label) {
    if (label == label_) return;
    if (label) {
        adoptImage(this, label);
        setContentSize(label->getContentSize());
    }
    if (label_) removeChild(label_, true);
    label_ = label;
}

void MenuItemLabel::setString(const std::string& s) {
    if (auto* l = dynamic_cast<Label*>(label_))
        l->setString(s);
    else if (auto* b = dynamic_cast<BitmapLabel*>(label_))
        b->setString(s);
    else
        return;
    // The text may have changed the label's size, so the touch area has to be brought into line.
    setContentSize(label_->getContentSize());
}

void MenuItemLabel::activate() {
    if (!enabled_) return;
    // The release has just started a shrinking zoom in unselected(). It is cut short here and the
    // resting scale restored, so the handler sees the item at its normal size. This also stops
    // other actions running on the item.
    stopAllActions();
    setScale(originalScale_);
    MenuItem::activate();
}

void MenuItemLabel::selected() {
    if (!enabled_) return;
    MenuItem::selected();
    // A zoom still present means the scale may be partway, so it must not be recorded as the
    // resting one. Pressed again at 1.1 while shrinking to 1, the item still aims for 1.2, not
    // 1.32.
    if (Action* zoom = getActionByTag(kZoomActionTag))
        stopAction(zoom);
    else
        originalScale_ = getScale();
    Action* zoom = ScaleTo::create(0.1f, originalScale_ * 1.2f);
    zoom->setTag(kZoomActionTag);
    runAction(zoom);
}

void MenuItemLabel::unselected() {
    if (!enabled_) return;
    MenuItem::unselected();
    // Growing and shrinking share one tag, so the growing zoom is stopped before the shrinking one
    // begins and the two never compete for the scale.
    stopActionByTag(kZoomActionTag);
    Action* zoom = ScaleTo::create(0.1f, originalScale_);
    zoom->setTag(kZoomActionTag);
    runAction(zoom);
}

void MenuItemLabel::setEnabled(bool e) {
    // Acts only on a real change: disabling twice would otherwise save disabledColor_ as the
    // backup, and the label's own colour would be lost.
    if (enabled_ != e && label_) {
        auto* l = dynamic_cast<Label*>(label_);
        if (!e) {
            colorBackup_ = l ? l->getColor() : label_->getColor();
            label_->setColor(disabledColor_);
        } else {
            label_->setColor(colorBackup_);
        }
    }
    MenuItem::setEnabled(e);
}

// ---------------------------------------------------------------------------
// MenuItemToggle

MenuItemToggle* MenuItemToggle::create(Object* target, SelMenu sel, const std::vector<MenuItem*>& items) {
    auto* item = new MenuItemToggle();
    return finishCreate(item, item->initWithTarget(target, sel, items));
}

bool MenuItemToggle::initWithTarget(Object* target, SelMenu sel, const std::vector<MenuItem*>& items) {
    if (!MenuItem::initWithTarget(target, sel)) return false;
    for (MenuItem* i : items)
        if (i) items_.emplace_back(i);
    // An index no item can have, so that setSelectedIndex(0) is not dismissed as no change. With
    // an empty list it stays, and selectedItem() returns null until addSubItem supplies the first
    // item.
    index_ = ~0u;
    setSelectedIndex(0);
    return true;
}

void MenuItemToggle::addSubItem(MenuItem* item) {
    if (!item) return;
    items_.emplace_back(item);
    if (!selectedItem()) setSelectedIndex(0);
}

void MenuItemToggle::setSelectedIndex(unsigned i) {
    if (i == index_ || i >= items_.size()) return;
    index_ = i;
    // Only the current sub-item is a child. The references in items_ keep the removed one alive,
    // so it can be shown again later.
    if (Node* current = getChildByTag(kCurrentItemTag)) removeChild(current, false);
    MenuItem* item = items_[i].get();
    addChild(item, 0, kCurrentItemTag);
    Size s = item->getContentSize();
    setContentSize(s);
    item->setPosition(Vec2(s.width / 2, s.height / 2));
}

MenuItem* MenuItemToggle::selectedItem() const { return index_ < items_.size() ? items_[index_].get() : nullptr; }

void MenuItemToggle::activate() {
    if (!enabled_) return;
    // Steps on before the handler runs, so getSelectedIndex() already gives the new choice there.
    // With three items, index 2 wraps to (2 + 1) % 3 = 0. An empty toggle skips the step, avoiding
    // a division by zero, but still calls its handler.
    if (!items_.empty()) setSelectedIndex((index_ + 1) % static_cast<unsigned>(items_.size()));
    MenuItem::activate();
}

void MenuItemToggle::selected() {
    MenuItem::selected();
    // Passed on to the sub-item shown now. As the release arrives before activate() switches, the
    // same sub-item gets both press and release.
    if (MenuItem* i = selectedItem()) i->selected();
}

void MenuItemToggle::unselected() {
    MenuItem::unselected();
    if (MenuItem* i = selectedItem()) i->unselected();
}

void MenuItemToggle::setEnabled(bool e) {
    MenuItem::setEnabled(e);
    // Covers the sub-items not on show too, so switching later does not bring up one in the old
    // state.
    for (auto& i : items_) i->setEnabled(e);
}

}  // namespace kite
