#pragma once
// Menu: a layer of items. Registers a targeted touch handler at priority kMenuPriority
// (-128) that swallows the touches it claims. A touch began on an item selects it; moving
// off unselects it; ending on the item activates it.

#include <vector>

#include "menu/MenuItem.h"
#include "scene/Layer.h"

namespace kite {

class Menu : public Layer {
public:
    static constexpr int kMenuPriority = -128;
    static Menu* create();
    static Menu* create(const std::vector<MenuItem*>& items);
    template <class... I>
    static Menu* create(I*... items) { return create(std::vector<MenuItem*>{items...}); }
    bool init() override;
    bool initWithItems(const std::vector<MenuItem*>& items);

    void alignItemsVertically(float padding = 5);
    void alignItemsHorizontally(float padding = 5);
    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }

    void registerWithTouchDispatcher() override;
    bool touchBegan(Touch* t) override;
    void touchMoved(Touch* t) override;
    void touchEnded(Touch* t) override;
    void touchCancelled(Touch* t) override;
    void onExit() override;
    void removeChild(Node* child, bool cleanup = true) override;

protected:
    MenuItem* itemForTouch(Touch* t) const;
    enum class State { Waiting, Tracking } state_ = State::Waiting;
    Ptr<MenuItem> selectedItem_;
    bool enabled_ = true;
};

}  // namespace kite
