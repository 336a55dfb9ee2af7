// Loading pictures off the main thread: the decode queue's hand-overs, the cache's
// background loads and their call-backs, pictures wanted at once while they load, and the
// budget that keeps unused textures in check.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/Object.h"
#include "core/Director.h"
#include "core/Redraw.h"
#include "scene/Scene.h"
#include "render/DecodeQueue.h"
#include "render/ImageDecoder.h"
#include "render/RenderTest.h"
#include "render/Sprite.h"
#include "render/Texture.h"
#include "support/TempDir.h"

namespace {

using namespace kite;
using rendertest::RenderTest;

// A w x h PNG of one colour.
void writeSolidPng(const std::string& path, int w, int h, Color4 c) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

class TextureLoadingTest : public RenderTest {
protected:
    TextureCache* cache() { return TextureCache::get(); }
    // Draws t on a black frame and returns the colour at its middle.
    Color4 shown(Texture* t) {
        Sprite* s = Sprite::createWithTexture(t);
        s->setAnchorPoint(Vec2(0, 0));
        render(s);
        return at(width / 2, height / 2);
    }
    qvtest::TempDir dir;
};

// --- The decode queue ----------------------------------------------------------------------

// A named pipe stands for a slow disk: the worker that opens it waits until someone writes.
class Pipe {
public:
    explicit Pipe(std::string path) : path_(std::move(path)) { ok_ = ::mkfifo(path_.c_str(), 0600) == 0; }
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }
    // Opens the writing end (returns once a reader has opened the other) in a thread of its
    // own, says so, then writes bytes and closes; held, it writes only once released.
    void feed(std::string bytes, bool held = false) {
        held_ = held;
        writer_ = std::thread([this, bytes = std::move(bytes), held] {
            int fd = ::open(path_.c_str(), O_WRONLY);
            opened_.set_value();
            if (held) released_.get_future().wait();
            if (fd < 0) return;
            std::size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
    }
    void waitUntilOpened() { opened_.get_future().wait(); }
    void release() {
        if (!held_) return;
        held_ = false;
        released_.set_value();
    }
    ~Pipe() {
        release();
        if (writer_.joinable()) writer_.join();
    }

private:
    std::string path_;
    bool ok_ = false;
    bool held_ = false;
    std::promise<void> opened_;
    std::promise<void> released_;
    std::thread writer_;
};

TEST_F(TextureLoadingTest, QueueHandsOverWhatItHasAndWaitsForWhatItIsDecoding) {
    const std::string png = qvtest::readWholeFile(rendertest::fixture("pictures/halves_64x32.png"));
    ASSERT_FALSE(png.empty());
    Pipe slow(dir.file("slow.png"));
    ASSERT_TRUE(slow.ok());
    const std::string other = rendertest::fixture("pictures/checker_128.png");
    DecodeQueue queue(1, 1 << 20);

    // The only worker is held by the pipe, so the second job waits in the queue.
    ASSERT_TRUE(queue.submit(slow.path(), 0));
    ASSERT_TRUE(queue.submit(other, 0));
    EXPECT_FALSE(queue.submit(other, 0));  // asked twice, decoded once
    DecodedImage image;
    EXPECT_EQ(queue.claim(other, image), DecodeQueue::Claim::DecodeYourself);
    EXPECT_FALSE(image.ok());
    EXPECT_FALSE(queue.contains(other));
    EXPECT_EQ(queue.claim(other, image), DecodeQueue::Claim::None);

    // The worker has the pipe open: its job is being decoded, and claiming it waits for it.
    slow.feed(png);
    slow.waitUntilOpened();
    EXPECT_EQ(queue.claim(slow.path(), image), DecodeQueue::Claim::Decoded);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.width(), 64);
    EXPECT_EQ(image.height(), 32);
    EXPECT_EQ(queue.pending(), 0u);

    // A finished decode nobody took is forgotten by cancelAll.
    // Finished decodes are taken oldest first, with the halved levels asked for.
    ASSERT_TRUE(queue.submit(other, 2));
    queue.waitUntilIdle();
    DecodedImage done;
    std::string path;
    ASSERT_TRUE(queue.takeFinished(path, done));
    EXPECT_EQ(path, other);
    ASSERT_TRUE(done.ok());
    ASSERT_EQ(done.halved().size(), 2u);
    EXPECT_EQ(done.halved()[0].w, 64);
    EXPECT_EQ(done.halved()[1].w, 32);
    EXPECT_FALSE(queue.takeFinished(path, done));

    // One finished and not taken is forgotten by cancelAll.
    ASSERT_TRUE(queue.submit(other, 0));
    queue.waitUntilIdle();
    queue.cancelAll();
    EXPECT_EQ(queue.pending(), 0u);
    EXPECT_FALSE(queue.takeFinished(path, done));
}

// Two workers decoding at once, the second after the first holds its picture, with nothing
// between them that orders one after the other (a relaxed flag is no hand-over): the second
// meets SDL's shared description of the pixel format that the first one's picture uses. It
// must find one made before either started, not one the other worker is making. No fixture:
// a renderer would make the format first on this thread, and hide the case.
TEST(ImageDecoding, WorkersDecodingAtOnceShareOnlyFormatsMadeBeforeThem) {
    const std::string first = qvtest::readWholeFile(rendertest::fixture("pictures/ball_96.png"));
    const std::string second = qvtest::readWholeFile(rendertest::fixture("pictures/checker_128.png"));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    std::atomic<bool> firstDecoded{false};
    DecodedImage a, b;
    bool aOk = false, bOk = false;
    std::thread one([&] {
        aOk = decodeImage(first, 0, a);
        firstDecoded.store(true, std::memory_order_relaxed);
    });
    std::thread two([&] {
        while (!firstDecoded.load(std::memory_order_relaxed)) std::this_thread::yield();
        bOk = decodeImage(second, 0, b);
    });
    one.join();
    two.join();
    ASSERT_TRUE(aOk) << a.error();
    ASSERT_TRUE(bOk) << b.error();
    EXPECT_EQ(a.width(), 96);
    EXPECT_EQ(b.width(), 128);
}

TEST_F(TextureLoadingTest, ReadsAPngsSizeFromItsHeaderAlone) {
    int w = 0, h = 0;
    EXPECT_TRUE(readPngSize(rendertest::fixture("pictures/halves_64x32.png"), w, h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    std::string png = qvtest::readWholeFile(rendertest::fixture("pictures/halves_64x32.png"));
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string huge = png;
    huge[16] = '\x7f';  // width 2^30 and more
    const Case cases[] = {{"jpeg", qvtest::readWholeFile(rendertest::fixture("pictures/band_40x24.jpg"))},
                          {"cut short", png.substr(0, 20)},
                          {"not a picture", qvtest::readWholeFile(rendertest::fixture("pictures/not_a_picture.png"))},
                          {"absurd size", huge}};
    for (const Case& c : cases) {
        std::string path = dir.file(std::string(c.name) + ".png");
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        std::fclose(f);
        EXPECT_FALSE(readPngSize(path, w, h)) << c.name;
    }
    EXPECT_FALSE(readPngSize(dir.file("missing.png"), w, h));
}

// --- Background loads into the cache -------------------------------------------------------

TEST_F(TextureLoadingTest, SeveralAsksShareOneDecodeAndEachIsAnsweredOnceWithTheSameTexture) {
    makeFrame(64, 32);
    std::vector<Texture*> answers;
    for (int i = 0; i < 3; ++i) cache()->addImageAsync("pictures/halves_64x32.png", [&](Texture* t) { answers.push_back(t); });
    EXPECT_TRUE(answers.empty());  // never inside the call
    EXPECT_TRUE(cache()->hasPendingLoads());
    cache()->finishLoads();
    ASSERT_EQ(answers.size(), 3u);
    ASSERT_NE(answers[0], nullptr);
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_EQ(answers[2], answers[0]);
    EXPECT_EQ(cache()->count(), 1u);
    EXPECT_EQ(cache()->textureForKey(rendertest::fixture("pictures/halves_64x32.png")), answers[0]);
    EXPECT_FALSE(cache()->hasPendingLoads());
    EXPECT_EQ(shown(answers[0]), (Color4{0, 0, 255, 255}));

    // Already cached: answered at the next frame start, once.
    Texture* again = nullptr;
    int calls = 0;
    cache()->addImageAsync("pictures/halves_64x32.png", [&](Texture* t) {
        again = t;
        ++calls;
    });
    EXPECT_EQ(calls, 0);
    Director::get()->mainLoop(1 / 60.f);
    Director::get()->mainLoop(1 / 60.f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(again, answers[0]);

    // Missing: answered with nothing, and one line naming it.
    logs.clear();
    bool answered = false;
    Texture* missing = answers[0];
    cache()->addImageAsync("pictures/no_such.png", [&](Texture* t) {
        answered = true;
        missing = t;
    });
    cache()->finishLoads();
    EXPECT_TRUE(answered);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(logCount("pictures/no_such.png"), 1);
}

TEST_F(TextureLoadingTest, ABackgroundLoadKeepsFramesComingUntilItIsHandedOver) {
    makeFrame(32, 32);
    Redraw::Scope onlyWhenChanged(true);
    Director* d = Director::get();
    d->runWithScene(Scene::create());
    d->mainLoop(1 / 60.f);
    ASSERT_LT(Redraw::secondsUntilNextFrame(), 0);  // nothing to wait for

    // A worker holds the picture (its file is a pipe nobody writes to yet).
    Pipe slow(dir.file("slow.png"));
    ASSERT_TRUE(slow.ok());
    Texture* got = nullptr;
    int calls = 0;
    cache()->addImageAsync(slow.path(), [&](Texture* t) {
        got = t;
        ++calls;
    });
    // The frame after the input that asked for it: nothing arrived yet, so another one.
    for (int i = 0; i < 3; ++i) {
        d->mainLoop(1 / 60.f);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(Redraw::secondsUntilNextFrame(), 0);  // more to hand over
        EXPECT_FALSE(Redraw::lastFrameDrawn());         // and nothing to draw for it
    }

    slow.feed(qvtest::readWholeFile(rendertest::fixture("pictures/halves_64x32.png")));
    cache()->finishLoads();
    EXPECT_EQ(calls, 1);
    ASSERT_NE(got, nullptr);
    d->mainLoop(1 / 60.f);
    EXPECT_LT(Redraw::secondsUntilNextFrame(), 0);  // handed over: the host may wait again
}

// A director ended while a load wanted more frames (its shutdown cancels the load): the
// next director's host may wait once its first frame is drawn.
TEST_F(TextureLoadingTest, FramesWantedForLoadsAnEndedDirectorCancelledAreNotWantedByTheNext) {
    makeFrame(32, 32);
    Redraw::Scope onlyWhenChanged(true);
    Director::get()->runWithScene(Scene::create());
    Pipe slow(dir.file("slow.png"));
    ASSERT_TRUE(slow.ok());
    bool called = false;
    cache()->addImageAsync(slow.path(), [&](Texture*) { called = true; });
    // A worker has the pipe open and waits for its bytes: the load is being decoded (a
    // queued one would be dropped by the shutdown and never open the pipe).
    slow.feed(qvtest::readWholeFile(rendertest::fixture("pictures/halves_64x32.png")), /*held*/ true);
    slow.waitUntilOpened();
    Director::get()->mainLoop(1 / 60.f);  // nothing arrived: the load wants the next frame
    Director::destroy();

    makeFrame(32, 32);
    Director* d = Director::get();
    d->runWithScene(Scene::create());
    d->mainLoop(1 / 60.f);
    EXPECT_TRUE(Redraw::lastFrameDrawn());
    EXPECT_LT(Redraw::secondsUntilNextFrame(), 0);

    // The worker still holding the pipe finishes; what it decoded is nobody's any more.
    slow.release();
    cache()->finishLoads();
    EXPECT_FALSE(called);
    EXPECT_EQ(cache()->textureForKey(slow.path()), nullptr);
}

TEST_F(TextureLoadingTest, APictureWantedAtOnceWhileItLoadsIsThatTextureAndDrawsRight) {
    makeFrame(64, 32);
    Texture* answered = nullptr;
    cache()->addImageAsync("pictures/halves_64x32.png", [&](Texture* t) { answered = t; });
    Texture* now = cache()->addImage("pictures/halves_64x32.png");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->getPixelsWide(), 64);
    EXPECT_EQ(now->getPixelsHigh(), 32);
    EXPECT_EQ(now->getContentSize(), Size(64, 32));
    EXPECT_EQ(shown(now), (Color4{0, 0, 255, 255}));
    EXPECT_FALSE(now->isPending());
    cache()->finishLoads();
    EXPECT_EQ(answered, now);
    EXPECT_EQ(cache()->count(), 1u);
    EXPECT_TRUE(logs.empty());
}

TEST_F(TextureLoadingTest, ABrokenPictureBehindAGoodHeaderDrawsNothingAndSaysSoOnce) {
    makeFrame(16, 16);
    std::string bytes = qvtest::readWholeFile(rendertest::fixture("pictures/halves_64x32.png")).substr(0, 40);
    bytes += std::string(200, '\x55');
    std::string path = dir.file("broken.png");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    Sprite* s = Sprite::create(path);
    ASSERT_NE(s->getTexture(), nullptr);  // its size is in the header
    EXPECT_EQ(s->getContentSize(), Size(64, 32));
    s->setAnchorPoint(Vec2(0, 0));
    render(s, Color4{9, 9, 9, 255});
    render(s, Color4{9, 9, 9, 255});
    EXPECT_EQ(at(8, 8), (Color4{9, 9, 9, 255}));
    EXPECT_EQ(logCount(path), 1);
}

// --- The budget ----------------------------------------------------------------------------

TEST_F(TextureLoadingTest, UnusedTexturesStayWithinTheBudgetLeastRecentlyUsedFirst) {
    makeFrame(32, 32);
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (const char* n : names) writeSolidPng(dir.file(std::string(n) + ".png"), 16, 16, Color4{40, 80, 120, 255});
    auto key = [&](const char* n) { return dir.file(std::string(n) + ".png"); };
    Texture* a = cache()->addImage(key("a"));
    Texture* b = cache()->addImage(key("b"));
    Texture* c = cache()->addImage(key("c"));
    Ptr<Sprite> user = Sprite::create(key("d"));  // in use
    ASSERT_TRUE(a && b && c && user->getTexture());
    drainAutoreleasePool();
    const std::size_t one = a->storedBytes();
    EXPECT_EQ(cache()->unusedBytes(), 3 * one);

    // Room for two: the least recently used goes.
    cache()->setUnusedBudget(2 * one);
    EXPECT_EQ(cache()->textureForKey(key("a")), nullptr);
    EXPECT_NE(cache()->textureForKey(key("b")), nullptr);
    EXPECT_NE(cache()->textureForKey(key("c")), nullptr);

    // Asking for b again makes c the least recently used when e arrives.
    EXPECT_EQ(cache()->addImage(key("b")), b);
    cache()->addImage(key("e"));
    drainAutoreleasePool();
    cache()->trimToBudget();
    EXPECT_NE(cache()->textureForKey(key("b")), nullptr);
    EXPECT_EQ(cache()->textureForKey(key("c")), nullptr);
    EXPECT_NE(cache()->textureForKey(key("e")), nullptr);
    EXPECT_LE(cache()->unusedBytes(), 2 * one);

    // No budget at all: every unused texture goes, the one in use stays.
    cache()->setUnusedBudget(0);
    EXPECT_EQ(cache()->count(), 1u);
    EXPECT_EQ(cache()->textureForKey(key("d")), user->getTexture());
}

TEST_F(TextureLoadingTest, TexturesNobodyUsesAreShrunkBeforeTheyAreDropped) {
    // Two texels per point on a frame of one pixel per point: drawn, the picture comes from
    // its first halved level, so what it keeps at full size can go first.
    makeFrame(64, 64, 2);
    writeSolidPng(dir.file("big.png"), 96, 96, Color4{200, 40, 40, 255});
    Texture* t = cache()->addImage(dir.file("big.png"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(shown(t), (Color4{200, 40, 40, 255}));
    drainAutoreleasePool();
    const std::size_t whole = t->storedBytes();
    ASSERT_GT(whole, t->byteSize());
    cache()->setUnusedBudget(whole - t->byteSize());
    EXPECT_EQ(cache()->textureForKey(dir.file("big.png")), t);
    EXPECT_LE(t->storedBytes(), whole - t->byteSize());
    EXPECT_EQ(shown(t), (Color4{200, 40, 40, 255}));
}

}  // namespace
