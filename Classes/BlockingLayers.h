#pragma once
// Blocking layers: full-window layers that swallow every touch while they are shown, so
// the screen underneath cannot be used. The dialogs (Dialogs.h) build on BlockingLayer;
// here are the activity indicator, the dimmed panel background and the "Loading" layer.

#include <string>

#include "render/Label.h"
#include "scene/Layer.h"

// Swallows every touch at the menus' priority (-128). It registers when it enters the
// stage, before the menus it contains, so its own buttons still get their touches first.
class BlockingLayer : public kite::LayerColor {
public:
    static constexpr int kTouchPriority = -128;
    bool init() override;
    bool touchBegan(kite::Touch* touch) override;
};

// Waiting indicator with a text, found on its holder by the tag tagFromName("indicator").
class ActivtyIndicator : public BlockingLayer {
public:
    static constexpr int kZOrder = 1000;
    static constexpr float kDimOpacity = 195;

    // Shows the indicator on screen (or, when null, on the running scene), making it when
    // the holder has none, and sets its text. flag has no effect (there is no cancel control).
    static ActivtyIndicator* activityIndicatorOnScene(const std::string& text, kite::Node* screen = nullptr,
                                                      bool flag = false);
    // PopIfActiveFromScene on the running scene.
    static void PopIfActive(float delay = 0);
    // Pops the indicator of node, or of its first child; nothing when there is none.
    // delay 0: Pop(); otherwise Pop(delay).
    static void PopIfActiveFromScene(kite::Node* node, float delay = 0);
    // The indicator held by node (not its children), or nullptr.
    static ActivtyIndicator* indicatorOf(kite::Node* node);

    static ActivtyIndicator* create(const std::string& text);
    bool initWithText(const std::string& text);
    void setText(const std::string& text);
    // Fades the dim layer out in 0.1 s and removes the indicator 0.2 s after the call.
    void Pop();
    // Removes the indicator after delay seconds, without fading.
    void Pop(float delay);

    kite::Label* indicatorLabel = nullptr;
    kite::LayerColor* dimLayer = nullptr;
};

// Dark translucent background of the quiz's pause and resume panels.
class QuorvixBlockingLayer : public BlockingLayer {
public:
    static QuorvixBlockingLayer* create();
    bool init() override;
};

// The title screen's "Loading" layer: the text grows by " ." every 0.15 s.
class QVLoadinglayer : public BlockingLayer {
public:
    static constexpr float kGrowSeconds = 0.15f;
    static QVLoadinglayer* scene();
    bool init() override;
    void setLoadingLabel(float dt);

    std::string loadingText;
    kite::Label* loadingLabel = nullptr;
};
