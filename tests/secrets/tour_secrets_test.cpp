// Every screen of the screenshot tour, played headless with the canary API key and Facebook
// id as the signed-in player's: no log line, analytics call, host call or label on any
// screen and state shows either.

#include <gtest/gtest.h>

#include <string>

#include "Classes/HostServices.h"
#include "base/Log.h"
#include "core/Director.h"
#include "game/support/RecordingHost.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "secrets/Canaries.h"
#include "support/Harness.h"
#include "tour/GameTour.h"
#include "tour/Tour.h"

namespace {

// Plays each tour entry with its own recording host and harness while the shared tour identity
// holds the canaries. Log lines, label texts and host-call arguments all go to one watch, whose
// leaks are asserted only after the last entry.
TEST(TourSecrets, NoScreenOfTheTourShowsOrLogsTheCanaryKeyOrFacebookId) {
    qvsecrets::SecretWatch watch;
    std::string entryName;
    // The sink holds references to watch and entryName, so it must be cleared before they go out
    // of scope. Setting entryName first in each round files set-up lines under the right entry.
    kite::setLogSink([&](const std::string& line) { watch.see("game log (" + entryName + ")", line); });
    qvtour::tourIdentity().apiKey = qvsecrets::kCanaryApiKey;
    qvtour::tourIdentity().facebookId = qvsecrets::kCanaryFacebookId;

    int shown = 0;
    for (const qvtour::Entry& e : qvtour::entries()) {
        entryName = e.name;
        qvtest::RecordingHost host;
        HostServices::setActive(&host);
        const qvtour::Frame f{720, 1280, qvtour::contentScaleForHeight(1280), QV_RESOURCES_DIR};
        {
            qvtest::Harness harness(kite::Size(720, 1280), kite::Size(), f.contentScale);
            qvtour::configureDirector(f);
            if (kite::Scene* s = e.setUp(f)) harness.director()->runWithScene(s);
            std::vector<qvtour::State> states = e.states;
            // An entry without states gets one default state, so its opening screen is still
            // settled, read and counted.
            if (states.empty()) states.push_back({});
            for (const qvtour::State& st : states) {
                if (st.apply) st.apply();
                harness.advanceSeconds(st.settleSeconds);
                for (const std::string& text : harness.labelTexts())
                    watch.see("label on " + e.name + (st.name.empty() ? "" : "/" + st.name), text);
                ++shown;
            }
            for (const qvtest::HostCall& call : host.calls())
                for (const std::string& arg : call.args) watch.see("host call " + call.name + " (" + e.name + ")", arg);
        }
        // The harness's scope has closed by now, while the host it ran against is still alive and
        // active.
        kite::TextureCache::get()->removeAllTextures();
        HostServices::setActive(nullptr);
    }
    kite::setLogSink(nullptr);
    qvtour::tourIdentity() = {};

    // Without these two floors, a tour that showed nothing would pass with no leaks.
    EXPECT_GT(shown, 40) << "the tour's screens were not shown";
    EXPECT_GT(watch.seen(), 1000u);
    EXPECT_TRUE(watch.leaks().empty()) << ::testing::PrintToString(watch.leaks());
}

}  // namespace
