// Pictures at web addresses: the cache file names (and what a hostile address cannot do
// with them), one download shared by every waiting sprite, the one-day age, the
// loading screen's announcements, the placeholder kept on failures, Facebook pictures.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/Object.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "services/FileUtils.h"
#include "services/NotificationCenter.h"

#include "Classes/CommonUtils.h"
#include "Classes/FacebookSprite.h"
#include "Classes/GameProgressCell.h"
#include "Classes/QVPictureSprite.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVProfileImageManager.h"
#include "Classes/QVSettings.h"
#include "Classes/UrlSprite.h"
#include "game/support/UiTest.h"

using namespace kite;
namespace fs = std::filesystem;

namespace {

// Feeds scripted HTTP answers to picture sprites and checks what they show, what lands in the
// cache directory and how many announcements go out. A sprite asks the shared image manager for an
// address; a cached file can serve it at once, otherwise it waits with the other sprites for that
// address until the answer is stored, decoded and put on them all. Checks before settle() see the
// waiting state, checks after it the outcome. The manager outlives a single test, so SetUp() and
// TearDown() both reset it.
std::string fixturePicture(const std::string& name) {
    std::ifstream in(std::string(QV_FIXTURES_DIR) + "/pictures/" + name, std::ios::binary);
    std::stringstream s;
    // A file that cannot be opened leaves the string empty, which SetUp() reports before a test
    // can run with it.
    s << in.rdbuf();
    return s.str();
}

// Counts "imageLoaded" posts.
class Announcements : public Object {
public:
    Announcements() {
        NotificationCenter::get()->addObserver(this, notifyHandler(&Announcements::heard),
                                               QVProfileImageManager::kImageLoaded);
    }
    // The centre was given this object as its target, so the registration has to end before the
    // object does.
    ~Announcements() override { NotificationCenter::get()->removeAllObservers(this); }
    // The argument is ignored: the tests count posts, whichever picture caused them.
    void heard(Object*) { ++count; }
    int count = 0;
};

constexpr const char* kPlaceholder = "BaseResolution/ok_btn.png";
constexpr const char* kPics = "http://pics.test/";

// Keeps a running scene and two pictures of different width, 96 and 128 pixels, so that the
// texture width alone tells which one a sprite is showing.
class ProfileImages : public qvtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        startHarness(Size(720, 1280), qvtest::uiFixtureResources());
        scene_ = Scene::create();
        harness_->director()->runWithScene(scene_.get());
        harness_->advance(1);
        images()->reset();
        // A fixed service address makes the Facebook picture addresses, and the cache names made
        // from them, predictable.
        QVSettings::get()->setFacebookPictureService("https://graph.test");
        ball_ = fixturePicture("ball_96.png");
        checker_ = fixturePicture("checker_128.png");
        ASSERT_FALSE(ball_.empty());
        ASSERT_FALSE(checker_.empty());
        // Announcements are posted only while this is true, and most tests here count them; the
        // test for the other case switches it off itself.
        manager()->loadingSceneActive = true;
        http_.clear();
    }
    // Undoes SetUp() in reverse: the manager lets go of its sprites and requests before the base
    // class clears up its own part.
    void TearDown() override {
        images()->reset();
        UiTest::TearDown();
    }

    static QVProfileImageManager* images() { return QVProfileImageManager::sharedMMProfileImageManager(); }
    static QVGameManager* manager() { return QVGameManager::sharedManager(); }
    // The path and the name are joined without a separator, so the writable path must already end
    // in one.
    std::string cacheFile(const std::string& address) const {
        return FileUtils::get()->getWritablePath() + QVProfileImageManager::nameFromUrl(address);
    }
    // Counts exact matches; each comparison adds 0 or 1. Requests from before the last
    // http_.clear() are not included.
    std::size_t requestsTo(const std::string& address) const {
        std::size_t n = 0;
        for (const auto& r : http_.requests()) n += r.url == address;
        return n;
    }
    // Answers delivered and every arrived picture put on its sprites.
    void settle() {
        // The order matters: answers put pictures into the decode queue, so a wait on that queue
        // first would find it empty and end too early.
        ASSERT_TRUE(finishPendingRequests());
        ASSERT_TRUE(runFramesUntil([] { return images()->picturesToDecode() == 0; }));
    }
    // A sprite without a texture gives 0, which can match neither test picture.
    static int pixelsWide(Sprite* s) { return s->getTexture() ? s->getTexture()->getPixelsWide() : 0; }
    // Moves the modification time into the past, which is how the tests make a cached file look
    // old without waiting.
    void setAge(const std::string& path, int seconds) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
    }

    Ptr<Scene> scene_;
    std::string ball_, checker_;
};

// ---- Cache file names -------------------------------------------------------------

TEST_F(ProfileImages, FacebookPictureNameRunsSchemeHostAndPathTogether) {
    const std::string address = QVProfileImageManager::facebookPictureUrl("123");
    EXPECT_EQ(address, "https://graph.test/123/picture?width=200&height=200&return_ssl_resources=0");
    EXPECT_EQ(QVProfileImageManager::nameFromUrl(address),
              "httpsgraph.test123picture?width=200&height=200&return_ssl_resources=0");
}

TEST_F(ProfileImages, HostileAddressesGiveNamesInsideTheDirectory) {
    // The address is a std::string because one case holds a zero byte: all 4 characters of "a\0/b"
    // are passed on, the zero and the slash are dropped, and "ab" remains. A plain C string would
    // end after "a". In the first case the two ".." close up to four dots once their slashes are
    // gone.
    struct Case {
        std::string address, name;
    } cases[] = {
        {"http://x/../../etc/passwd", "httpx....etcpasswd"},
        {"../../../outside", "......outside"},
        {std::string("a\0/b", 4), "ab"},
        {"/:/:", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(QVProfileImageManager::nameFromUrl(c.address), c.name) << c.address;
    // A name of dots alone would be the directory or its parent.
    for (const char* dots : {".", "..", "/../", ":..:", "..."}) {
        const std::string name = QVProfileImageManager::nameFromUrl(dots);
        // "/../" and ":..:" turn into ".." only after their separators are removed, so the check
        // is made on the finished name. The search returns npos for an empty name as well as for
        // one made of dots, so both fail.
        EXPECT_NE(name.find_first_not_of('.'), std::string::npos) << dots << " -> " << name;
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
}

// The two addresses differ only in their last few characters. Cutting alone could give them one
// name, and one picture would then be served for the other; the hash of the tail keeps them apart.
TEST_F(ProfileImages, OverLongNamesAreCappedWithTheirTailHashed) {
    const std::string head = "http://pics.test/" + std::string(300, 'a');
    const std::string one = QVProfileImageManager::nameFromUrl(head + "/one.png");
    const std::string two = QVProfileImageManager::nameFromUrl(head + "/two.png");
    EXPECT_EQ(one.size(), QVProfileImageManager::kMaxNameLength);
    EXPECT_EQ(two.size(), QVProfileImageManager::kMaxNameLength);
    EXPECT_NE(one, two);
    // The readable start is kept: "httppics.test" has 13 characters, followed by the first 7 of
    // the 300 letters.
    EXPECT_EQ(one.substr(0, 20), "httppics.testaaaaaaa");
    EXPECT_EQ(one, QVProfileImageManager::nameFromUrl(head + "/one.png"));  // stable
    // A name of exactly the permitted length is the boundary case and stays unchanged, without a
    // hash.
    const std::string exact(QVProfileImageManager::kMaxNameLength, 'b');
    EXPECT_EQ(QVProfileImageManager::nameFromUrl(exact), exact);

    // And the file really lands under it.
    http_.on(head + "/one.png", {200, ball_});
    Ptr<UrlSprite> sprite(UrlSprite::create(head + "/one.png", kPlaceholder));
    settle();
    EXPECT_TRUE(fs::is_regular_file(FileUtils::get()->getWritablePath() + one));
    EXPECT_EQ(pixelsWide(sprite.get()), 96);
}

// ---- Downloads shared, announced, cached ---------------------------------------------

TEST_F(ProfileImages, ThreeRowsOfOneFriendShareOneDownloadAndAnnounceThreeTimes) {
    const std::string address = std::string(kPics) + "ada.png";
    http_.on(address, {200, ball_});
    // A new object starts with one reference and Ptr adds its own; release() gives back the first,
    // so Ptr is left as the owner.
    Ptr<Announcements> heard(new Announcements());
    heard->release();
    Ptr<UrlSprite> rows[3];
    // These sprites are never added to the scene, so the Ptr is what keeps them alive until the
    // answer arrives.
    for (auto& row : rows) row = UrlSprite::create(address, kPlaceholder);
    EXPECT_EQ(images()->downloadsInFlight(), 1u);
    EXPECT_EQ(images()->pendingRequests[address].size(), 3u);
    EXPECT_EQ(heard->count, 0);
    // Read before settle(), because the content size changes once the picture replaces the
    // placeholder.
    const Size placeholder = rows[0]->getContentSize();  // 300 x 140 points

    settle();
    EXPECT_EQ(requestsTo(address), 1u);
    EXPECT_EQ(http_.lastRequest().tag, address);
    EXPECT_EQ(heard->count, 3);
    EXPECT_EQ(images()->downloadsInFlight(), 0u);
    for (auto& row : rows) {
        EXPECT_TRUE(row->showsPicture());
        EXPECT_EQ(pixelsWide(row.get()), 96);
        // Not just equal pictures but the same texture object: the answer is decoded once for all
        // three rows.
        EXPECT_EQ(row->getTexture(), rows[0]->getTexture());
        // Fitted into the placeholder's box, square as it came.
        EXPECT_NEAR(row->getContentSize().height * row->getScale(), placeholder.height, 0.01f);
        // The width is compared with the placeholder's height on purpose. A square picture in a
        // box of 300 x 140 is limited by the 140, so it becomes 140 x 140.
        EXPECT_NEAR(row->getContentSize().width * row->getScale(), placeholder.height, 0.01f);
    }
    std::ifstream in(cacheFile(address), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), ball_);

    // Within the day the file serves a new row at once, with no traffic.
    http_.clear();
    Ptr<UrlSprite> later(UrlSprite::create(address, kPlaceholder));
    EXPECT_TRUE(later->showsPicture());
    // A row served from the cache announces too, which takes the count from 3 to 4.
    EXPECT_EQ(heard->count, 4);
    EXPECT_TRUE(http_.requests().empty());
}

// Covers the short gap in which the download has left the in-flight count but its picture is still
// undecoded. A row that looked only at the downloads in flight would start a second one here.
TEST_F(ProfileImages, RowMadeBetweenTheAnswerAndItsDecodeJoinsInsteadOfDownloadingAgain) {
    const std::string address = std::string(kPics) + "cy.png";
    // Held back so that the scripted answer does not arrive by itself; the test hands in its own
    // below and controls the moment.
    http_.on(address, ScriptedAnswer(200, ball_).held());
    Ptr<UrlSprite> first(UrlSprite::create(address, kPlaceholder));
    // The answer as the HTTP client hands it over, before any frame has decoded it.
    Ptr<HttpResponse> answer = Ptr<HttpResponse>::adopt(new HttpResponse());
    answer->request_ = HttpRequest::create();
    // The hand-made answer names its address only through the request's URL, and that must be
    // enough to find the waiting sprite.
    answer->request_->setUrl(address);
    answer->succeeded_ = true;
    answer->code_ = 200;
    answer->data_.assign(ball_.begin(), ball_.end());
    images()->onHttpRequestCompleted(nullptr, answer.get());
    ASSERT_EQ(images()->picturesToDecode(), 1u);
    EXPECT_EQ(images()->downloadsInFlight(), 0u);

    Ptr<UrlSprite> second(UrlSprite::create(address, kPlaceholder));
    EXPECT_EQ(images()->downloadsInFlight(), 0u);
    EXPECT_EQ(requestsTo(address), 1u);
    // Called directly in place of running a frame, so nothing else can happen between the second
    // sprite joining and the decode.
    images()->finishDecoding();
    EXPECT_TRUE(first->showsPicture());
    EXPECT_TRUE(second->showsPicture());
}

TEST_F(ProfileImages, NoAnnouncementsOutsideTheLoadingScreen) {
    manager()->loadingSceneActive = false;
    Ptr<Announcements> heard(new Announcements());
    heard->release();
    const std::string address = std::string(kPics) + "bo.png";
    http_.on(address, {200, ball_});
    // One sprite downloads its picture and the other has an empty address, which announces at once
    // on the loading screen. Between them they cover both ways to a post, and neither may make one
    // here.
    Ptr<UrlSprite> a(UrlSprite::create(address, kPlaceholder)), b(UrlSprite::create("", kPlaceholder));
    settle();
    EXPECT_TRUE(a->showsPicture());
    EXPECT_EQ(heard->count, 0);
}

TEST_F(ProfileImages, TwoDayOldPictureIsShownAtOnceThenRefreshed) {
    const std::string address = std::string(kPics) + "old.png";
    writeFile(QVProfileImageManager::nameFromUrl(address), ball_);
    // 2 * 86400 = 172800 seconds, twice the permitted age. writeFile() above takes the bare name,
    // setAge() the full path.
    setAge(cacheFile(address), 2 * 86400);
    Ptr<Announcements> heard(new Announcements());
    heard->release();

    // The server now has the 128 pixel picture while the file holds the 96 pixel one, so the width
    // shows when the refresh has happened.
    http_.on(address, {200, checker_});
    Ptr<UrlSprite> row(UrlSprite::create(address, kPlaceholder));
    EXPECT_TRUE(row->showsPicture());  // the stale picture, at once
    EXPECT_EQ(pixelsWide(row.get()), 96);
    EXPECT_EQ(images()->downloadsInFlight(), 1u);
    EXPECT_EQ(heard->count, 0);  // not ready until the fresh one is in

    settle();
    EXPECT_EQ(pixelsWide(row.get()), 128);  // the new file, not the cached old texture
    EXPECT_EQ(heard->count, 1);
    // The download rewrote the file, so its age starts again and the next row would not ask.
    EXPECT_LT(fileAge(cacheFile(address)), 60);
}

TEST_F(ProfileImages, PictureYoungerThanADayIsNotDownloaded) {
    const std::string address = std::string(kPics) + "young.png";
    writeFile(QVProfileImageManager::nameFromUrl(address), ball_);
    // 86280 seconds, two minutes short of a day, which leaves room for the time the test itself
    // takes.
    setAge(cacheFile(address), 86400 - 120);
    Ptr<UrlSprite> row(UrlSprite::create(address, kPlaceholder));
    EXPECT_TRUE(row->showsPicture());
    EXPECT_EQ(images()->downloadsInFlight(), 0u);
    EXPECT_TRUE(http_.requests().empty());
}

TEST_F(ProfileImages, EmptyAddressKeepsThePlaceholderAndAnnouncesAtOnce) {
    Ptr<Announcements> heard(new Announcements());
    heard->release();
    Ptr<UrlSprite> row(UrlSprite::create("", kPlaceholder));
    ASSERT_TRUE(row);
    EXPECT_EQ(heard->count, 1);
    EXPECT_FALSE(row->showsPicture());
    EXPECT_TRUE(qvtest::endsWith(qvtest::pictureOf(row.get()), kPlaceholder));
    EXPECT_EQ(images()->downloadsInFlight(), 0u);
    // Gives a request that was merely put off to a later frame the chance to show up.
    runFrames(2);
    EXPECT_TRUE(http_.requests().empty());
}

TEST_F(ProfileImages, FailedDownloadLeavesSpritesAsTheyAreAndTheNextRequestTriesAgain) {
    const std::string address = std::string(kPics) + "down.png";
    http_.queue(address, ScriptedAnswer::failure("timed out"));
    Ptr<Announcements> heard(new Announcements());
    heard->release();
    Ptr<UrlSprite> row(UrlSprite::create(address, kPlaceholder));
    settle();
    EXPECT_FALSE(row->showsPicture());
    EXPECT_EQ(heard->count, 0);
    EXPECT_EQ(images()->downloadsInFlight(), 0u);
    EXPECT_FALSE(fs::exists(cacheFile(address)));

    http_.on(address, {200, ball_});
    Ptr<UrlSprite> again(UrlSprite::create(address, kPlaceholder));
    settle();
    // One request from the failed attempt and one from the new sprite: the failure is not
    // remembered as an answer.
    EXPECT_EQ(requestsTo(address), 2u);
    EXPECT_TRUE(again->showsPicture());
    // Only the new sprite announces. Had the failed one still been waiting for this address, the
    // count would be 2.
    EXPECT_EQ(heard->count, 1);
}

// A code of 200 is enough for the bytes to be stored and announced; whether they are a picture
// shows only at the decode.
TEST_F(ProfileImages, AnswerThatIsNoPictureIsCachedButShowsNothingAndIsAskedAgain) {
    const std::string address = std::string(kPics) + "html.png";
    http_.on(address, {200, "<html>not found</html>"});
    Ptr<Announcements> heard(new Announcements());
    heard->release();
    Ptr<UrlSprite> row(UrlSprite::create(address, kPlaceholder));
    settle();
    EXPECT_TRUE(fs::is_regular_file(cacheFile(address)));
    EXPECT_FALSE(row->showsPicture());
    EXPECT_EQ(heard->count, 1);  // ready as far as the loading screen goes
    Ptr<UrlSprite> again(UrlSprite::create(address, kPlaceholder));
    // The file is only moments old, yet it does not count as a cached picture, so its age does not
    // hold back a new download.
    EXPECT_EQ(images()->downloadsInFlight(), 1u);
}

// ---- Links are neither read nor written through --------------------------------------

TEST_F(ProfileImages, LinkUnderTheCacheNameIsNeitherReadNorWrittenThrough) {
    // Placed beside the test's own directory, with the process id in the name so that test
    // processes running side by side do not share it.
    const std::string outside = dir_.file("../outside-" + std::to_string(::getpid()) + ".png");
    {
        // The inner block closes the stream, so the bytes are on disk before the link is made and
        // read.
        std::ofstream out(outside, std::ios::binary);
        out << ball_;
    }
    const std::string address = std::string(kPics) + "linked.png";
    ASSERT_EQ(::symlink(outside.c_str(), cacheFile(address).c_str()), 0);

    http_.on(address, {200, checker_});
    Ptr<UrlSprite> row(UrlSprite::create(address, kPlaceholder));
    EXPECT_FALSE(row->showsPicture());  // the link's target is not shown
    EXPECT_EQ(images()->downloadsInFlight(), 1u);
    settle();
    EXPECT_EQ(pixelsWide(row.get()), 128);
    struct stat st {};
    // lstat() looks at the entry itself. stat() would follow a link and report a regular file even
    // if the link were still there.
    ASSERT_EQ(::lstat(cacheFile(address).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));  // the link itself was replaced
    std::ifstream in(outside, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), ball_);  // and what it pointed at is untouched
    // This file lies outside the test's directory, so the test removes it itself.
    fs::remove(outside);
}

TEST_F(ProfileImages, DotDotAddressWritesInsideTheWritableDirectory) {
    const std::string address = "../../escaped.png";
    http_.on(address, {200, ball_});
    Ptr<UrlSprite> row(UrlSprite::create(address, kPlaceholder));
    settle();
    EXPECT_TRUE(row->showsPicture());
    // "../../escaped.png" loses its two slashes and becomes one plain file name that starts with
    // four dots.
    EXPECT_TRUE(fs::is_regular_file(FileUtils::get()->getWritablePath() + "....escaped.png"));
    EXPECT_FALSE(fs::exists(dir_.file("../../escaped.png")));
    EXPECT_FALSE(fs::exists(dir_.file("../escaped.png")));
}

// ---- Facebook pictures ----------------------------------------------------------------

TEST_F(ProfileImages, FacebookRowsAskWhenTheyEnterTheStageAndShareTheDownload) {
    const std::string address = QVProfileImageManager::facebookPictureUrl("123");
    http_.on(address, {200, ball_});
    Ptr<Announcements> heard(new Announcements());
    heard->release();
    // Plain pointers are enough here: no frame runs before addChild(), and from then on the scene
    // holds the rows.
    FacebookSprite* rows[3];
    for (auto*& row : rows) {
        row = FacebookSprite::create("123");
        EXPECT_EQ(row->facebookId, "123");
    }
    // Unlike a UrlSprite, which asks for its picture when created, a Facebook row waits until it
    // is added to the running scene.
    EXPECT_EQ(images()->downloadsInFlight(), 0u);  // nothing before the stage
    for (auto* row : rows) scene_->addChild(row);
    EXPECT_EQ(images()->downloadsInFlight(), 1u);
    // The address is remembered by id, which is what the later row below relies on when the
    // service has changed.
    EXPECT_EQ(images()->facebookPictureUrls["123"], address);
    settle();
    EXPECT_EQ(requestsTo(address), 1u);
    EXPECT_EQ(heard->count, 3);
    for (auto* row : rows) EXPECT_TRUE(row->showsPicture());

    // The remembered address serves the id from now on, even with another service set.
    QVSettings::get()->setFacebookPictureService("https://elsewhere.test");
    auto* later = FacebookSprite::create("123");
    scene_->addChild(later);
    // An address built afresh would start with the new service; the old one also leads to the file
    // already cached.
    EXPECT_EQ(later->getURL(), address);
    EXPECT_TRUE(later->showsPicture());
}

// ---- The multiplayer screens' pictures ----------------------------------------------------

TEST_F(ProfileImages, GamesListAndMatchUpPicturesShareTheCachedDownload) {
    const std::string address = std::string(kPics) + "bo.png";
    http_.on(address, {200, ball_});
    // Both functions return a plain Sprite, so the casts below first make sure that each gave a
    // UrlSprite. The two then wait for one download although they were made in different ways.
    Ptr<Sprite> row(createProfilePicture(address, kPlaceholder));
    Ptr<Sprite> panel(profilePictureSprite(address));
    auto* rowPicture = dynamic_cast<UrlSprite*>(row.get());
    auto* panelPicture = dynamic_cast<UrlSprite*>(panel.get());
    ASSERT_NE(rowPicture, nullptr);
    ASSERT_NE(panelPicture, nullptr);
    EXPECT_EQ(images()->downloadsInFlight(), 1u);
    settle();
    EXPECT_EQ(requestsTo(address), 1u);
    EXPECT_TRUE(rowPicture->showsPicture());
    EXPECT_TRUE(panelPicture->showsPicture());
}

}  // namespace
