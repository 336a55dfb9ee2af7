/*
 * Collects the tour's entries in registration order and fits the director to each frame.
 */
#include "tour/Tour.h"

#include "core/Director.h"

namespace qvtour {

namespace {
std::vector<Entry>& registry() {
    // Built on first use, because Registration objects in other files call add() during static
    // initialization, in no fixed order between files.
    static std::vector<Entry> r;
    return r;
}
}  // namespace

void add(Entry e) { registry().push_back(std::move(e)); }

const std::vector<Entry>& entries() { return registry(); }

float contentScaleForHeight(int h) {
    if (h >= 1136) return 1536.0f / 768.0f;
    if (h > 800) return 768.0f / 768.0f;
    return 483.0f / 768.0f;
}

void configureDirector(const Frame& f) {
    kite::Director* d = kite::Director::get();
    d->setFrameSize(kite::Size(static_cast<float>(f.width), static_cast<float>(f.height)));
    d->setContentScaleFactor(f.contentScale);
    // A 720x1280 frame gives 768 x 1365.3 points.
    d->setDesignResolutionSize(768, 768.0f * static_cast<float>(f.height) / static_cast<float>(f.width),
                               kite::ResolutionPolicy::ShowAll);
    d->setAnimationInterval(1.0 / 60);
}

}  // namespace qvtour
