#pragma once
// The spinning coin that flies to the coin column after a correct answer: its horizontal
// scale follows sin(spinPhase) while the phase runs down, so it seems to turn about its
// vertical axis (one turn in about 0.63 s).

#include <string>

#include "render/Sprite.h"

class QVcoin : public kite::Sprite {
public:
    // Phase units lost per second.
    static constexpr float kSpinSpeed = 10;

    // An autoreleased coin showing pictureFile, spinning from its first frame on stage. Never
    // null: a missing picture gives an empty coin.
    static QVcoin* create(const std::string& pictureFile);
    bool initWithFile(const std::string& path) override;
    // Every frame: the phase runs down by kSpinSpeed x dt and the scale follows it.
    void setscaleFactor(float dt);

    float spinPhase = 1.0f;
};
