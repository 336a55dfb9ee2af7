#pragma once
// Shared set-up of the server-call tests: the game fixture, whose HTTP goes through the
// scripted transport http_ (every request recorded byte for byte, answers delivered at the
// next frame), a headless director running a plain scene for indicators and dialogs, the
// game server at kGameServer and a player signed in with kKey. Frames are stepped by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Director.h"
#include "scene/Scene.h"

#include "Classes/BlockingLayers.h"
#include "Classes/Dialogs.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVSettings.h"
#include "Classes/RequestFailure.h"
#include "game/support/UiTest.h"
#include "services/KeyValueStore.h"

namespace qvtest {

inline constexpr const char* kGameServer = "http://game.test:8642";
inline constexpr const char* kApiBase = "http://game.test:8642/quorvix/mathapi/api/";
inline constexpr const char* kKey = "K1";

class ServerTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        startHarness(kite::Size(720, 1280), uiFixtureResources());
        // The manager runs here without GameApp: its notices are wired as GameApp wires them.
        RequestFailure::fillPlayerNotices();
        scene_ = kite::Scene::create();
        harness_->director()->runWithScene(scene_);
        harness_->advance(1);
        QVSettings::get()->setGameServer(kGameServer);
        signIn("700", "1000123", "Ada", kKey);
        ASSERT_NE(manager(), nullptr);
        frames(2);  // the start-up request (init service) has failed and is done
        http_.clear();
        clearLog();
    }

    static QVGameManager* manager() { return QVGameManager::sharedManager(); }
    static kite::KeyValueStore* store() { return kite::KeyValueStore::get(); }
    void frames(int n = 1) { harness_->advance(n); }

    // The stored identity, as resetUser writes it.
    static void signIn(const std::string& userId, const std::string& facebookId, const std::string& name,
                       const std::string& key) {
        store()->setString("userid", userId);
        store()->setString("facebookid", facebookId);
        store()->setString("facebookname", name);
        store()->setString("apiKey", key);
    }
    struct Identity {
        std::string userId, facebookId, name, key, url;
        bool operator==(const Identity&) const = default;
    };
    static Identity identity() {
        return {store()->getString("userid", "0"), store()->getString("facebookid"),
                store()->getString("facebookname"), store()->getString("apiKey", "0"),
                store()->getString("facebookUrl")};
    }

    // The address of the last request after the API base ("" when it went elsewhere).
    std::string lastAddress() const {
        const std::string& url = http_.lastRequest().url;
        const std::string base = kApiBase;
        return url.rfind(base, 0) == 0 ? url.substr(base.size()) : std::string();
    }
    // Requests sent to one endpoint since the last clear.
    std::vector<kite::ScriptedTransport::Request> requestsTo(const std::string& endpoint) const {
        std::vector<kite::ScriptedTransport::Request> out;
        for (const auto& r : http_.requests())
            if (r.url.rfind(std::string(kApiBase) + endpoint, 0) == 0) out.push_back(r);
        return out;
    }

    // One-button dialogs on the running scene, as "title / message".
    std::vector<std::string> dialogs() const {
        std::vector<std::string> out;
        for (DialogOk* d : harness_->findAll<DialogOk>())
            out.push_back(d->titleLabel->getString() + " / " + d->messageLabel->getString());
        return out;
    }
    DialogOk* firstDialog() const { return harness_->findFirst<DialogOk>(); }
    // Whether an activity indicator stands on the scene (one popping counts as gone).
    bool indicatorShown() const {
        ActivtyIndicator* i = ActivtyIndicator::indicatorOf(scene_);
        return i && i->getNumberOfRunningActions() == 0;
    }

    kite::Scene* scene_ = nullptr;
};

}  // namespace qvtest
