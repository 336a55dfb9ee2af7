// The toolkit's small helpers: tags from names, placement, deferred work and instant
// actions, the label outline, the screen changes and lookups, and the file checks.

#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <fstream>

#include "core/Director.h"
#include "core/Transition.h"
#include "menu/Menu.h"
#include "render/Label.h"
#include "services/FileUtils.h"

#include "Classes/CommonUtils.h"
#include "Classes/GameApp.h"
#include "game/support/UiTest.h"

using namespace kite;
using qvtest::UiTest;

namespace {

// --- Tags -----------------------------------------------------------------------------

struct TagCase {
    std::string name;
    // Signed: the 32 bits of the hash are read as an int, so a hash with its top bit set is a
    // negative tag, as for "friends".
    int tag;
};

class TagFromName : public ::testing::TestWithParam<TagCase> {};

// The hash starts at 5381 and, for each byte, is multiplied by 33 and has the byte added. For "a"
// that is 5381 * 33 + 97 = 177670.
TEST_P(TagFromName, IsDjb2InThirtyTwoBits) { EXPECT_EQ(tagFromName(GetParam().name), GetParam().tag); }

// The last case by hand: 5381 * 33 + 255 = 177828, then 177828 * 33 + 254 = 5868578. Signed chars
// would add -1 and -2 and end at 5859874.
INSTANTIATE_TEST_SUITE_P(KnownAnswers, TagFromName,
                         ::testing::Values(TagCase{"", 5381}, TagCase{"a", 177670}, TagCase{"indicator", 1263823106},
                                           TagCase{"zoom", 2090982570},
                                           TagCase{"moveAction", 1410659770}, TagCase{"friends", -1056621968},
                                           TagCase{"loading", -2024683357},
                                           // bytes count as 0..255, never as negative chars
                                           TagCase{"\xff\xfe", 5868578}));

// --- Placement ------------------------------------------------------------------------

struct PlaceCase {
    // Names the case in the test list and in the failure messages, so it may hold only characters
    // gtest accepts in a test name.
    const char* helper;
    void (*place)(Node*, float, float);
    // Offset from the point of the parent the helper places at. Y grows upwards, so a negative dy
    // at the top moves the child down into the parent.
    float dx, dy;
    Vec2 anchor;
    Vec2 position;
};

class Placement : public ::testing::TestWithParam<PlaceCase> {};

// Needs no harness or running scene: the helpers work from the parent's content size alone, which
// is why the child has to be added before it is placed.
TEST_P(Placement, AnchorAndPositionFollowTheParentSize) {
    const PlaceCase& c = GetParam();
    Ptr<Node> parent = Ptr<Node>::adopt(new Node());
    parent->init();
    parent->setContentSize(Size(768, 1024));
    Node* child = Node::create();
    child->setContentSize(Size(100, 50));
    // Set to the opposite of what is expected below, so the test proves that the helper itself
    // turns the flag off. Left on, the anchor would not count in the position.
    child->ignoreAnchorPointForPosition(true);
    parent->addChild(child);
    c.place(child, c.dx, c.dy);
    EXPECT_EQ(child->getAnchorPoint(), c.anchor) << c.helper;
    EXPECT_FALSE(child->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(child->getPosition(), c.position) << c.helper;
    // No frame runs here to empty the pool, so the test gives back the pool's hold on the created
    // child itself.
    drainAutoreleasePool();
}

// Expected positions are the anchor point in a 768 x 1024 parent plus the offset. Top: (384 + 0,
// 1024 - 40) = (384, 984). Right: (768 - 30, 512 + 200) = (738, 712). The child's own 100 x 50
// never enters the sum.
INSTANTIATE_TEST_SUITE_P(
    Helpers, Placement,
    ::testing::Values(PlaceCase{"top", placeAtTop, 0, -40, {0.5f, 1}, {384, 984}},
                      PlaceCase{"center", placeAtCenter, 10, -20, {0.5f, 0.5f}, {394, 492}},
                      PlaceCase{"bottom", placeAtBottom, 100, 20, {0.5f, 0}, {484, 20}},
                      PlaceCase{"left", placeAtLeft, 50, 70, {0, 0.5f}, {50, 582}},
                      PlaceCase{"right", placeAtRight, -30, 200, {1, 0.5f}, {738, 712}}),
    [](const auto& info) { return std::string(info.param.helper); });

// --- Actions, outline, screens ------------------------------------------------------------

class Toolkit : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        launch(Size(540, 960), qvtest::uiFixtureResources());
        advance(1);
    }
};

// A target that is not a node. It is reference counted, so the test can also see whether the
// action still holds it.
class Counter : public Object {
public:
    void bump() { ++count; }
    int count = 0;
};

// The runner carries the action while the counter gets the call. The count is checked right after
// runAction, after one frame and after three more: the call is neither immediate nor repeated.
TEST_F(Toolkit, SelectorCallRunsAtTheNextUpdateOnAnotherTarget) {
    Ptr<Counter> counter = Ptr<Counter>::adopt(new Counter());
    Node* runner = Node::create();
    Director::get()->getRunningScene()->addChild(runner);
    runner->runAction(SelectorCall::create(counter.get(), selCall(&Counter::bump)));
    EXPECT_EQ(counter->count, 0);
    advance(1);
    EXPECT_EQ(counter->count, 1);
    advance(3);
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(counter->refCount(), 1u);  // the call gave its hold back
}

// The endless rotation can't finish by itself, so a count of zero running actions at the end can
// only come from the cleanup.
TEST_F(Toolkit, RemoveActionTakesItsTargetOutWithCleanup) {
    Scene* scene = Director::get()->getRunningScene();
    Node* node = Node::create();
    scene->addChild(node);
    // Keeps the node alive after the scene has let go of it; without this hold the checks after
    // the frame could read a freed object.
    Ptr<Node> keep(node);
    node->runAction(RepeatForever::create(RotateBy::create(1, 90)));
    node->runAction(RemoveAction::create());
    EXPECT_EQ(node->getParent(), scene);
    advance(1);
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// The outline adds its size on both sides: with size 2 the texture is 2 * 2 = 4 wider and higher
// than the label's, rounded down to whole units. The label's position, colour and blend function
// are checked afterwards because drawing the outline must leave no trace on it.
TEST_F(Toolkit, StrokeTextureIsTheLabelPlusTwiceTheSizeAndRestoresTheLabel) {
    Label* label = Label::create("Score 1234", "debussy.ttf", 30);
    label->setPosition(Vec2(200, 300));
    label->setColor(Color3{10, 200, 30});
    Director::get()->getRunningScene()->addChild(label);
    Size ls = label->getTexture()->getContentSize();
    // An empty label texture would let the size checks pass without proving anything about the
    // text.
    ASSERT_GT(ls.width, 0);
    RenderTexture* stroke = createStroke(label, 2, colors::black, 255);
    ASSERT_NE(stroke, nullptr);
    EXPECT_FLOAT_EQ(stroke->getContentSize().width, std::floor(ls.width + 4));
    EXPECT_FLOAT_EQ(stroke->getContentSize().height, std::floor(ls.height + 4));
    EXPECT_EQ(stroke->getPosition(), label->getPosition());
    EXPECT_EQ(label->getPosition(), Vec2(200, 300));
    EXPECT_EQ(label->getColor(), (Color3{10, 200, 30}));
    EXPECT_EQ(label->getBlendFunc(), kBlendPremultiplied);
}

// The least a screen can be: the base class behaviour plus a counter, so the screen changes can be
// tested without the content of a real screen.
class Plain : public QuorvixScene {
public:
    static Plain* create() { return createAutoreleased<Plain>(); }
    void onEnterTransitionDidFinish() override {
        QuorvixScene::onEnterTransitionDidFinish();
        ++appearances;
    }
    // Goes up once each time a transition onto this screen has finished, so a return after a pop
    // counts again.
    int appearances = 0;
};

// Each change is checked in two steps. One frame after the call the running scene is the
// transition, whose type and length are read; after slightly more than that length (0.15 s for the
// 0.1 s fade) the target scene itself must be running.
TEST_F(Toolkit, PushKeepsTheScreenBelowAndPopReturnsToTheSameObject) {
    Scene* firstScene = sceneWithScreen<Plain>();
    auto* first = static_cast<Plain*>(firstScene->getChildren().front());
    replaceScreen(firstScene);
    advance(1);
    auto* fade = dynamic_cast<TransitionFade*>(Director::get()->getRunningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->getDuration(), 0.1f);
    advanceSeconds(0.15f);
    ASSERT_EQ(Director::get()->getRunningScene(), firstScene);
    EXPECT_EQ(first->appearances, 1);

    Scene* shopScene = sceneWithScreen<Plain>();
    pushScreen(shopScene);
    advance(1);
    auto* slideIn = dynamic_cast<TransitionSlideInR*>(Director::get()->getRunningScene());
    ASSERT_NE(slideIn, nullptr);
    EXPECT_FLOAT_EQ(slideIn->getDuration(), 0.2f);
    advanceSeconds(0.25f);
    ASSERT_EQ(Director::get()->getRunningScene(), shopScene);
    ASSERT_EQ(SceneDirector::getLastButOneScene(), firstScene);
    // Drops the calls made so far, so the ShowAd check below sees just what the way back caused.
    host_.clear();

    popScreen();
    advance(1);
    auto* slideBack = dynamic_cast<TransitionSlideInL*>(Director::get()->getRunningScene());
    ASSERT_NE(slideBack, nullptr);
    EXPECT_FLOAT_EQ(slideBack->getDuration(), 0.25f);
    // While the slide runs, the transition takes the place of the returning scene at the top of
    // the stack. The scene is back there once the slide has ended.
    EXPECT_EQ(Director::get()->sceneStack().back().get(), slideBack);
    advanceSeconds(0.3f);
    EXPECT_EQ(Director::get()->getRunningScene(), firstScene);
    EXPECT_EQ(firstScene->getChildren().front(), first);
    EXPECT_EQ(Director::get()->sceneStack().size(), 1u);
    EXPECT_EQ(first->appearances, 2);
    EXPECT_TRUE(first->canTouch);
    EXPECT_EQ(host_.texts("ShowAd"), std::vector<std::string>{"ShowAd(true)"});

    popScreen();  // one scene left: nothing happens
    advance(2);
    EXPECT_EQ(Director::get()->getRunningScene(), firstScene);
    EXPECT_FALSE(Director::get()->hasEnded());
}

// Covers the two kinds of deferred work, without a delay and with one, and then work whose node
// goes away before its time.
TEST_F(Toolkit, RunLaterWaitsForTheNextUpdateOrItsDelayAndGoesWithItsNode) {
    Scene* scene = Director::get()->getRunningScene();
    Node* node = Node::create();
    scene->addChild(node);
    int soon = 0, late = 0, dropped = 0;
    runLater(node, [&] { ++soon; });
    runLater(node, [&] { ++late; }, 0.5f);
    EXPECT_EQ(soon, 0);  // never inside the caller's event
    advance(1);
    EXPECT_EQ(soon, 1);
    // With the frame above this makes about 0.42 s, still short of the 0.5 s delay. The next 0.2 s
    // brings it to about 0.62 s.
    advanceSeconds(0.4f);
    EXPECT_EQ(late, 0);
    advanceSeconds(0.2f);
    EXPECT_EQ(late, 1);
    advance(3);
    EXPECT_EQ(soon + late, 2);  // each ran once

    // Work whose node is cleaned up first (its screen left for good) never runs.
    Node* leaving = Node::create();
    scene->addChild(leaving);
    runLater(leaving, [&] { ++dropped; }, 0.1f);
    // The cleanup is what cancels the work. The wait after it is three times the delay, so work
    // that was still pending would show up.
    leaving->removeFromParent(true);
    advanceSeconds(0.3f);
    EXPECT_EQ(dropped, 0);
}

// The delay stands still while the screen is off stage. About 0.2 s of the 0.5 s passes during the
// slide out, which leaves 0.3 s; even if that began only after the 0.25 s slide back, 0.55 s fits
// into the 0.7 s given.
TEST_F(Toolkit, RunLaterOnAScreenCoveredByAPushWaitsForItsReturn) {
    Scene* firstScene = sceneWithScreen<Plain>();
    auto* first = static_cast<Plain*>(firstScene->getChildren().front());
    replaceScreenWithoutTransition(firstScene);
    advance(2);
    int runs = 0;
    runLater(first, [&] { ++runs; }, 0.5f);
    pushScreen(sceneWithScreen<Plain>());
    advanceSeconds(2.0f);  // first left the stage when the 0.2 s slide ended
    EXPECT_EQ(runs, 0);
    popScreen();
    advanceSeconds(0.7f);  // back on stage: the rest of the delay runs out
    EXPECT_EQ(runs, 1);
}

// The screen changes a screen makes through its own helpers.
struct ChangeCase {
    const char* name;
    // The three helpers share this signature: the scene to go to, null if it could not be made,
    // and the name the log line uses for it.
    void (QuorvixScene::*change)(Scene*, const char*);
    std::size_t depthAfter;  // the stack once the new screen has settled, from [root, top]
    // Whether the root scene is still on the stack after the change, so that the player could go
    // back to it.
    bool rootKept;
};

// Toolkit is already a gtest Test, so the parameter comes in through the interface class;
// TestWithParam would add a second Test base.
class ScreenChange : public Toolkit, public ::testing::WithParamInterface<ChangeCase> {};

// Runs each helper twice on the same screen, first with no scene and then with a real one. The
// order matters: a successful change locks the screen, so the failing call has to come first to
// show that it does not.
TEST_P(ScreenChange, LocksTheScreenOnceAndAMissingScreenLeavesItWorking) {
    const ChangeCase& c = GetParam();
    Ptr<Scene> rootScene = sceneWithScreen<Plain>();
    replaceScreenWithoutTransition(rootScene.get());
    advance(2);
    pushScreen(sceneWithScreen<Plain>());
    advanceSeconds(0.3f);
    auto* top = currentScreenOfKind<Plain>();
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(top->canTouch);
    ASSERT_EQ(Director::get()->sceneStack().size(), 2u);

    // Nothing to go to: a log line naming it, and the screen stays and keeps its buttons.
    (top->*c.change)(nullptr, "the missing screen");
    EXPECT_TRUE(top->canTouch);
    EXPECT_EQ(logLinesWith("the missing screen could not be made").size(), 1u);
    advanceSeconds(0.3f);
    EXPECT_EQ(currentScreenOfKind<Plain>(), top);

    // Made only now, because a fresh scene is held by the autorelease pool alone and the frames
    // run above would have freed it.
    Scene* next = sceneWithScreen<Plain>();
    (top->*c.change)(next, "the next screen");
    EXPECT_FALSE(top->canTouch);  // a second tap in the same moment goes nowhere
    advanceSeconds(0.5f);
    EXPECT_EQ(Director::get()->getRunningScene(), next);
    EXPECT_EQ(Director::get()->sceneStack().size(), c.depthAfter);
    // The root screen is either still on the stack or released with everything.
    EXPECT_EQ(rootScene->refCount(), c.rootKept ? 2u : 1u);
}

// From [root, top], LeaveFor swaps the top and gives [root, next], LeaveAllFor gives [next], and
// CoverWith gives [root, top, next]. A kept root has two holds, the test's own and the stack's; a
// dropped one has just the test's.
INSTANTIATE_TEST_SUITE_P(
    Helpers, ScreenChange,
    ::testing::Values(ChangeCase{"LeaveFor", &QuorvixScene::leaveFor, 2, true},
                      ChangeCase{"LeaveAllFor", &QuorvixScene::leaveAllFor, 1, false},
                      ChangeCase{"CoverWith", &QuorvixScene::coverWith, 3, true}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// A refused uncover must leave the bottom screen usable, so its canTouch stays true and the only
// trace is a log line. An accepted one turns canTouch off at once, and that is what the second
// call runs into.
TEST_F(Toolkit, UncoverGoesBackToTheScreenBelowOnceAndNowhereFromTheBottom) {
    Scene* firstScene = sceneWithScreen<Plain>();
    auto* first = static_cast<Plain*>(firstScene->getChildren().front());
    replaceScreenWithoutTransition(firstScene);
    advance(2);
    first->uncover();  // nothing below
    EXPECT_TRUE(first->canTouch);
    EXPECT_EQ(logLinesWith("no screen below").size(), 1u);

    first->coverWith(sceneWithScreen<Plain>());
    advanceSeconds(0.3f);
    auto* top = currentScreenOfKind<Plain>();
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top, first);
    top->uncover();
    EXPECT_FALSE(top->canTouch);
    top->uncover();  // the same moment: no second pop
    advanceSeconds(0.4f);
    EXPECT_EQ(Director::get()->getRunningScene(), firstScene);
    EXPECT_EQ(Director::get()->sceneStack().size(), 1u);
    EXPECT_TRUE(first->canTouch);
    EXPECT_FALSE(Director::get()->hasEnded());
}

// One frame is enough to find the scene itself running, where the other changes would show a
// transition first.
TEST_F(Toolkit, ReplaceWithoutTransitionSwitchesAtTheNextFrame) {
    Scene* scene = sceneWithScreen<Plain>();
    replaceScreenWithoutTransition(scene);
    advance(1);
    EXPECT_EQ(Director::get()->getRunningScene(), scene);
    EXPECT_EQ(Director::get()->sceneStack().size(), 1u);
}

// getRoot looks upwards from a node for the screen that contains it; currentScreenOfKind looks
// down from the running scene. The first part therefore works before the scene is on stage, the
// second needs it running.
TEST_F(Toolkit, RootAndCurrentScreenLookups) {
    Scene* scene = sceneWithScreen<Plain>();
    auto* screen = static_cast<Plain*>(scene->getChildren().front());
    Node* deep = Node::create();
    Node* mid = Node::create();
    screen->contentLayer->addChild(mid);
    mid->addChild(deep);
    EXPECT_EQ(QuorvixScene::getRoot(deep), screen);
    EXPECT_EQ(QuorvixScene::getRoot(screen), nullptr);  // not the node itself
    Node* inScene = Node::create();
    // The higher z keeps this node behind the screen in the child list, so the screen stays the
    // first child for the lookups below.
    scene->addChild(inScene, 5);
    EXPECT_EQ(QuorvixScene::getRoot(inScene), nullptr);

    replaceScreenWithoutTransition(scene);
    advance(1);
    EXPECT_EQ(currentScreenOfKind<QuorvixScene>(), screen);
    EXPECT_EQ(currentScreenOfKind<PoppableScene>(), screen);
    EXPECT_EQ(currentScreenOfKind<ResumableScene>(), nullptr);
    // The running scene itself is an answer too when it is of the wanted kind, not just its first
    // child.
    EXPECT_EQ(currentScreenOfKind<Scene>(), scene);
    // A node with a lower z is the first child now: the screen is no longer found.
    scene->addChild(Node::create(), -1);
    EXPECT_EQ(currentScreenOfKind<QuorvixScene>(), nullptr);
}

// Looks at the screen straight after create, before it is in a scene: the layer is in place by
// then, but touches are still off.
TEST_F(Toolkit, ContentLayerCoversTheWindowFromItsTopCentre) {
    Plain* screen = Plain::create();
    Size win = Director::get()->getWinSize();
    ASSERT_NE(screen->contentLayer, nullptr);
    EXPECT_EQ(screen->contentLayer->getContentSize(), win);
    EXPECT_EQ(screen->contentLayer->getAnchorPoint(), Vec2(0.5f, 1));
    EXPECT_EQ(screen->contentLayer->getPosition(), Vec2(win.width / 2, win.height));
    EXPECT_EQ(screen->contentLayer->getOpacity(), 0);
    EXPECT_FALSE(screen->canTouch);

    // Buttons on the transparent layer are drawn at full strength.
    Menu* menu = Menu::create();
    screen->contentLayer->addChild(menu);
    // The same picture for both states and no target or callback: the item is here only to be
    // drawn.
    CommonMenuItem* item = CommonMenuItem::create("yes_btn.png", "yes_btn.png", nullptr, nullptr);
    menu->addChild(item);
    Scene* scene = Scene::create();
    scene->addChild(screen);
    replaceScreenWithoutTransition(scene);
    advance(2);
    EXPECT_EQ(item->getDisplayedOpacity(), 255);
    EXPECT_EQ(screen->contentLayer->getOpacity(), 0);
}

// --- File checks ----------------------------------------------------------------------

TEST_F(Toolkit, FileChecks) {
    // Only the path is formed here. The file must not exist yet, as the first check expects it to
    // be missing.
    std::string file = dir_.file("cache.png");
    EXPECT_FALSE(fileExistAtPath(file));
    EXPECT_FALSE(fileExistAtPath(""));
    EXPECT_FALSE(fileExistAtPath(dir_.path()));  // a directory is not a file
    writeFile("cache.png", "x");
    EXPECT_TRUE(fileExistAtPath(file));
    double age = fileAge(file);
    EXPECT_GE(age, 0);
    EXPECT_LT(age, 5);
    // Moves the file's time back by 25 hours rather than waiting. The age should then be 25 * 3600
    // = 90000 s, with 5 s of leeway for the time the test itself takes.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::hours(25));
    EXPECT_NEAR(fileAge(file), 25 * 3600, 5);
    EXPECT_GT(fileAge(dir_.file("missing.png")), 1e12);  // missing: never fresh

    // Package entries: exact, case-sensitive names.
    std::string archive = dir_.file("package.apk");
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    // Has to live until zip_close: the source is made without handing over the buffer, and libzip
    // reads it only when it writes the archive.
    const char data[] = "png";
    zip_source_t* src = zip_source_buffer(z, data, sizeof data, 0);
    ASSERT_GE(zip_file_add(z, "assets/BaseResolution/only/in_package.png", src, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(z), 0);
    EXPECT_TRUE(existFileDataFromZip(archive, "assets/BaseResolution/only/in_package.png"));
    EXPECT_FALSE(existFileDataFromZip(archive, "assets/baseresolution/only/in_package.png"));
    EXPECT_FALSE(existFileDataFromZip(archive, ""));
    EXPECT_FALSE(existFileDataFromZip("", "assets/BaseResolution/only/in_package.png"));
    EXPECT_FALSE(existFileDataFromZip(dir_.file("no.apk"), "x"));

    // In the assets: through the search paths, as a readable absolute path, or in the package.
    EXPECT_TRUE(fileExistInAsset("yes_btn.png"));
    EXPECT_TRUE(fileExistInAsset("Intro&home_screen/option_btn_hvr.png"));
    EXPECT_FALSE(fileExistInAsset("Intro&home_screen/multi_playr_btn_hvr.png"));
    // An absolute path outside the resource tree, found because the file was written above; the
    // next line shows that being absolute is not enough.
    EXPECT_TRUE(fileExistInAsset(file));
    EXPECT_FALSE(fileExistInAsset(dir_.file("missing.png")));
    // Asked before and after the package is set, so the second answer can only come from the
    // archive. The name is short; its entry lies under assets/BaseResolution/.
    EXPECT_FALSE(fileExistInAsset("only/in_package.png"));
    FileUtils::get()->setPackagePath(archive);
    EXPECT_TRUE(fileExistInAsset("only/in_package.png"));
    FileUtils::get()->setPackagePath("");
}

}  // namespace
