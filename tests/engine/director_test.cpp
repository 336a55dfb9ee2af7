// Director: the scene stack, switching at the next frame, clean-up, sizes, frame order.
#include <gtest/gtest.h>

#include <filesystem>

#include "actions/Action.h"
#include "core/Director.h"
#include "core/Transition.h"
#include "render/BitmapFont.h"
#include "render/FontCache.h"
#include "render/Label.h"
#include "render/Texture.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "services/FileUtils.h"
#include "support/Harness.h"
#include "support/TempDir.h"

using namespace kite;
using qvtest::EventLog;
using qvtest::Harness;
using qvtest::Logged;

namespace {
using LoggedScene = Logged<Scene>;

// A scene with a timer and an action, to see whether clean-up stopped them.
LoggedScene* busyScene(const std::string& name, EventLog& log, int* ticks) {
    // Tests that inspect a scene after it has left the stack keep it in a Ptr; a plain pointer
    // serves where the stack still holds the scene.
    auto* s = LoggedScene::create(name, &log);
    // The counter belongs to the test, so it can still be read once the scene has stopped or gone.
    s->schedule([ticks](float) { ++*ticks; }, "tick");
    // RepeatForever never finishes by itself, so a running action count that drops to 0 shows that
    // clean-up stopped it.
    s->runAction(RepeatForever::create(RotateBy::create(1, 10)));
    return s;
}
}  // namespace

TEST(DirectorTest, TheFirstSceneRunsAtTheFirstFrame) {
    Harness h({768, 1024});
    EventLog log;
    auto* a = LoggedScene::create("a", &log);
    h.director()->runWithScene(a);
    // runWithScene only notes the scene as the next one. Until a frame runs, nothing is running
    // and a has received no enter call.
    EXPECT_EQ(h.director()->getRunningScene(), nullptr);
    EXPECT_EQ(h.director()->getNextScene(), a);
    EXPECT_TRUE(log.lines().empty());
    h.advance(1);
    EXPECT_EQ(h.director()->getRunningScene(), a);
    EXPECT_EQ(log.joined(), "a:enter a:didFinish");
    EXPECT_EQ(h.director()->sceneStack().size(), 1u);
}

TEST(DirectorTest, ReplaceSwitchesAtTheNextFrameAndCleansUpTheOldScene) {
    Harness h({768, 1024});
    EventLog log;
    int ticksA = 0, ticksB = 0;
    // a is read after the director has dropped it, so the test needs a reference of its own. b
    // needs none, because it stays on the stack to the end.
    Ptr<LoggedScene> a = busyScene("a", log, &ticksA);
    h.director()->runWithScene(a.get());
    h.advance(1);
    log.clear();

    auto* b = busyScene("b", log, &ticksB);
    h.director()->replaceScene(b);
    EXPECT_EQ(h.director()->getRunningScene(), a.get());  // not yet
    EXPECT_TRUE(log.lines().empty());
    h.advance(1);
    EXPECT_EQ(h.director()->getRunningScene(), b);
    // The old scene leaves completely, clean-up included, before the new one enters. A direct
    // switch never has both on stage, unlike a switch through a transition.
    EXPECT_EQ(log.joined(), "a:exitStart a:exit a:cleanup b:enter b:didFinish");
    EXPECT_EQ(a->getNumberOfRunningActions(), 0u);
    // Three more frames would raise the count if a's timer were still scheduled. The action count
    // above covers actions only, so timers need this separate check.
    int before = ticksA;
    h.advance(3);
    EXPECT_EQ(ticksA, before);
    EXPECT_EQ(h.director()->sceneStack().size(), 1u);
    EXPECT_EQ(a->refCount(), 1u);  // only this test holds it now
}

TEST(DirectorTest, PushKeepsTheSceneBelowAliveAndPopReturnsToIt) {
    Harness h({768, 1024});
    EventLog log;
    int ticksA = 0, ticksB = 0;
    auto* a = busyScene("a", log, &ticksA);
    h.director()->runWithScene(a);
    h.advance(1);
    log.clear();

    // b is popped later and then asked for its actions, so here it is the pushed scene that needs
    // the Ptr.
    Ptr<LoggedScene> b = busyScene("b", log, &ticksB);
    h.director()->pushScene(b.get());
    h.advance(1);
    // The push sends a through exitStart and exit but not cleanup, which is the difference from a
    // replace: a is still on the stack and must be able to resume.
    EXPECT_EQ(log.joined(), "a:exitStart a:exit b:enter b:didFinish");
    EXPECT_EQ(h.director()->sceneStack().size(), 2u);
    // Not cleaned up: its action is held, not stopped, while it is covered.
    EXPECT_EQ(a->getNumberOfRunningActions(), 1u);
    // The covered scene's timer is held as well: three frames pass without a tick, though it is
    // still scheduled and ticks again after the pop.
    int aBefore = ticksA;
    h.advance(3);
    EXPECT_EQ(ticksA, aBefore);
    log.clear();

    h.director()->popScene();
    // Like a replace, the pop changes the running scene only when the next frame runs.
    EXPECT_EQ(h.director()->getRunningScene(), b.get());
    h.advance(1);
    EXPECT_EQ(h.director()->getRunningScene(), a);  // the same object, not rebuilt
    EXPECT_EQ(log.joined(), "b:exitStart b:exit b:cleanup a:enter a:didFinish");
    EXPECT_EQ(b->getNumberOfRunningActions(), 0u);
    // The switch comes after a frame's actions and timers, so a gets one more frame in which its
    // timer can surely tick.
    h.advance(1);
    EXPECT_GT(ticksA, aBefore);
    EXPECT_EQ(h.director()->sceneStack().size(), 1u);
}

TEST(DirectorTest, PopToRootCleansEverySceneAbove) {
    Harness h({768, 1024});
    EventLog log;
    auto* a = LoggedScene::create("a", &log);
    h.director()->runWithScene(a);
    h.advance(1);
    h.director()->pushScene(LoggedScene::create("b", &log));
    h.advance(1);
    h.director()->pushScene(LoggedScene::create("c", &log));
    h.advance(1);
    log.clear();
    h.director()->popToRootScene();
    h.advance(1);
    EXPECT_EQ(h.director()->getRunningScene(), a);
    // b logs only a cleanup because it already had its exitStart and exit when c was pushed over
    // it. The running scene c goes first, then the covered ones, and the root a enters last
    // without being cleaned up.
    EXPECT_EQ(log.joined(), "c:exitStart c:exit c:cleanup b:cleanup a:enter a:didFinish");
    EXPECT_EQ(h.director()->sceneStack().size(), 1u);
}

TEST(DirectorTest, PopWithATransitionReturnsToTheSameSceneBelowThroughTheTransition) {
    Harness h({768, 1024});
    EventLog log;
    int ticksA = 0, ticksB = 0;
    auto* a = busyScene("a", log, &ticksA);
    Ptr<LoggedScene> b = busyScene("b", log, &ticksB);
    h.director()->runWithScene(a);
    h.advance(1);
    h.director()->pushScene(b.get());
    h.advance(1);
    log.clear();

    // The transition has to lead to the very scene that lies directly below the top, here a. The
    // next test shows that a request leading elsewhere is ignored.
    auto* slide = TransitionSlideInL::create(0.25f, a);
    ASSERT_NE(slide, nullptr);
    h.director()->popSceneWithTransition(slide);
    // The transition stands in for the scene below at once; nothing has switched yet.
    ASSERT_EQ(h.director()->sceneStack().size(), 1u);
    EXPECT_EQ(h.director()->sceneStack().back(), slide);
    EXPECT_EQ(h.director()->getRunningScene(), b.get());
    h.advance(1);
    EXPECT_EQ(h.director()->getRunningScene(), slide);
    // The slide lasts 0.25 s. The extra frame after it leaves room for the transition to hand over
    // to a, which is itself a scene change.
    h.advanceSeconds(0.25f);
    h.advance(1);
    EXPECT_EQ(h.director()->getRunningScene(), a);  // the same object, not rebuilt
    // During a transition both scenes are on stage, so a enters between b's exitStart and b's
    // exit. b is cleaned up once the slide is over, and a's didFinish comes last.
    EXPECT_EQ(log.joined(), "b:exitStart a:enter b:exit b:cleanup a:didFinish");
    ASSERT_EQ(h.director()->sceneStack().size(), 1u);
    EXPECT_EQ(h.director()->sceneStack().back(), a);
    EXPECT_EQ(b->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(b->refCount(), 1u);  // the stack and the transition let it go
    // The count is taken after a is back, so a rise can only come from frames in which a runs as
    // the plain scene again.
    int aBefore = ticksA;
    h.advance(2);
    EXPECT_GT(ticksA, aBefore);  // its timers run again
}

TEST(DirectorTest, PopWithATransitionIgnoresAStackTooShortOrATransitionLeadingElsewhere) {
    Harness h({768, 1024});
    EventLog log;
    auto* a = LoggedScene::create("a", &log);
    h.director()->runWithScene(a);
    h.advance(1);
    // One scene: nothing below to go back to (a plain pop would end the director).
    h.director()->popSceneWithTransition(TransitionSlideInL::create(0.25f, LoggedScene::create("x", &log)));
    h.advance(1);
    EXPECT_FALSE(h.director()->hasEnded());
    EXPECT_EQ(h.director()->getRunningScene(), a);
    EXPECT_EQ(h.director()->sceneStack().size(), 1u);

    auto* b = LoggedScene::create("b", &log);
    h.director()->pushScene(b);
    h.advance(1);
    log.clear();
    // Two scenes, but the transition brings in a third one: the stack stays as it is.
    h.director()->popSceneWithTransition(TransitionSlideInL::create(0.25f, LoggedScene::create("y", &log)));
    h.director()->popSceneWithTransition(nullptr);
    // Half a second is twice the length of the slide, so a transition wrongly accepted would have
    // finished by now and shown up in the stack and the log.
    h.advanceSeconds(0.5f);
    EXPECT_EQ(h.director()->getRunningScene(), b);
    ASSERT_EQ(h.director()->sceneStack().size(), 2u);
    EXPECT_EQ(h.director()->sceneStack()[0], a);
    EXPECT_EQ(h.director()->sceneStack()[1], b);
    // An empty log proves more than the unchanged stack: b was not even told to start leaving, and
    // y never entered.
    EXPECT_TRUE(log.lines().empty());
}

TEST(DirectorTest, ReplaceAllScenesCleansUpTheCoveredScenesAndLeavesOnlyTheNewOne) {
    Harness h({768, 1024});
    EventLog log;
    int ticksA = 0, ticksB = 0;
    Ptr<LoggedScene> a = busyScene("a", log, &ticksA);
    Ptr<LoggedScene> b = busyScene("b", log, &ticksB);
    h.director()->runWithScene(a.get());
    h.advance(1);
    h.director()->pushScene(b.get());
    h.advance(1);
    log.clear();
    EXPECT_EQ(a->getNumberOfRunningActions(), 1u);  // covered, kept

    auto* fade = TransitionFade::create(0.1f, LoggedScene::create("c", &log));
    ASSERT_NE(fade, nullptr);
    // The stack goes from a, b to the fade alone. a is covered and can be cleaned up at once,
    // while b is still running and must stay until the fade has taken it off.
    h.director()->replaceAllScenes(fade);
    // The covered scene is cleaned up at once ...
    EXPECT_EQ(log.joined(), "a:cleanup");
    EXPECT_EQ(a->getNumberOfRunningActions(), 0u);
    ASSERT_EQ(h.director()->sceneStack().size(), 1u);
    EXPECT_EQ(h.director()->sceneStack().back(), fade);
    // ... but released only with the frame, not inside the caller's event.
    EXPECT_EQ(a->refCount(), 2u);
    h.advance(1);
    EXPECT_EQ(a->refCount(), 1u);  // only this test holds it now

    // The fade takes 0.1 s, so 0.2 s covers both its run and the hand-over to c.
    h.advanceSeconds(0.2f);
    // a appears once, at the front: the later end of the fade does not clean it up a second time.
    // b leaves through the transition and gets its cleanup only after its exit.
    EXPECT_EQ(log.joined(), "a:cleanup b:exitStart c:enter b:exit b:cleanup c:didFinish");
    ASSERT_EQ(h.director()->sceneStack().size(), 1u);
    // c was created inline and has no variable here, so it is checked through the log and through
    // the stack's top being the running scene.
    EXPECT_EQ(h.director()->sceneStack().back(), h.director()->getRunningScene());
    EXPECT_EQ(b->refCount(), 1u);
    int aBefore = ticksA;
    h.advance(3);
    EXPECT_EQ(ticksA, aBefore);

    // With nothing below it is a plain replace.
    log.clear();
    h.director()->replaceAllScenes(LoggedScene::create("d", &log));
    h.advance(1);
    EXPECT_EQ(log.joined(), "c:exitStart c:exit c:cleanup d:enter d:didFinish");
    EXPECT_EQ(h.director()->sceneStack().size(), 1u);
}

TEST(DirectorTest, ReplaceAllScenesDuringAPushTakesTheSceneStillSlidingAwayOffTheStage) {
    Harness h({768, 1024});
    EventLog log;
    auto* a = LoggedScene::create("a", &log);
    h.director()->runWithScene(a);
    h.advance(1);
    // With a slide of 0.2 s, two frames bring it under way but not to its end, so both a and b are
    // on stage when the stack is replaced.
    h.director()->pushScene(TransitionSlideInR::create(0.2f, LoggedScene::create("b", &log)));
    h.advance(2);  // a is still on stage, sliding away
    EXPECT_TRUE(a->isRunning());
    // a's exitStart and b's enter were logged when the slide began. Clearing them here is why the
    // expected log below opens with a:exit.
    log.clear();
    auto* c = LoggedScene::create("c", &log);
    h.director()->replaceAllScenes(c);
    // Checked before any frame runs: a is covered in the stack yet still running, so
    // replaceAllScenes itself has to take it off the stage, not just clean it up.
    EXPECT_FALSE(a->isRunning());
    // Longer than the 0.2 s slide, so a transition that carried on in spite of the replace would
    // have time to show itself.
    h.advanceSeconds(0.3f);
    EXPECT_EQ(h.director()->getRunningScene(), c);
    ASSERT_EQ(h.director()->sceneStack().size(), 1u);
    EXPECT_EQ(h.director()->sceneStack().back(), c);
    // a leaves once; the unfinished push never brings b in.
    EXPECT_EQ(log.joined(), "a:exit a:cleanup b:exitStart b:exit b:cleanup c:enter c:didFinish");
}

TEST(DirectorTest, AReplaceThenAPushInOneFrameStillCleansUpTheSceneThatLeftTheStack) {
    Harness h({768, 1024});
    EventLog log;
    int ticksA = 0, ticksB = 0, ticksC = 0;
    Ptr<LoggedScene> a = busyScene("a", log, &ticksA);
    h.director()->runWithScene(a.get());
    h.advance(1);
    log.clear();
    auto* b = busyScene("b", log, &ticksB);
    auto* c = busyScene("c", log, &ticksC);
    // The stack goes from a to b, then to b, c, all before a frame runs. The switch therefore
    // leads straight from a to c, and b waits below without ever having entered.
    h.director()->replaceScene(b);
    h.director()->pushScene(c);  // the last request is a push, but a has left the stack
    h.advance(1);
    EXPECT_EQ(h.director()->getRunningScene(), c);
    ASSERT_EQ(h.director()->sceneStack().size(), 2u);
    EXPECT_EQ(h.director()->sceneStack()[0], b);
    // Whether the outgoing scene is cleaned up depends on its having left the stack, not on the
    // last request being a push. Going by the push alone would leave a's timer and action alive.
    EXPECT_EQ(log.joined(), "a:exitStart a:exit a:cleanup c:enter c:didFinish");
    EXPECT_EQ(a->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(a->refCount(), 1u);  // only this test holds it now

    // A push then a replace: the scene below keeps its place and is not cleaned up.
    log.clear();
    h.director()->pushScene(busyScene("d", log, &ticksC));
    // The stack goes from b, c to b, c, d and then to b, c, e. d is replaced before it ever runs,
    // so it logs nothing.
    h.director()->replaceScene(busyScene("e", log, &ticksC));
    h.advance(1);
    ASSERT_EQ(h.director()->sceneStack().size(), 3u);
    EXPECT_EQ(h.director()->sceneStack()[1], c);
    // c exits without a cleanup, although the last request was a replace, because it still lies in
    // the stack below e.
    EXPECT_EQ(log.joined(), "c:exitStart c:exit e:enter e:didFinish");

    // The same through a transition: the scene it leaves has left the stack and goes.
    log.clear();
    // e was created inline, so the running scene is cast back to its real type. The Ptr keeps it
    // readable after it has left.
    Ptr<LoggedScene> e(static_cast<LoggedScene*>(h.director()->getRunningScene()));
    // The stack goes from b, c, e to b, c, f and then gets the transition on top, which makes
    // four. f is covered before it runs and logs nothing.
    h.director()->replaceScene(busyScene("f", log, &ticksC));
    h.director()->pushScene(TransitionSlideInR::create(0.1f, busyScene("g", log, &ticksC)));
    h.advanceSeconds(0.2f);
    ASSERT_EQ(h.director()->sceneStack().size(), 4u);
    EXPECT_EQ(h.director()->getRunningScene(), h.director()->sceneStack().back());
    // The transition is the one that takes e off the stage, yet e's cleanup still follows its
    // exit, since f has taken its place in the stack.
    EXPECT_EQ(log.joined(), "e:exitStart g:enter e:exit e:cleanup g:didFinish");
    EXPECT_EQ(e->refCount(), 1u);
}

TEST(DirectorTest, PoppingTheLastSceneEndsTheDirector) {
    Harness h({768, 1024});
    EventLog log;
    auto* a = LoggedScene::create("a", &log);
    h.director()->runWithScene(a);
    h.advance(1);
    log.clear();
    h.director()->popScene();
    // The end is reported at once, but a stays on stage until the next frame, which makes it exit
    // and cleans it up.
    EXPECT_TRUE(h.director()->hasEnded());
    h.advance(1);
    EXPECT_EQ(h.director()->getRunningScene(), nullptr);
    EXPECT_EQ(log.joined(), "a:exitStart a:exit a:cleanup");
    EXPECT_TRUE(h.director()->sceneStack().empty());
}

TEST(DirectorTest, DestroyEndsTheRunningScene) {
    // The log is declared outside the inner block because the scene still writes to it while the
    // harness is being destroyed.
    EventLog log;
    {
        Harness h({768, 1024});
        h.director()->runWithScene(LoggedScene::create("a", &log));
        h.advance(1);
        log.clear();
    }
    EXPECT_EQ(log.joined(), "a:exitStart a:exit a:cleanup");
}

TEST(DirectorTest, ShowAllDesignResolutionAndFrameConversion) {
    Harness h({720, 1280});
    Director* d = h.director();
    // The design width of 768 fills the 720 pixel frame at a scale of 720 / 768 = 0.9375. The
    // height follows the frame: 1280 / 0.9375 = 1365.33 design units, so there are no bars.
    EXPECT_NEAR(d->getWinSize().width, 768, 1e-3f);
    EXPECT_NEAR(d->getWinSize().height, 1365.333f, 1e-2f);
    EXPECT_EQ(d->getFrameSize(), Size(720, 1280));
    EXPECT_NEAR(d->getFrameScale().x, 720.0f / 768, 1e-5f);
    // Top left pixel is the design top left; the bottom right pixel the design bottom right.
    Vec2 topLeft = d->frameToDesign(Vec2(0, 0));
    EXPECT_NEAR(topLeft.x, 0, 1e-3f);
    EXPECT_NEAR(topLeft.y, 1365.333f, 1e-2f);
    Vec2 bottomRight = d->frameToDesign(Vec2(720, 1280));
    EXPECT_NEAR(bottomRight.x, 768, 1e-2f);
    EXPECT_NEAR(bottomRight.y, 0, 1e-2f);
    EXPECT_EQ(h.renderer().getFramePixels(), Size(720, 1280));

    // A wider frame than the design: bars left and right.
    d->setFrameSize(Size(1000, 1024));
    // The scale is the smaller of 1000 / 768 = 1.30 and 1024 / 1024 = 1. At scale 1 the design
    // leaves 1000 - 768 = 232 pixels free, 116 on each side.
    d->setDesignResolutionSize(768, 1024, ResolutionPolicy::ShowAll);
    EXPECT_FLOAT_EQ(d->getFrameScale().x, 1);
    EXPECT_FLOAT_EQ(d->getViewportOffset().x, 116);
    // The offset is taken off before scaling, so the first pixel right of the left bar is design x
    // 0: (116 - 116) / 1.
    EXPECT_NEAR(d->frameToDesign(Vec2(116, 1024)).x, 0, 1e-3f);
    EXPECT_EQ(h.renderer().getViewportOffset(), Vec2(116, 0));

    d->setContentScaleFactor(2);
    EXPECT_FLOAT_EQ(d->getContentScaleFactor(), 2);
}

TEST(DirectorTest, FrameStartTasksRunBeforeTimersAndMayRemoveThemselves) {
    Harness h({768, 1024});
    Scene* s = Scene::create();
    h.director()->runWithScene(s);
    h.advance(1);
    std::string order;
    // The timer is registered before the tasks and still runs after them, so the order comes from
    // the stage of the frame and not from registration.
    s->schedule([&](float) { order += "t"; }, "timer");
    h.director()->addFrameStartTask("once", [&] {
        order += "f";
        // The task removes itself while the tasks are being run. The one after it must not be
        // skipped in that frame.
        h.director()->removeFrameStartTask("once");
    });
    h.director()->addFrameStartTask("always", [&] { order += "a"; });
    h.advance(2);
    // The first frame gives f, a, t and the second gives a, t, since the first task is gone by
    // then.
    EXPECT_EQ(order, "fatat");
}

TEST(DirectorTest, ASceneChangeDuringTheTimersTakesEffectInTheSameFrame) {
    Harness h({768, 1024});
    EventLog log;
    auto* a = LoggedScene::create("a", &log);
    h.director()->runWithScene(a);
    h.advance(1);
    auto* b = LoggedScene::create("b", &log);
    // The request is made in the middle of a frame, while actions are being run, rather than
    // between frames as in the tests above.
    a->runAction(CallFunc::create([&] { h.director()->replaceScene(b); }));
    std::uint64_t drawn = h.renderer().getFramesDrawn();
    h.advance(1);
    EXPECT_EQ(h.director()->getRunningScene(), b);
    // Exactly one more drawing: the switch neither skips the frame's picture nor adds a second
    // one.
    EXPECT_EQ(h.renderer().getFramesDrawn(), drawn + 1);
}

TEST(DirectorTest, DrawingNeedsARendererAndAnimation) {
    Harness h({768, 1024});
    auto* s = Scene::create();
    s->addChild(LayerColor::create(Color4{10, 20, 30, 255}));
    h.director()->runWithScene(s);
    h.advance(2);
    EXPECT_EQ(h.renderer().getFramesDrawn(), 2u);
    // The colour layer is one quad, and the statistics add up over frames: 2 frames with 1 quad
    // each.
    EXPECT_EQ(h.renderer().stats().quads, 2u);

    h.director()->stopAnimation();
    h.advance(3);
    EXPECT_EQ(h.renderer().getFramesDrawn(), 2u);
    h.director()->startAnimation();
    h.director()->setRenderer(nullptr);
    h.advance(1);  // no renderer: the frame runs, nothing is drawn
    EXPECT_EQ(h.renderer().getFramesDrawn(), 2u);
    // The harness gets its own renderer back, so the director is not left without one when the
    // harness is torn down.
    h.director()->setRenderer(&h.renderer());
}

TEST(DirectorTest, BackKeyCallsTheInstalledHandler) {
    Harness h({768, 1024});
    h.pressBack();  // no handler: nothing happens
    int presses = 0;
    h.director()->setBackKeyHandler([&presses] { ++presses; });
    h.pressBack();
    // The press made before the handler was installed is lost, not kept for later, so the count is
    // 1 and not 2.
    EXPECT_EQ(presses, 1);
}

TEST(DirectorTest, PurgeCachedDataDropsTexturesNobodyHolds) {
    Harness h({768, 1024});
    FileUtils::get()->setSearchPaths({std::string(QV_FIXTURES_DIR) + "/pictures"});
    Texture* held = TextureCache::get()->addImage("ball_96.png");
    ASSERT_NE(held, nullptr);
    // This second reference is what saves the texture from the purge. The checker picture is held
    // by nobody but the cache.
    Ptr<Texture> keep(held);
    ASSERT_NE(TextureCache::get()->addImage("checker_128.png"), nullptr);
    h.advance(1);
    EXPECT_EQ(TextureCache::get()->count(), 2u);
    h.director()->purgeCachedData();
    EXPECT_EQ(TextureCache::get()->count(), 1u);
    // The cache is asked by the texture's own path, not by the short name given to addImage, and
    // must return the same object rather than a reloaded one.
    EXPECT_EQ(TextureCache::get()->textureForKey(held->getPath()), held);
    // The file utilities are shared by the tests in this process, so the search paths are put back
    // for the next one.
    FileUtils::get()->reset();
}

TEST(DirectorTest, PurgeCachedDataClosesFontsAndLabelsRenderAgain) {
    Harness h({768, 1024});
    // The font cache is shared too, and the exact counts below hold only if it starts out empty.
    FontCache::get()->clear();
    const std::string font = std::string(QV_FIXTURES_DIR) + "/fonts/DejaVuSans.ttf";
    Scene* scene = Scene::create();
    Label* small = Label::create("Seven", font, 20);
    Label* big = Label::create("Eight", font, 40);
    scene->addChild(small);
    scene->addChild(big);
    h.director()->runWithScene(scene);
    h.advance(1);
    // Two sizes of one file count as two open fonts that share a single loaded font file.
    EXPECT_EQ(FontCache::get()->openFontCount(), 2u);
    EXPECT_EQ(FontCache::get()->fontFileCount(), 1u);
    const Size before = small->getContentSize();
    ASSERT_GT(before.width, 0);

    h.director()->purgeCachedData();
    EXPECT_EQ(FontCache::get()->openFontCount(), 0u);
    EXPECT_EQ(FontCache::get()->fontFileCount(), 0u);
    // Labels keep their pictures and go on drawing ...
    ASSERT_NE(small->getTexture(), nullptr);
    h.advance(1);
    // ... and open their font again when they next render.
    small->setString("Seven!");
    // Only the small label has rendered again, so one size is open; the big one goes on showing
    // its old picture without a font.
    EXPECT_EQ(FontCache::get()->openFontCount(), 1u);
    EXPECT_GT(small->getContentSize().width, before.width);
    small->setString("Seven");
    // The same text gives exactly the old size, which shows that the font was reopened at its
    // former size.
    EXPECT_EQ(small->getContentSize(), before);
    h.advance(1);
}

TEST(DirectorTest, PurgeCachedDataKeepsTheBitmapFontsInUse) {
    Harness h({768, 1024});
    BitmapFont::clearCache();
    // A second font file: the same font under another path.
    qvtest::TempDir dir;
    const std::string fonts = std::string(QV_FIXTURES_DIR) + "/fonts";
    std::filesystem::copy_file(fonts + "/digits.fnt", dir.file("other.fnt"));
    // The picture keeps its name because the copied .fnt file still refers to its page by that
    // name.
    std::filesystem::copy_file(fonts + "/digits_0.png", dir.file("digits_0.png"));
    FileUtils::get()->setSearchPaths({fonts, dir.path()});

    Scene* scene = Scene::create();
    BitmapLabel* label = BitmapLabel::create("123", "digits.fnt");
    scene->addChild(label);
    h.director()->runWithScene(scene);
    {
        BitmapLabel* passing = BitmapLabel::create("4", "other.fnt");  // released with the frame
        EXPECT_EQ(passing->getQuadCount(), 1u);
    }
    h.advance(1);
    // The passing label is gone after the frame, but the cache still keeps its font. Only a purge
    // drops a font that is no longer used.
    EXPECT_EQ(BitmapFont::cachedCount(), 2u);

    h.director()->purgeCachedData();
    EXPECT_EQ(BitmapFont::cachedCount(), 1u);  // only the font nobody holds went
    label->setString("9876");
    // One quad for each of the four digits: the label can still lay out new text, so its font
    // survived the purge in working order.
    EXPECT_EQ(label->getQuadCount(), 4u);
    h.advance(1);

    // Once its last label has gone, the font goes at the next purge.
    label->removeFromParent();
    // The frame lets the removed label go. Until then it would still hold its font and the purge
    // would keep it.
    h.advance(1);
    h.director()->purgeCachedData();
    EXPECT_EQ(BitmapFont::cachedCount(), 0u);
    FileUtils::get()->reset();
}
