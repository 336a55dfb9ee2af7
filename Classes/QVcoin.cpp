#include "Classes/QVcoin.h"

#include <cmath>

using namespace kite;

QVcoin* QVcoin::create(const std::string& pictureFile) {
    auto* coin = new QVcoin();
    // A missing picture leaves an empty coin (one log line), like any sprite: never null.
    coin->initWithFile(pictureFile);
    coin->autorelease();
    return coin;
}

bool QVcoin::initWithFile(const std::string& path) {
    bool loaded = Sprite::initWithFile(path);
    spinPhase = 1.0f;
    setScaleX(std::sin(spinPhase));
    schedule(selUpdate(&QVcoin::setscaleFactor), 0);
    return loaded;
}

void QVcoin::setscaleFactor(float dt) {
    spinPhase -= kSpinSpeed * dt;
    setScaleX(std::sin(spinPhase));
}
