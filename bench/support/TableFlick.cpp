/*
 * Steps 40 frames, reads the offset to choose a direction, then drags from the middle of the view
 * through the host's touch entries, one frame per event.
 */
#include "support/TableFlick.h"

#include "core/Director.h"

#include "Classes/HostEntries.h"

namespace qvbench {

namespace {
constexpr float kDt = 1 / 60.f;
constexpr float kFlickStepPixels = 40;
constexpr int kFlickSteps = 5;
}  // namespace

void TableFlick::operator()(kite::TableView* t) {
    for (int i = 0; i < 40; ++i) HostEntries::renderFrame(kDt);
    const float offset = t->getContentOffset().y;
    // Between the two margins `down` keeps its last value; where both tests hold, the second wins.
    if (offset >= t->maxContainerOffset().y - turnMargin) down = false;
    if (offset <= t->minContainerOffset().y + turnMargin) down = true;
    kite::Size win = kite::Director::get()->getWinSize();
    // One scale serves both axes; y is flipped because world y grows upwards and touch y
    // downwards.
    float toPixels = static_cast<float>(framePixelsWide) / win.width;
    kite::Vec2 centre = t->convertToWorldSpace(kite::Vec2(xInView, t->getViewSize().height / 2));
    float x = centre.x * toPixels, y = static_cast<float>(framePixelsHigh) - centre.y * toPixels;
    // Screen y grows downwards: dragging up shows the rows further down.
    float step = down ? -kFlickStepPixels : kFlickStepPixels;
    HostEntries::touchesBegin(0, x, y);
    HostEntries::renderFrame(kDt);
    for (int i = 0; i < kFlickSteps; ++i) {
        y += step;
        HostEntries::touchesMove(0, x, y);
        HostEntries::renderFrame(kDt);
    }
    HostEntries::touchesEnd(0, x, y);
}

}  // namespace qvbench
