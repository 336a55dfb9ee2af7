#pragma once
// Shared set-up of the leaderboard tests: the game launched headless with the generated
// content, HTTP through the scripted transport (http_), the game server at kRankServer, a
// signed-in player, the ranking screen pushed over the game-mode screen, and helpers to
// build ranking answers and read the rows the table shows. Frames are stepped by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Director.h"
#include "render/Label.h"
#include "scene/Scene.h"
#include "services/KeyValueStore.h"

#include "Classes/BlockingLayers.h"
#include "Classes/Dialogs.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVRankCell.h"
#include "Classes/QVRankScene.h"
#include "Classes/QVSettings.h"
#include "Classes/QuorvixScene.h"
#include "game/support/SignedInUiTest.h"

namespace qvtest {

inline constexpr const char* kRankServer = "http://game.test:8642";
inline constexpr const char* kRankApiBase = "http://game.test:8642/quorvix/mathapi/api/";
inline constexpr const char* kRankKey = "K1";

// One row of a "users" answer; value goes under "score" or "totalWins".
struct RankRow {
    std::string userId, rank, name, value;
};

inline std::string usersAnswer(const std::vector<RankRow>& rows, const char* valueMember = "score") {
    std::string s = R"({"msg":"Success","users":[)";
    for (std::size_t i = 0; i < rows.size(); ++i)
        s += std::string(i ? "," : "") + R"({"userId":")" + rows[i].userId + R"(","rank":")" + rows[i].rank +
             R"(","name":")" + rows[i].name + R"(",")" + valueMember + R"(":")" + rows[i].value + R"("})";
    return s + "]}";
}

class RankTest : public SignedInUiTest {
protected:
    RankTest() : SignedInUiTest(kRankServer, kRankKey) {}

    // The game-mode screen with the ranking screen pushed over it, after the push; its first
    // request is on its way (answered by whatever the test scripted).
    QVRankScene* openRanking(bool multiplayer = false) {
        manager()->isMultiplayer = multiplayer;
        replaceScreenWithoutTransition(QVGameModeScene::scene());
        advance(2);
        pushScreen(QVRankScene::scene());
        advanceSeconds(0.4f);
        return screen<QVRankScene>();
    }

    // Addresses after the API base of the requests to one endpoint, in order.
    std::vector<std::string> sentTo(const std::string& endpoint) const {
        std::vector<std::string> out;
        const std::string base = std::string(kRankApiBase) + endpoint;
        for (const auto& r : http_.requests())
            if (r.url.rfind(base, 0) == 0) out.push_back(r.url.substr(std::string(kRankApiBase).size()));
        return out;
    }
    std::vector<std::string> endpointsSent() const {
        std::vector<std::string> out;
        for (const auto& r : http_.requests()) {
            std::string rest = r.url.rfind(kRankApiBase, 0) == 0 ? r.url.substr(std::string(kRankApiBase).size()) : r.url;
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
    // The indicator standing on node (one that is popping counts as gone).
    static ActivtyIndicator* indicatorOn(kite::Node* node) {
        ActivtyIndicator* i = ActivtyIndicator::indicatorOf(node);
        return i && i->getNumberOfRunningActions() == 0 ? i : nullptr;
    }
    static std::string indicatorText(kite::Node* node) {
        ActivtyIndicator* i = indicatorOn(node);
        return i && i->indicatorLabel ? i->indicatorLabel->getString() : std::string();
    }

    // The rows the table shows, top first, as "rank|name|value" with "*" for the
    // highlighted strip.
    std::vector<std::string> shownRows(QVRankScene* s) const {
        std::vector<std::pair<float, std::string>> found;
        for (const auto& c : s->tableView->usedCells())
            if (auto* cell = dynamic_cast<QVRankCell*>(c.get()))
                found.emplace_back(-cell->getPositionY(),
                                   cell->rankLabel->getString() + "|" + cell->nameLabel->getString() + "|" +
                                       cell->valueLabel->getString() +
                                       (endsWith(pictureOf(cell->background), QVRankCell::kOwnRowPicture) ? "*" : ""));
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& f : found) out.push_back(f.second);
        return out;
    }
    // The no-ranking text when it shows with its outline, "" when hidden.
    static std::string noRankingShown(QVRankScene* s) {
        if (!s->noRankingLabel->isVisible()) return "";
        if (!s->noRankingOutline || !s->noRankingOutline->isVisible()) return "(no outline) " + s->noRankingLabel->getString();
        return s->noRankingLabel->getString();
    }
    // The picture a button shows at rest.
    static std::string restingOf(kite::Node* button) {
        return restingPictureOf(dynamic_cast<kite::MenuItemSprite*>(button));
    }

    void settle() { finishPendingRequests(); }
};

}  // namespace qvtest
