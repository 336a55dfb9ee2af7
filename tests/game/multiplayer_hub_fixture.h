#pragma once
// Shared set-up of the multiplayer hub tests: the game launched headless with the
// generated content, HTTP through the scripted transport (http_), the game server at
// kGameServer, a signed-in player, and helpers to open the real hub, answer its polls with
// games and read what it shows. Frames are stepped by hand; nothing waits on a clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Director.h"
#include "render/Label.h"
#include "scene/Scene.h"
#include "services/Audio.h"
#include "services/KeyValueStore.h"

#include "Classes/BlockingLayers.h"
#include "Classes/Dialogs.h"
#include "Classes/GameProgressCell.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameProgressScene.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QVSettings.h"
#include "Classes/QuorvixScene.h"
#include "game/support/SignedInUiTest.h"

namespace qvtest {

inline constexpr const char* kHubServer = "http://game.test:8642";
inline constexpr const char* kHubApiBase = "http://game.test:8642/quorvix/mathapi/api/";
inline constexpr const char* kHubKey = "K1";
inline constexpr long long kHubNow = 1700000000;

// One entry of a "games" answer; previous is raw JSON (null or a quoted string).
struct PolledGame {
    std::string userId, turnId;
    std::string previous = "\"55\"";
    std::string userStatus = "1", opponentStatus = "1", challengeStatus = "2";
    std::string name = "Bo";
    std::string challengeId = "77";
    std::string win = "3", loss = "4";
    std::string thumbnail = "pics.test/bo.png";
    long long modified = kHubNow - 60;
};

inline std::string gameJson(const PolledGame& g) {
    return R"({"challengeId":")" + g.challengeId + R"(","previousChallengeId":)" + g.previous + R"(,"turnId":")" +
           g.turnId + R"(","win":")" + g.win + R"(","loss":")" + g.loss + R"(","userId":")" + g.userId +
           R"(","name":")" + g.name + R"(","thumbnail":")" + g.thumbnail + R"(","challengeStatus":")" +
           g.challengeStatus + R"(","userStatus":")" + g.userStatus + R"(","opponentStatus":")" + g.opponentStatus +
           R"(","modifiedDate":")" + std::to_string(g.modified) + R"("})";
}

inline std::string gamesAnswer(const std::vector<PolledGame>& games) {
    std::string s = R"({"msg":"Success","games":[)";
    // Appended piece by piece: GCC 12 misreads the temporaries of a + chain (-Wrestrict).
    for (std::size_t i = 0; i < games.size(); ++i) {
        if (i) s += ',';
        s += gameJson(games[i]);
    }
    s += R"(],"currentDate":")";
    s += std::to_string(kHubNow);
    s += R"("})";
    return s;
}

class HubTest : public SignedInUiTest {
protected:
    HubTest() : SignedInUiTest(kHubServer, kHubKey) {}

    // The hub, settled on the stage (its list has sent its first poll, if it polls).
    QVMultiPlayerScene* openHub() {
        replaceScreenWithoutTransition(QVMultiPlayerScene::scene());
        advance(2);
        return screen<QVMultiPlayerScene>();
    }
    QVGameProgressScene* list() const {
        auto* hub = screen<QVMultiPlayerScene>();
        return hub ? hub->gameProgressScene : nullptr;
    }

    // Addresses after the API base of the requests to one endpoint, in order.
    std::vector<std::string> sentTo(const std::string& endpoint) const {
        std::vector<std::string> out;
        const std::string base = std::string(kHubApiBase) + endpoint;
        for (const auto& r : http_.requests())
            if (r.url.rfind(base, 0) == 0) out.push_back(r.url.substr(std::string(kHubApiBase).size()));
        return out;
    }
    std::vector<std::string> endpointsSent() const {
        std::vector<std::string> out;
        for (const auto& r : http_.requests()) {
            std::string rest = r.url.rfind(kHubApiBase, 0) == 0 ? r.url.substr(std::string(kHubApiBase).size()) : r.url;
            out.push_back(rest.substr(0, rest.find('?')));
        }
        return out;
    }

    // The one-button dialogs anywhere on the running scene, as "title / message @z".
    std::vector<std::string> dialogs() const {
        std::vector<std::string> out;
        for (DialogOk* d : harness_->findAll<DialogOk>())
            out.push_back(d->titleLabel->getString() + " / " + d->messageLabel->getString() + " @" +
                          std::to_string(d->getZOrder()));
        return out;
    }
    // Dialogs that are children of node.
    static std::vector<DialogOk*> dialogsOn(kite::Node* node) {
        std::vector<DialogOk*> out;
        for (kite::Node* c : node->getChildren())
            if (auto* d = dynamic_cast<DialogOk*>(c)) out.push_back(d);
        return out;
    }
    // The indicator standing on node (one that is popping counts as gone).
    static ActivtyIndicator* indicatorOn(kite::Node* node) {
        ActivtyIndicator* i = ActivtyIndicator::indicatorOf(node);
        return i && i->getNumberOfRunningActions() == 0 ? i : nullptr;
    }
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const HostCall& c : host_.calls())
            if (c.name == "logFlurryEvent") out.push_back(c.args.at(0));
        return out;
    }

    // The rows the list shows, in order.
    std::vector<GameProgressCell*> cells() const {
        std::vector<GameProgressCell*> out;
        if (QVGameProgressScene* l = list())
            for (const auto& c : l->table->usedCells())
                if (auto* cell = dynamic_cast<GameProgressCell*>(c.get())) out.push_back(cell);
        return out;
    }

    // Frames until the answers due have run.
    void settle() { finishPendingRequests(); }
};

}  // namespace qvtest
