/*
 * Answers layout questions from two sources: static values that fill() and clear() switch, and the
 * director's frame and window sizes, read again on each call so that a change of size shows at
 * once. Where a divisor or the window height is zero, the factors fall back to the neutral 1.
 */
#include "Classes/LayoutMetrics.h"

#include "core/Director.h"

bool LayoutMetrics::filled_ = false;
int LayoutMetrics::resolutionType_ = 0;
float LayoutMetrics::adHeight = 0;

void LayoutMetrics::fill(int resolutionType) {
    filled_ = true;
    resolutionType_ = resolutionType;
}

// adHeight keeps its value here, but bannerHeightPoints() answers 0 until the next fill().
void LayoutMetrics::clear() {
    filled_ = false;
    resolutionType_ = 0;
}

bool LayoutMetrics::filled() { return filled_; }

int LayoutMetrics::resolutionType() { return filled_ ? resolutionType_ : 0; }

float LayoutMetrics::designPointsPerPixel() {
    kite::Director* director = kite::Director::get();
    kite::Size frame = director->getFrameSize();
    return frame.height > 0 ? director->getWinSize().height / frame.height : 1;
}

// A 100 pixel banner on a 1080 x 1920 frame: the window is about 1365 points tall, so 1365 / 1920
// = 0.711 points per pixel and the result is about 71.
float LayoutMetrics::bannerHeightPoints() { return filled_ ? adHeight * designPointsPerPixel() : 0; }

float LayoutMetrics::getScaleFactor() {
    kite::Size frame = kite::Director::get()->getFrameSize();
    return frame.width > 0 ? frame.height / frame.width : 1;
}

std::string LayoutMetrics::getBGPath() { return resolutionType() == 2 ? "bg5.png" : "bg.png"; }

float LayoutMetrics::designHeight() { return kite::Director::get()->getWinSize().height; }

float LayoutMetrics::heightFit() {
    float h = designHeight();
    return h > 0 && h < kPhoneDesignHeight ? h / kPhoneDesignHeight : 1;
}

float LayoutMetrics::fitHeight(float offset) { return offset * heightFit(); }

float LayoutMetrics::fitScale(float scale) { return scale * heightFit(); }
