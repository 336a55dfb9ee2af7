// The multiplayer turn screens whole and usable at every frame shape: at 3:4, 9:16, 3:5 and
// 9:19.5, each button that shows lies inside the frame, below the banner and below the top
// bar (unless it sits on the bar), and a touch at its centre selects that very button.
// Server answers come from the scripted transport, so every screen is in its settled state.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "backends/scripted/ScriptedTransport.h"
#include "core/Director.h"
#include "menu/MenuItem.h"
#include "render/Sprite.h"

#include "Classes/Challenge.h"
#include "Classes/GameApp.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/HostEntries.h"
#include "Classes/QVAcceptScren.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameSentScene.h"
#include "Classes/QVLocalResultScene.h"
#include "Classes/QVNewGameScene.h"
#include "Classes/QVResultScreen.h"
#include "Classes/QVSettings.h"
#include "Classes/QVTopicSelectionScene.h"
#include "game/support/UiTest.h"
#include "services/KeyValueStore.h"

using namespace kite;

namespace {

struct Frame {
    int width, height;
};
// Six sizes cover four shapes: 3:4 and 9:16 come twice at different resolutions, so a layout that
// fits at one pixel scale and not at another is caught as well.
const Frame kFrames[] = {{720, 960}, {1536, 2048}, {720, 1280}, {540, 960}, {480, 800}, {432, 936}};

struct ScreenCase {
    const char* name;
    Scene* (*make)();
    // Runs once the new scene has had half a second to settle. Empty means the screen is looked at
    // as made; the test checks for that first, since calling an empty std::function throws.
    std::function<void(QuorvixScene*)> apply;
    bool dialog = false;  // look at the dialog the state opened, not at the screen
    bool bar = true;      // the screen has a top bar (the accept screen has none)
};

// Gives null when the screen is not a T, and the lambdas below use the result unchecked, so an
// entry's scene function and its lambda must name the same class.
template <class T>
T* as(QuorvixScene* s) {
    return dynamic_cast<T*>(s);
}

// The last two values are dialog and bar, in that order; entries that leave them out look at the
// screen itself and expect a top bar.
const ScreenCase kScreens[] = {
    {"topics", QVTopicSelectionScene::scene, {}},
    {"topics last page",
     QVTopicSelectionScene::scene,
     [](QuorvixScene* s) {
         for (int i = 0; i < 3; ++i) as<QVTopicSelectionScene>(s)->showMoreTopic();
     }},
    {"topics coins pop-up", QVTopicSelectionScene::scene,
     [](QuorvixScene* s) { as<QVTopicSelectionScene>(s)->addInsufficientPopUp(); }, true},
    {"new game", QVNewGameScene::scene, {}},
    {"game sent", QVGameSentScene::scene, {}},
    {"result pop-up", QVResultScreen::scene, {}, true},
    {"result", QVResultScreen::scene, [](QuorvixScene* s) { as<QVResultScreen>(s)->proceedAction(); }},
    {"accept", QVAcceptScren::scene, {}, false, false},
    {"local result", QVLocalResultScene::scene, {}},
};

struct Case {
    ScreenCase screen;
    Frame frame;
};
// GoogleTest finds this through the namespace of Case, so the two must stay together; otherwise a
// failure would print the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.screen.name << " at " << c.frame.width << "x" << c.frame.height; }

// The upright box around the node in world space. All four corners are converted because a rotated
// or mirrored node can put its own (0, 0) at the right or the top; taking the minimum and maximum
// keeps width and height from going negative.
Rect worldRect(const Node* node) {
    Size s = node->getContentSize();
    Vec2 corners[] = {node->convertToWorldSpace(Vec2(0, 0)), node->convertToWorldSpace(Vec2(s.width, 0)),
                      node->convertToWorldSpace(Vec2(0, s.height)), node->convertToWorldSpace(Vec2(s.width, s.height))};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec2& c : corners) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// A node keeps its own visible flag when a parent is hidden, so the whole chain up to the root has
// to be visible.
bool shows(const Node* node) {
    for (const Node* n = node; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

bool inside(const Node* node, const Node* ancestor) {
    for (const Node* n = node; n; n = n->getParent())
        if (n == ancestor) return true;
    return false;
}

// Walks the direct children from last to first, so with several blocking layers the last in the
// list wins. Returns null when there is none.
Node* topDialog(QuorvixScene* screen) {
    const auto& children = screen->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (dynamic_cast<BlockingLayer*>(*it)) return *it;
    return nullptr;
}

class TurnLayout : public qvtest::UiTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(qvtest::haveGameContent()) << "needs the generated game content (make content)";
        // Installed before launch() so that requests made while the app starts already meet the
        // scripted transport.
        http_.install();
        const Frame& f = GetParam().frame;
        launch(Size(static_cast<float>(f.width), static_cast<float>(f.height)), qvtest::gameResources());
        // A 50-point banner on a 320-wide frame, scaled to this width and rounded by adding 0.5:
        // 720 gives 112.5 and so 113, 480 gives 75.
        HostEntries::setAdHeight(static_cast<int>(50.0f * static_cast<float>(f.width) / 320.0f + 0.5f));
        advance(1);
        QVGameManager* manager = QVGameManager::sharedManager();
        ASSERT_NE(manager, nullptr);
        QVSettings::get()->setGameServer("http://game.test:8642");
        KeyValueStore* store = KeyValueStore::get();
        store->setString("userid", "700");
        store->setString("facebookid", "1000123");
        store->setString("facebookname", "Ada");
        store->setString("apiKey", "K1");
        manager->isMultiplayer = true;
        // The two ids pick the answers scripted below: C9 is the game being played and C8 the
        // earlier one, whose result reads 900 to 800.
        Challenge* game = Challenge::create("800", "Bob", "");
        game->challengeId = "C9";
        game->previousChallengeId = "C8";
        game->score = 900;
        manager->setActiveChallenge(game);
        http_.on("/api/submitchallenge", {200, R"({"msg":"Success"})"});
        http_.on("/api/playchallenge", {200, R"({"msg":"Success"})"});
        http_.on("challengeId=C8", {200, R"({"msg":"Success","challenges":{"userScore":"900","opponentScore":"800"}})"});
        http_.on("getchallenge?APIKey=K1&challengeId=C9",
                 {200, R"({"msg":"Success","challenges":{"challengeId":"C9","challengeStatus":"2","categoryId":"4",)"
                       R"("difficultyId":"1","difficultyName":"Easy","opponentScore":"800","opponentGameConfig":""}})"});
    }
    void TearDown() override {
        http_.uninstall();
        UiTest::TearDown();
    }
    ScriptedTransport http_;
};

TEST_P(TurnLayout, EveryButtonIsInsideTheFrameAndTappable) {
    const Case& c = GetParam();
    Scene* scene = c.screen.make();
    ASSERT_NE(scene, nullptr);
    replaceScreenWithoutTransition(scene);
    advanceSeconds(0.5f);
    auto* screen = this->screen<QuorvixScene>();
    ASSERT_NE(screen, nullptr);
    if (c.screen.apply) {
        c.screen.apply(screen);
        advanceSeconds(0.5f);
    }
    // With a dialog open, the buttons of the screen behind it are left out, as they are not meant
    // to be reachable.
    Node* root = c.screen.dialog ? topDialog(screen) : screen;
    ASSERT_NE(root, nullptr) << harness_->dumpTree();

    const Size win = Director::get()->getWinSize();
    // World y grows upwards, so the banner takes the top of the window and this is its lower edge.
    const float belowBanner = win.height - LayoutMetrics::bannerHeightPoints();
    const float slack = 0.5f;
    std::vector<std::pair<const Node*, float>> bars;
    if (root == screen)
        for (Sprite* sprite : harness_->findAll<Sprite>(screen)) {
            // A sprite directly under a menu item is a button's picture and must not be taken for
            // a bar.
            if (!shows(sprite) || dynamic_cast<MenuItem*>(sprite->getParent())) continue;
            Rect r = worldRect(sprite);
            // A bar is recognised by shape: nearly full width, its top touching the banner, and
            // less than a quarter of the window high. The height limit keeps full-screen
            // backgrounds out.
            if (r.size.width >= 0.9f * win.width && std::abs(r.maxY() - belowBanner) <= 1 &&
                r.size.height < win.height / 4)
                bars.emplace_back(sprite, r.minY());
        }
    // Without this, a missing bar would leave the list empty and the check against bars below
    // would pass without testing anything.
    if (root == screen && c.screen.bar) {
        EXPECT_FALSE(bars.empty()) << "no top bar";
    }

    int looked = 0;
    for (MenuItem* item : harness_->findAll<MenuItem>(root)) {
        if (!shows(item) || !item->isEnabled() || dynamic_cast<MenuItem*>(item->getParent())) continue;
        ++looked;
        Rect r = worldRect(item);
        SCOPED_TRACE("tag " + std::to_string(item->getTag()));
        EXPECT_GE(r.minX(), -slack);
        EXPECT_LE(r.maxX(), win.width + slack);
        EXPECT_GE(r.minY(), -slack);
        EXPECT_LE(r.maxY(), belowBanner + slack) << "under the banner";
        // A button that sits on a bar is exempt from that bar alone and is still held to the
        // others.
        for (const auto& [bar, lower] : bars)
            if (!inside(item, bar)) {
                EXPECT_LE(r.maxY(), lower + slack) << "under the top bar";
            }
        Vec2 centre = qvtest::Harness::centreOf(item);
        // The touch is cancelled, not released, so the button shows its selection without running
        // its action, which could replace the screen while the loop still holds its items.
        harness_->touchDown(centre);
        EXPECT_TRUE(item->isSelected()) << "a touch at its centre does not reach it";
        harness_->touchCancel(centre);
    }
    // Fails when the filters above skipped everything, so a screen without usable buttons cannot
    // pass.
    EXPECT_GT(looked, 0) << harness_->dumpTree(root);
}

// Each of the nine screen entries with each of the six frames: 54 cases.
std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const ScreenCase& s : kScreens)
        for (const Frame& f : kFrames) cases.push_back({s, f});
    return cases;
}

// GoogleTest accepts only letters, digits and underscores here, and the names must be unique:
// "result pop-up" at 432x936 becomes "result_pop_up_432x936". Two screen names that differ only in
// punctuation would clash.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string n = std::string(info.param.screen.name) + "_" + std::to_string(info.param.frame.width) + "x" +
                    std::to_string(info.param.frame.height);
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Screens, TurnLayout, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
