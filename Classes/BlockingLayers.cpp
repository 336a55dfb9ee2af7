/*
 * Builds full-window layers that stop touches from reaching the screen below while something is in
 * progress. BlockingLayer sets up the touch handling, and the other layers call its init first and
 * then add their own shade and text. The activity indicator is found again through a fixed tag on
 * its parent, so showing and popping it needs no stored pointer. The loading layer has no such
 * lookup.
 */
#include "Classes/BlockingLayers.h"

#include "actions/Action.h"
#include "core/Director.h"

#include "Classes/CommonUtils.h"
#include "Classes/QVLog.h"

using namespace kite;

namespace {

Size winSize() { return Director::get()->getWinSize(); }

int indicatorTag() {
    // The tag is worked out once, on first use; adding and finding the indicator must both go
    // through this function to agree.
    static const int tag = tagFromName("indicator");
    return tag;
}

}  // namespace

// --- BlockingLayer --------------------------------------------------------------------

bool BlockingLayer::init() {
    // The engine's default colour: black, fully transparent, window size.
    if (!LayerColor::init()) return false;
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    // Swallowing takes effect for touches that touchBegan accepts, and it accepts every one.
    setSwallowsTouches(true);
    setTouchEnabled(true);
    return true;
}

bool BlockingLayer::touchBegan(Touch*) { return true; }

// --- ActivtyIndicator -----------------------------------------------------------------

ActivtyIndicator* ActivtyIndicator::create(const std::string& text) {
    auto* indicator = new ActivtyIndicator();
    if (!indicator->initWithText(text)) {
        // Gives up the reference from new, which destroys the half-built object. On success
        // autorelease takes over that reference, so the caller has to add the indicator to a
        // parent to keep it.
        indicator->release();
        return nullptr;
    }
    indicator->autorelease();
    return indicator;
}

bool ActivtyIndicator::initWithText(const std::string& text) {
    if (!BlockingLayer::init()) return false;
    Size win = winSize();
    dimLayer = LayerColor::create(Color4{0, 0, 0, 0}, win.width, win.height);
    addChild(dimLayer);
    placeAtCenter(dimLayer);
    // The layer starts fully transparent and darkens to kDimOpacity within 0.05 seconds.
    dimLayer->runAction(FadeTo::create(0.05f, static_cast<std::uint8_t>(kDimOpacity)));

    indicatorLabel = Label::create(text, "Helvetica", 30);
    addChild(indicatorLabel, 1);
    placeAtCenter(indicatorLabel, 0, -300);
    return true;
}

void ActivtyIndicator::setText(const std::string& text) {
    if (indicatorLabel) indicatorLabel->setString(text);
}

ActivtyIndicator* ActivtyIndicator::indicatorOf(Node* node) {
    if (!node) return nullptr;
    // The cast gives null if a node of another type carries the same tag.
    return dynamic_cast<ActivtyIndicator*>(node->getChildByTag(indicatorTag()));
}

ActivtyIndicator* ActivtyIndicator::activityIndicatorOnScene(const std::string& text, Node* screen, bool) {
    Node* holder = screen ? screen : Director::get()->getRunningScene();
    if (!holder) {
        QVLOG("no scene to show the activity indicator on");
        return nullptr;
    }
    ActivtyIndicator* indicator = indicatorOf(holder);
    // One indicator per holder: a second request reuses the one found and only changes its text,
    // so requests do not stack up.
    if (!indicator) {
        indicator = create(text);
        if (!indicator) return nullptr;
        holder->addChild(indicator, kZOrder, indicatorTag());
    }
    indicator->setText(text);
    return indicator;
}

void ActivtyIndicator::PopIfActive(float delay) {
    PopIfActiveFromScene(Director::get()->getRunningScene(), delay);
}

void ActivtyIndicator::PopIfActiveFromScene(Node* node, float delay) {
    if (!node) return;
    ActivtyIndicator* indicator = indicatorOf(node);
    // A running scene may be a wrapper with the real screen as its first child, so that child is
    // tried too. The count check keeps front() from being called on an empty list.
    if (!indicator && node->getChildrenCount() > 0) indicator = indicatorOf(node->getChildren().front());
    if (!indicator) return;
    // Exactly 0 selects the version that fades the dimming; other values only wait and then
    // remove.
    if (delay == 0)
        indicator->Pop();
    else
        indicator->Pop(delay);
}

void ActivtyIndicator::Pop() {
    if (dimLayer) dimLayer->runAction(FadeTo::create(0.1f, 0));
    // Removal comes at 0.2 seconds, after the 0.1 second fade has ended. Until then the layer is
    // still in the tree and still takes touches.
    runAction(Sequence::create(DelayTime::create(0.2f), RemoveAction::create()));
}

void ActivtyIndicator::Pop(float delay) {
    runAction(Sequence::create(DelayTime::create(delay), RemoveAction::create()));
}

// --- QuorvixBlockingLayer -------------------------------------------------------------

QuorvixBlockingLayer* QuorvixBlockingLayer::create() { return createAutoreleased<QuorvixBlockingLayer>(); }

bool QuorvixBlockingLayer::init() {
    if (!BlockingLayer::init()) return false;
    Size win = winSize();
    LayerColor* shade = LayerColor::create(Color4{0, 0, 0, 155}, win.width, win.height);
    // Order -1 puts the shade behind children added later with the default order. Its opacity is
    // 155 of 255, about 61 percent.
    addChild(shade, -1);
    placeAtCenter(shade);
    return true;
}

// --- QVLoadinglayer -------------------------------------------------------------------

QVLoadinglayer* QVLoadinglayer::scene() { return createAutoreleased<QVLoadinglayer>(); }

bool QVLoadinglayer::init() {
    if (!BlockingLayer::init()) return false;
    Size win = winSize();
    LayerColor* shade = LayerColor::create(Color4{0, 0, 0, 175}, win.width, win.height);
    addChild(shade, 2);
    placeAtCenter(shade);

    loadingText = "Loading .";
    loadingLabel = Label::create(loadingText, "debussy.ttf", 40, Size(), HAlign::Center);
    // The label is a child of the shade, so it is drawn over it and moves with it.
    shade->addChild(loadingLabel);
    placeAtCenter(loadingLabel, -100, -150);
    // The left edge stays put while the text grows.
    loadingLabel->setAnchorPoint(Vec2(0, 0.5f));
    schedule(selUpdate(&QVLoadinglayer::setLoadingLabel), kGrowSeconds);
    return true;
}

void QVLoadinglayer::setLoadingLabel(float) {
    // Each tick adds one dot to the stored text: "Loading ." becomes "Loading . .", then "Loading
    // . . .". The text is not reset while the layer lives.
    loadingText += " .";
    if (loadingLabel) loadingLabel->setString(loadingText);
}
