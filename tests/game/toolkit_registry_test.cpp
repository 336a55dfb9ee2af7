// The registry of screens handed to the host: handles keep their screen alive until the
// host's last answer; unknown, repeated and forged handles are ignored.

#include <gtest/gtest.h>

#include "core/Director.h"

#include "Classes/Dialogs.h"
#include "Classes/QuorvixScene.h"
#include "Classes/ScreenRegistry.h"
#include "game/support/UiTest.h"

using namespace kite;
using qvtest::UiTest;

namespace {

class Probe : public QuorvixScene {
public:
    static Probe* create() { return createAutoreleased<Probe>(); }
    ~Probe() override {
        if (destroyed) *destroyed = true;
    }
    bool* destroyed = nullptr;
};

class Registry : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        startHarness(Size(540, 960), qvtest::uiFixtureResources());
        registry().clear();
    }
    ScreenRegistry& registry() { return ScreenRegistry::shared(); }
};

TEST_F(Registry, KeepsTheScreenAliveUntilTheLastAnswer) {
    bool destroyed = false;
    Probe* probe = Probe::create();
    probe->destroyed = &destroyed;
    ScreenRegistry::Handle h = registry().registerScreen(probe);
    EXPECT_NE(h, ScreenRegistry::kNoHandle);
    EXPECT_NE(h, static_cast<ScreenRegistry::Handle>(reinterpret_cast<std::intptr_t>(probe)));
    drainAutoreleasePool();  // the creator's reference is gone; the registry's stays
    EXPECT_FALSE(destroyed);

    // An answer that is not the last one finds the screen and leaves it registered.
    EXPECT_EQ(registry().findAs<Probe>(h).get(), probe);
    EXPECT_TRUE(registry().isRegistered(h));
    {
        Ptr<Probe> last = registry().finishAs<Probe>(h);
        EXPECT_EQ(last.get(), probe);
        EXPECT_FALSE(destroyed);  // alive while the answer is handled
    }
    EXPECT_TRUE(destroyed);  // the extra reference was given back
    // The same handle again: ignored.
    EXPECT_FALSE(registry().finish(h));
    EXPECT_FALSE(registry().find(h));
}

TEST_F(Registry, UnknownAndForgedHandlesYieldNothing) {
    Probe* probe = Probe::create();
    ScreenRegistry::Handle h = registry().registerScreen(probe);
    for (ScreenRegistry::Handle forged :
         {ScreenRegistry::kNoHandle, h + 1, h - 1, static_cast<ScreenRegistry::Handle>(-1),
          static_cast<ScreenRegistry::Handle>(reinterpret_cast<std::intptr_t>(probe))}) {
        EXPECT_FALSE(registry().find(forged)) << forged;
        EXPECT_FALSE(registry().finish(forged)) << forged;
    }
    EXPECT_EQ(registry().size(), 1u);
    EXPECT_EQ(registry().registerScreen(nullptr), ScreenRegistry::kNoHandle);
}

TEST_F(Registry, HandlesAreNeverReused) {
    Probe* probe = Probe::create();
    ScreenRegistry::Handle a = registry().registerScreen(probe);
    registry().finish(a);
    ScreenRegistry::Handle b = registry().registerScreen(probe);
    ScreenRegistry::Handle c = registry().registerScreen(probe);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_FALSE(registry().find(a));
    // A screen registered twice is answered twice, independently.
    EXPECT_TRUE(registry().finish(b));
    EXPECT_TRUE(registry().find(c));
}

TEST_F(Registry, WrongKindIsIgnoredButStillAnswered) {
    Probe* probe = Probe::create();
    ScreenRegistry::Handle h = registry().registerScreen(probe);
    EXPECT_FALSE(registry().findAs<Dialog>(h));
    EXPECT_TRUE(registry().isRegistered(h));
    EXPECT_FALSE(registry().finishAs<Dialog>(h));
    EXPECT_FALSE(registry().isRegistered(h));
}

TEST_F(Registry, DirectorShutDownGivesEveryScreenBack) {
    bool destroyed = false;
    Probe* probe = Probe::create();
    probe->destroyed = &destroyed;
    ScreenRegistry::Handle h = registry().registerScreen(probe);
    drainAutoreleasePool();
    Director::destroy();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(registry().find(h));
    // A new director: registering hooks the shut-down again.
    destroyed = false;
    Probe* again = Probe::create();
    again->destroyed = &destroyed;
    registry().registerScreen(again);
    drainAutoreleasePool();
    Director::destroy();
    EXPECT_TRUE(destroyed);
}

}  // namespace
