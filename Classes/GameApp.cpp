/*
 * Handles the game's life cycle: launch, background and foreground, the back key and memory
 * warnings. Launch chooses a resolution bucket from the frame height and sets up search paths,
 * scale and fonts before making the first screen, which depends on them. Later events ask for the
 * current screen by the interface it implements, so a screen without that interface is passed
 * over.
 */
#include "Classes/GameApp.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/Director.h"
#include "menu/MenuItem.h"
#include "render/Label.h"
#include "services/FileUtils.h"
#include "services/KeyValueStore.h"

#include "Android/CommonUtils.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLaunchScene.h"
#include "Classes/QVLog.h"
#include "Classes/QuorvixScene.h"
#include "Classes/RequestFailure.h"

using namespace kite;

namespace {

GameApp* g_sharedApp = nullptr;

constexpr const char* kBaseDirectory = "BaseResolution";
constexpr const char* kBucketDirectories[] = {"BaseResolution", "tempresolution", "lowResolution"};
constexpr const char* kDefaultAnalyticsId = "quorvixquestdefault";
constexpr const char* kSystemFontsFile = "fonts/system-fonts.json";

// Matches with or without a trailing slash, "lowResolution" and "lowResolution/", but not a
// directory below it.
bool isBucketDirectory(const std::string& dir) {
    for (const char* d : kBucketDirectories)
        if (dir == d || dir == std::string(d) + "/") return true;
    return false;
}

}  // namespace

// The limits differ in kind: 1136 belongs to the top bucket but 800 to the bottom one, so 801 and
// 1135 both give type 2. Type 1 is not produced.
GameApp::Bucket GameApp::bucketForFrameHeight(float h) {
    if (h >= 1136) return {0, "BaseResolution", 1536.0f / kDesignWidth};
    if (h > 800) return {2, "tempresolution", 768.0f / kDesignWidth};
    return {3, "lowResolution", 483.0f / kDesignWidth};
}

GameApp::GameApp() = default;

GameApp::~GameApp() {
    // Only the app that launched last owns the shared state; destroying another instance leaves it
    // alone.
    if (g_sharedApp == this) {
        g_sharedApp = nullptr;
        LayoutMetrics::clear();
        RequestFailure::clearPlayerNotices();
    }
}

GameApp* GameApp::sharedGameApp() { return g_sharedApp; }

void GameApp::mapSystemFonts() {
    // An empty file means not yet resolved. A configured path that cannot be found is cleared
    // again, so the bundled fallback gets its turn; if that is missing too, the name stays
    // unmapped.
    struct Mapping {
        const char* name;
        const char* fallback;
        std::string file;
    } fonts[] = {{"Helvetica", "fonts/Helvetica.ttf", {}}, {"Helvetica-Bold", "fonts/Helvetica-Bold.ttf", {}}};

    FileUtils* files = FileUtils::get();
    std::string text;
    if (files->readFile(kSystemFontsFile, text)) {
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        if (doc.HasParseError() || !doc.IsObject()) {
            QVLOG("%s is not a JSON object; using the bundled defaults", kSystemFontsFile);
        } else {
            // Either {"Helvetica": "fonts/x.ttf", ...} or the same map under "fonts".
            const rapidjson::Value* map = &doc;
            auto nested = doc.FindMember("fonts");
            if (nested != doc.MemberEnd() && nested->value.IsObject()) map = &nested->value;
            for (auto& f : fonts) {
                auto it = map->FindMember(f.name);
                if (it != map->MemberEnd() && it->value.IsString()) f.file = it->value.GetString();
            }
        }
    }
    for (auto& f : fonts) {
        if (!f.file.empty() && files->fullPathForFilename(f.file).empty()) {
            QVLOG("font %s for %s is missing", f.file.c_str(), f.name);
            f.file.clear();
        }
        if (f.file.empty() && !files->fullPathForFilename(f.fallback).empty()) f.file = f.fallback;
        if (!f.file.empty()) Label::mapSystemFont(f.name, f.file);
    }
}

bool GameApp::applicationDidFinishLaunching() {
    g_sharedApp = this;
    Director* director = Director::get();
    FileUtils* files = FileUtils::get();

    // Pictures: the bucket's directory, then the base pictures, then the default paths
    // (launching twice in one process never stacks bucket directories).
    std::vector<std::string> paths;
    for (const std::string& p : files->getSearchPaths())
        if (!isBucketDirectory(p)) paths.push_back(p);
    paths.insert(paths.begin(), kBaseDirectory);

    Size frame = director->getFrameSize();
    Bucket bucket = bucketForFrameHeight(frame.height);
    resolutionType = bucket.resolutionType;
    LayoutMetrics::fill(resolutionType);
    RequestFailure::fillPlayerNotices();
    // A frame 960 high ends with tempresolution, BaseResolution, then the defaults; in the top
    // bucket the base directory is already first and is not added twice.
    if (std::string(bucket.directory) != kBaseDirectory) paths.insert(paths.begin(), bucket.directory);
    files->setSearchPaths(paths);
    director->setContentScaleFactor(bucket.contentScale);
    // Guards the division below. The design height follows the frame's proportions: a 750 x 1334
    // frame gives kDesignWidth * 1334 / 750, so ShowAll leaves no bars.
    float width = frame.width > 0 ? frame.width : kDesignWidth;
    director->setDesignResolutionSize(kDesignWidth, kDesignWidth * frame.height / width, ResolutionPolicy::ShowAll);

    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 60);
    director->setDepthTest(false);
    director->setProjection2D();
    director->setBackKeyHandler([this] { applicationPressedBackButton(); });
    // Fonts are looked up through the search paths, so this must follow setSearchPaths.
    mapSystemFonts();

    QVGameManager* manager = QVGameManager::sharedManager();
    Scene* first = QVLaunchScene::scene();
    srand48(static_cast<long>(std::time(nullptr)));
    if (first) director->runWithScene(first);
    else QVLOG("the launch screen could not be made");

    std::string name = manager ? manager->getUserName() : std::string();
    ChangeFlurryuserId(name.empty() ? kDefaultAnalyticsId : name);
    return true;
}

void GameApp::applicationDidEnterBackground() {
    Director* director = Director::get();
    director->stopAnimation();
    director->pause();
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->saveLevelData();
    // Flushed after the save, so that anything the save puts into the store is written out too.
    KeyValueStore::get()->flush();
    director->purgeCachedData();
    // Screens are not told: a PausableScene keeps running its own way when it comes back.
}

void GameApp::applicationWillEnterForeground() {
    Director* director = Director::get();
    director->resume();
    director->startAnimation();

    if (ResumableScene* resumable = currentScreenOfKind<ResumableScene>()) {
        // The interface is not itself a Node, hence the cross-cast; a screen that is not running
        // is not resumed.
        auto* node = dynamic_cast<Node*>(resumable);
        if (node && node->isRunning()) resumable->onSceneResume();
    }
    // Comes after onSceneResume, so touch ends up unlocked whatever that call did to it.
    if (QuorvixScene* screen = currentScreenOfKind<QuorvixScene>()) screen->canTouch = true;
    QVGameManager* manager = QVGameManager::sharedManager();
    if (manager && manager->lastLinkItem) {
        if (auto* item = dynamic_cast<MenuItem*>(manager->lastLinkItem.get())) item->setEnabled(true);
        // Dropping the record makes this a one-time unlock and releases the button.
        manager->lastLinkItem = nullptr;
    }
}

void GameApp::applicationPressedBackButton() {
    PoppableScene* poppable = currentScreenOfKind<PoppableScene>();
    if (!poppable) return;
    auto* node = dynamic_cast<Node*>(poppable);
    if (node && node->isRunning()) poppable->onScreenBack();
}

// Calls the screen's own method of the same name; does nothing when the current screen is not a
// BlockingClass.
void GameApp::removeBlockingLayer() {
    if (BlockingClass* screen = currentScreenOfKind<BlockingClass>()) screen->removeBlockingLayer();
}

void GameApp::didReceiveMemoryWarning() { Director::get()->purgeCachedData(); }

// Purges every time it is called; there is no check of need.
void GameApp::releseMemoryIfNeed() { didReceiveMemoryWarning(); }

bool GameApp::isDirectorpaused() { return Director::get()->isPaused(); }
