// Every screen whole and usable at every frame shape, with the generated content: at 3:4
// (a tablet), 9:16 and 3:5 (phones) and 9:19.5 (a tall phone), each button that shows lies
// inside the frame, below the banner, and (unless it sits on the top bar itself) below the
// top bar; and a touch at its centre selects that very button, so nothing covers it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Director.h"
#include "menu/MenuItem.h"
#include "render/Sprite.h"
#include "scene/Scene.h"

#include "Classes/CommonUtils.h"
#include "Classes/GameApp.h"
#include "Classes/HostEntries.h"
#include "Classes/QVChapterCompletedscene.h"
#include "Classes/QVChapterSelectionScene.h"
#include "Classes/QVFreeCoin.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVLevelCompletedScene.h"
#include "Classes/QVLevelSelectionScene.h"
#include "Classes/QVOptionScene.h"
#include "Classes/QVQuestionBankScene.h"
#include "Classes/QVShopScreen.h"
#include "game/support/UiTest.h"

using namespace kite;
using qvtest::UiTest;

namespace {

struct Frame {
    const char* name;
    int width, height;
};

const Frame kFrames[] = {
    {"tablet 3:4 bucket 2", 720, 960}, {"tablet 3:4 bucket 0", 1536, 2048}, {"phone 9:16", 720, 1280},
    {"phone 9:16 bucket 2", 540, 960}, {"phone 3:5", 480, 800},             {"tall 9:19.5", 432, 936},
};

struct ScreenCase {
    const char* name;
    Scene* (*make)();
    // Brings the screen to the state looked at (a page, a dialog); may be empty.
    std::function<void(QuorvixScene*)> apply;
    // The subtree whose buttons are looked at; the screen when empty. With a dialog open,
    // the dialog: the screen's own buttons are behind it.
    std::function<Node*(QuorvixScene*)> root;
    // A subtree left out (the page scrolled away); may be empty.
    std::function<Node*(QuorvixScene*)> skip;
};

Scene* quizScene() { return QVQuestionBankScene::scene(); }
Scene* levelCompletedScene() { return QVLevelCompletedScene::scene(2350, 10, 0); }

template <class T>
T* as(QuorvixScene* s) {
    return dynamic_cast<T*>(s);
}

// The dialog last added to the running scene or to the screen.
Node* topDialog(QuorvixScene* screen) {
    for (Node* parent : {static_cast<Node*>(screen), static_cast<Node*>(screen->getParent())}) {
        const auto& children = parent->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (dynamic_cast<BlockingLayer*>(*it)) return *it;
    }
    return nullptr;
}

const ScreenCase kScreens[] = {
    {"game mode", QVGameModeScene::scene, {}, {}, {}},
    {"game mode, exit confirmation", QVGameModeScene::scene, [](QuorvixScene* s) { s->showDialog(); }, topDialog, {}},
    {"chapters, first page", QVChapterSelectionScene::scene, {}, {},
     [](QuorvixScene* s) -> Node* { return as<QVChapterSelectionScene>(s)->secondPage; }},
    {"chapters, second page", QVChapterSelectionScene::scene,
     [](QuorvixScene* s) { as<QVChapterSelectionScene>(s)->showSecondButtonsLyer(nullptr); }, {},
     [](QuorvixScene* s) -> Node* { return as<QVChapterSelectionScene>(s)->firstPage; }},
    {"levels", QVLevelSelectionScene::scene, {}, {}, {}},
    {"levels, lock warning", QVLevelSelectionScene::scene,
     [](QuorvixScene* s) {
         auto* levels = as<QVLevelSelectionScene>(s);
         levels->loadLevel(levels->levelButtons[QVLevelSelectionScene::kLevelCount - 1]);
     },
     topDialog, {}},
    {"quiz", quizScene, {}, {}, {}},
    {"quiz, coin dialog", quizScene, [](QuorvixScene* s) { as<QVQuestionBankScene>(s)->getMoreTime(nullptr); },
     topDialog, {}},
    {"quiz, pause confirmation", quizScene, [](QuorvixScene* s) { s->onScreenBack(); }, topDialog, {}},
    {"level completed", levelCompletedScene, {}, {}, {}},
    {"chapter completed", QVChapterCompletedscene::scene, {}, {}, {}},
    {"shop", QVShopScreen::scene, {}, {}, {}},
    {"free coins", QVFreeCoin::scene, {}, {}, {}},
    {"options", QVOptionScene::scene, {}, {}, {}},
};

struct Case {
    ScreenCase screen;
    Frame frame;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.screen.name << " at " << c.frame.width << "x" << c.frame.height; }

// A node's rectangle in window points (its content through its world transform).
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

std::string describe(const Rect& r) {
    std::ostringstream o;
    o << "(" << r.minX() << ", " << r.minY() << ") - (" << r.maxX() << ", " << r.maxY() << ")";
    return o.str();
}

class AspectLayout : public UiTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(qvtest::haveGameContent()) << "needs the generated game content (make content)";
        const Frame& f = GetParam().frame;
        launch(Size(static_cast<float>(f.width), static_cast<float>(f.height)), qvtest::gameResources());
        // The banner a phone of that width reports, as the tour shows it.
        HostEntries::setAdHeight(static_cast<int>(50.0f * static_cast<float>(f.width) / 320.0f + 0.5f));
        advance(1);
        QVGameManager* manager = QVGameManager::sharedManager();
        ASSERT_NE(manager, nullptr);
        manager->isMultiplayer = false;
        manager->currentChapter = "Multiplication";
        manager->currentLevel = 5;
        manager->coins = 3;  // too few for extra time: the offer opens the coin dialog
        ASSERT_TRUE(manager->loadAllQuestionsForLevel(5));
    }
};

TEST_P(AspectLayout, EveryButtonIsInsideTheFrameAndTappable) {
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
    Node* root = c.screen.root ? c.screen.root(screen) : screen;
    ASSERT_NE(root, nullptr) << harness_->dumpTree();
    Node* skip = c.screen.skip ? c.screen.skip(screen) : nullptr;

    const Size win = Director::get()->getWinSize();
    // Screens that hide the banner may use the top of the window.
    const float belowBanner = win.height - (screen->needToAddBanner() ? GameApp::bannerHeightPoints() : 0);
    const float slack = 0.5f;  // rounding of the transforms

    // The top bars: full-width pictures hanging from the banner's lower edge. A dialog
    // covers them, so its buttons may lie over them.
    std::vector<std::pair<const Node*, float>> bars;  // bar, its lower edge
    for (Sprite* sprite : harness_->findAll<Sprite>(screen)) {
        if (root != screen) break;
        if (!shows(sprite) || dynamic_cast<MenuItem*>(sprite->getParent())) continue;
        Rect r = worldRect(sprite);
        if (r.size.width >= 0.9f * win.width && std::abs(r.maxY() - belowBanner) <= 1 && r.size.height < win.height / 4)
            bars.emplace_back(sprite, r.minY());
    }

    int looked = 0;
    for (MenuItem* item : harness_->findAll<MenuItem>(root)) {
        if (!shows(item) || !item->isEnabled() || (skip && inside(item, skip))) continue;
        // A toggle's states are items of their own, shown through the toggle.
        if (dynamic_cast<MenuItem*>(item->getParent())) continue;
        ++looked;
        Rect r = worldRect(item);
        SCOPED_TRACE(qvtest::Harness::className(typeid(*item)) + " tag " + std::to_string(item->getTag()) + " at " +
                     describe(r));
        EXPECT_GE(r.minX(), -slack);
        EXPECT_LE(r.maxX(), win.width + slack);
        EXPECT_GE(r.minY(), -slack);
        EXPECT_LE(r.maxY(), belowBanner + slack) << "under the banner";
        for (const auto& [bar, lower] : bars)
            if (!inside(item, bar)) {
                EXPECT_LE(r.maxY(), lower + slack) << "under the top bar";
            }

        // A touch at its centre reaches this item and no other; cancelled, so nothing runs.
        Vec2 centre = qvtest::Harness::centreOf(item);
        harness_->touchDown(centre);
        EXPECT_TRUE(item->isSelected()) << "a touch at its centre does not reach it";
        harness_->touchCancel(centre);
        EXPECT_FALSE(item->isSelected());
    }
    EXPECT_GT(looked, 0) << harness_->dumpTree(root);
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const ScreenCase& s : kScreens)
        for (const Frame& f : kFrames) cases.push_back({s, f});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string n = std::string(info.param.screen.name) + "_" + std::to_string(info.param.frame.width) + "x" +
                    std::to_string(info.param.frame.height);
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Screens, AspectLayout, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
