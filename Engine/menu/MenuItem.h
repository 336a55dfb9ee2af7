#pragma once
// Menu items: a node that calls a selector on a target (or a function) when activated.
// The menu decides when: activate() runs only when a touch that began on the item ends on it.
//
// Target lifetime: an item holds a reference to its target only while it is on stage
// (taken in onEnter, given back in onExit); otherwise it keeps a plain pointer. A button
// usually targets the screen that contains it, and holding that screen for good would make
// a cycle that keeps the screen, its tree and the button alive for ever. While on stage the
// target cannot go away, and activate() holds it (and the item) for the whole call, so the
// handler may remove the item, its menu or its screen. An item that is not on stage calls
// no target selector: its target may have gone. A callback (setCallback) is the caller's to
// keep safe and runs on or off stage.

#include <functional>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "render/Label.h"
#include "render/Sprite.h"
#include "scene/Node.h"

namespace kite {

class MenuItem : public Node {
public:
    static MenuItem* create(Object* target, SelMenu sel);
    bool initWithTarget(Object* target, SelMenu sel);
    // Calls the handler with this item as sender (if enabled).
    virtual void activate();
    virtual void selected() { selected_ = true; }
    virtual void unselected() { selected_ = false; }
    virtual void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }
    bool isSelected() const { return selected_; }
    // Rectangle in the parent's (menu's) space used for hit testing.
    Rect rect() const;
    void setTarget(Object* target, SelMenu sel);
    void setCallback(std::function<void(Object*)> fn) { callback_ = std::move(fn); }
    // The target as given; not a reference (see the lifetime rule above).
    Object* getHandlerTarget() const { return target_; }
    // Whether the item holds its target now (on stage with a target).
    bool holdsTarget() const { return heldTarget_.get() != nullptr; }

    void onEnter() override;
    void onExit() override;

protected:
    Object* target_ = nullptr;
    Ptr<Object> heldTarget_;  // target_ while on stage, empty otherwise
    SelMenu sel_ = nullptr;
    std::function<void(Object*)> callback_;
    bool enabled_ = true, selected_ = false;
};

// Pictures for normal, selected and disabled states, replaceable later.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, Object* target, SelMenu sel);
    bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, Object* target, SelMenu sel);
    void setNormalImage(Node* n);
    void setSelectedImage(Node* n);
    void setDisabledImage(Node* n);
    Node* getNormalImage() const { return normal_; }
    Node* getSelectedImage() const { return selectedImg_; }
    Node* getDisabledImage() const { return disabled_; }
    void selected() override;
    void unselected() override;
    void setEnabled(bool e) override;

protected:
    void updateImagesVisibility();
    Node* normal_ = nullptr;       // children of the item
    Node* selectedImg_ = nullptr;
    Node* disabled_ = nullptr;
};

class MenuItemImage : public MenuItemSprite {
public:
    static MenuItemImage* create(const std::string& normal, const std::string& selected, Object* target,
                                 SelMenu sel);
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled, Object* target, SelMenu sel);
    bool initWithNormalImage(const std::string& normal, const std::string& selected,
                             const std::string& disabled, Object* target, SelMenu sel);
    void setNormalSpriteFrame(const std::string& path) { setNormalImage(Sprite::create(path)); }
    void setSelectedSpriteFrame(const std::string& path) { setSelectedImage(Sprite::create(path)); }
    void setDisabledSpriteFrame(const std::string& path) { setDisabledImage(Sprite::create(path)); }
};

// A label as a button. While pressed it zooms to 1.2 × its resting scale under kZoomActionTag.
class MenuItemLabel : public MenuItem {
public:
    static constexpr int kZoomActionTag = 0xc0c05002;
    static MenuItemLabel* create(Node* label, Object* target, SelMenu sel);
    bool initWithLabel(Node* label, Object* target, SelMenu sel);
    Node* getLabel() const { return label_; }
    void setLabel(Node* label);
    // Sets the text when the label is a Label or BitmapLabel.
    void setString(const std::string& s);
    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool e) override;
    void setDisabledColor(Color3 c) { disabledColor_ = c; }

protected:
    Node* label_ = nullptr;
    float originalScale_ = 1;
    Color3 colorBackup_ = colors::white;
    Color3 disabledColor_{126, 126, 126};
};

// Switches between sub-items on each activation.
class MenuItemToggle : public MenuItem {
public:
    static MenuItemToggle* create(Object* target, SelMenu sel, const std::vector<MenuItem*>& items);
    bool initWithTarget(Object* target, SelMenu sel, const std::vector<MenuItem*>& items);
    void addSubItem(MenuItem* item);
    void setSelectedIndex(unsigned i);
    unsigned getSelectedIndex() const { return index_; }
    MenuItem* selectedItem() const;
    const std::vector<Ptr<MenuItem>>& getSubItems() const { return items_; }
    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool e) override;

protected:
    std::vector<Ptr<MenuItem>> items_;
    unsigned index_ = 0;
};

}  // namespace kite
