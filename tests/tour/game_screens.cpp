// The start screens of the game as tour entries: launch, title (and its loading state after
// the tap), game mode (and its exit confirmation). Each launches the game as the host does,
// with a private data directory and a silent host.

#include "core/Director.h"
#include "core/TouchDispatcher.h"

#include "Classes/HostEntries.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVIntroScene.h"
#include "Classes/QuorvixScene.h"
#include "tour/GameTour.h"
#include "tour/Tour.h"

namespace {

kite::Scene* setUpLaunch(const qvtour::Frame& f) {
    qvtour::launchGame(f);
    return nullptr;
}

template <class Screen>
kite::Scene* setUpScreen(const qvtour::Frame& f) {
    qvtour::launchGame(f);
    replaceScreenWithoutTransition(Screen::scene());
    return nullptr;
}

void tapCentre() {
    kite::Director* d = kite::Director::get();
    kite::Size win = d->getWinSize();
    kite::Vec2 centre(win.width / 2, win.height / 2);
    d->getTouchDispatcher()->touchesBegan({{0, centre}});
    d->getTouchDispatcher()->touchesEnded({{0, centre}});
}

qvtour::Registration launchEntry({"QVLaunchScene", setUpLaunch, {{"", nullptr, 0.5f}}});
qvtour::Registration introEntry({"QVIntroScene", setUpScreen<QVIntroScene>,
                                 {{"", nullptr, 0.5f}, {"loading", tapCentre, 0.5f}}});
qvtour::Registration modeEntry({"QVGameModeScene", setUpScreen<QVGameModeScene>,
                                {{"", nullptr, 0.5f}, {"quit", HostEntries::handleBackButton, 0.5f}}});

}  // namespace
