#pragma once
// The title screen: the game's title picture and "Tap to continue". The first tap shows the
// loading layer, warms the texture cache after 0.5 s and moves to the game-mode screen
// 1.5 s after the tap.

#include <string>
#include <vector>

#include "Classes/QuorvixScene.h"

class QVLoadinglayer;

class QVIntroScene : public QuorvixScene {
public:
    static constexpr float kPreloadDelay = 0.5f;
    static constexpr float kMoveOnDelay = 1.5f;
    // The pictures warmed after a tap, in order (the background picture follows them).
    static const std::vector<std::string>& preloadPictures();

    static kite::Scene* scene();
    static QVIntroScene* create();
    bool init() override;

    // Asks the texture cache to load every picture of preloadList, in order, in the
    // background.
    void preloadimages();
    // To the game-mode screen (fade, 0.1 s).
    void goToNextScene();

    void touchesBegan(const std::vector<kite::Touch*>& touches) override;
    bool needToAddBanner() override { return false; }

    // Owned by the screen.
    std::vector<std::string> preloadList;
    // The loading layer shown after the tap (nullptr before).
    QVLoadinglayer* loadingLayer = nullptr;

private:
    void preloadLater(float dt);
    void moveOnLater(float dt);
};
