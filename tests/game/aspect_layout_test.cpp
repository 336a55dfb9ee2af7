// Every screen whole and usable at every frame shape, with the generated content: at 3:4
// (a tablet), 9:16 and 3:5 (phones) and 9:19.5 (a tall phone), each button that shows lies
// inside the frame, below the banner, and (unless it sits on the top bar itself) below the
// top bar; and a touch at its centre selects that very button, so nothing covers it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/Scene.h"

#include "Classes/CommonUtils.h"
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
#include "game/aspect_layout.h"
#include "game/support/UiTest.h"

using namespace kite;
using qvtest::UiTest;
namespace layout = qvtest::layout;
using layout::Frame;
using layout::kFrames;
using layout::topDialog;

namespace {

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

class AspectLayout : public UiTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(qvtest::haveGameContent()) << "needs the generated game content (make content)";
        const Frame& f = GetParam().frame;
        launch(layout::frameSize(f), qvtest::gameResources());
        layout::reportPhoneBanner(f);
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

    const int looked = layout::checkButtons(*harness_, screen, root, skip);
    EXPECT_GT(looked, 0) << harness_->dumpTree(root);
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const ScreenCase& s : kScreens)
        for (const Frame& f : kFrames) cases.push_back({s, f});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return layout::caseName(info.param.screen.name, info.param.frame);
}

INSTANTIATE_TEST_SUITE_P(Screens, AspectLayout, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
