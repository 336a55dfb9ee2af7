/*
 * Checks how a NotificationCenter delivers, filters and drops registrations by comparing the
 * ordered list of calls its listeners write with an expected list. The fixture points a file-level
 * pointer at its own vector before each test, listeners append to that vector when called, and the
 * tests post and then compare. A listener can also run an action from inside its callback, which
 * is how the table-driven test changes registrations in the middle of a post. The last test needs
 * none of this and looks only at the shared instance.
 */
#include <gtest/gtest.h>

#include <functional>

#include "services/NotificationCenter.h"

using kite::NotificationCenter;
using kite::Object;

namespace {

// Set only between SetUp and TearDown. A Listener called outside that span would write through
// null.
std::vector<std::string>* g_calls = nullptr;

// An observer that records its calls and can run an action from inside one.
class Listener : public Object {
public:
    explicit Listener(std::string name) : name_(std::move(name)) {}
    void onNote(Object* obj) {
        g_calls->push_back(name_ + (obj ? ":obj" : ""));
        // Runs after the name is recorded, so calls made by a nested post appear behind the call
        // that caused them.
        if (action) action();
    }
    std::function<void()> action;

private:
    std::string name_;
};

class NotificationCenterTest : public ::testing::Test {
public:
    void SetUp() override { g_calls = &calls; }
    void TearDown() override {
        // Members are destroyed in reverse order, so the listeners die before nc. They are
        // unregistered here, while all of them still exist.
        for (auto* l : {&a, &b, &c, &d}) nc.removeAllObservers(l);
        g_calls = nullptr;
    }
    void observe(Listener& l, const std::string& name, Object* sender = nullptr) {
        nc.addObserver(&l, kite::notifyHandler(&Listener::onNote), name, sender);
    }
    NotificationCenter nc;
    std::vector<std::string> calls;
    Listener a{"a"}, b{"b"}, c{"c"}, d{"d"};
};

TEST_F(NotificationCenterTest, PostCallsObserversOfTheNameInRegistrationOrder) {
    observe(b, "imageLoaded");
    observe(a, "imageLoaded");
    observe(c, "event_come_to_foreground");
    observe(a, "imageLoaded");  // registered once per name
    EXPECT_EQ(nc.observerCount("imageLoaded"), 2u);
    Object payload;
    nc.post("imageLoaded", &payload);
    EXPECT_EQ(calls, (std::vector<std::string>{"b:obj", "a:obj"}));
    calls.clear();
    nc.post("nobody listens");
    EXPECT_TRUE(calls.empty());
    nc.post("event_come_to_foreground");
    EXPECT_EQ(calls, std::vector<std::string>{"c"});
}

TEST_F(NotificationCenterTest, SenderFilter) {
    Object s1, s2;
    observe(a, "n", &s1);
    observe(b, "n");
    nc.post("n", &s2);
    nc.post("n", &s1);
    nc.post("n");
    // The post from s2 reaches only b, the one from s1 reaches a and then b, and the post without
    // a sender skips a and hands b a null object, hence the bare "b".
    EXPECT_EQ(calls, (std::vector<std::string>{"b:obj", "a:obj", "b:obj", "b"}));
}

TEST_F(NotificationCenterTest, RemovingObservers) {
    observe(a, "x");
    observe(a, "y");
    observe(b, "x");
    nc.removeObserver(&a, "x");
    EXPECT_EQ(nc.observerCount("x"), 1u);
    EXPECT_EQ(nc.observerCount("y"), 1u);
    nc.removeAllObservers(&b);
    EXPECT_EQ(nc.observerCount("x"), 0u);
    nc.removeObserver(&c, "x");  // not registered: nothing happens
    nc.post("x");
    nc.post("y");
    EXPECT_EQ(calls, std::vector<std::string>{"a"});
}

TEST_F(NotificationCenterTest, ChangesDuringAPost) {
    struct Case {
        const char* what;
        std::function<void(NotificationCenterTest&)> duringA;  // run when a is called
        std::vector<std::string> firstPost, secondPost;
    } cases[] = {
        {"a removes itself", [](auto& t) { t.nc.removeObserver(&t.a, "n"); }, {"a", "b", "c"}, {"b", "c"}},
        {"a removes b", [](auto& t) { t.nc.removeObserver(&t.b, "n"); }, {"a", "c"}, {"a", "c"}},
        {"a removes everybody",
         [](auto& t) { for (auto* l : {&t.a, &t.b, &t.c}) t.nc.removeAllObservers(l); },
         {"a"}, {}},
        {"a adds d", [](auto& t) { t.observe(t.d, "n"); }, {"a", "b", "c"}, {"a", "b", "c", "d"}},
        {"a removes b then adds it back", [](auto& t) {
             // Adding b back makes a new registration: it misses the post under way and is called
             // after c in the next one.
             t.nc.removeObserver(&t.b, "n");
             t.observe(t.b, "n");
         }, {"a", "c"}, {"a", "c", "b"}},
        {"a posts again (nested)", [](auto& t) {
             // Cleared first, or the nested call of a would post again without end. The nested
             // post runs through a, b and c before the outer one goes on with b and c.
             t.a.action = nullptr;
             t.nc.post("n");
         }, {"a", "a", "b", "c", "b", "c"}, {"a", "b", "c"}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        // Clears what the last case left, such as d or a changed order, so each case starts with
        // a, b, c.
        for (auto* l : {&a, &b, &c, &d}) nc.removeAllObservers(l);
        observe(a, "n");
        observe(b, "n");
        observe(c, "n");
        a.action = [this, &cs] { cs.duringA(*this); };
        calls.clear();
        nc.post("n");
        EXPECT_EQ(calls, cs.firstPost);
        // The second post runs without an action, so it shows just the registrations the first one
        // left behind.
        a.action = nullptr;
        calls.clear();
        nc.post("n");
        EXPECT_EQ(calls, cs.secondPost);
    }
}

TEST(NotificationCenterShared, IsOneInstance) {
    EXPECT_EQ(NotificationCenter::get(), NotificationCenter::get());
    EXPECT_NE(NotificationCenter::get(), nullptr);
}

}  // namespace
