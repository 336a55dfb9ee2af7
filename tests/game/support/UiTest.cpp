/*
 * Chooses the picture tree for the UI tests and brings the game up and down around each one. SetUp
 * puts shared statics back to their starting values, since they outlive a test. A test then calls
 * launch, which builds the harness, sets the resource root and only then enters the game through
 * the renderer's init entry. TearDown shuts the game down before it lets go of the harness.
 */
#include "game/support/UiTest.h"

#include <filesystem>

#include "menu/MenuItem.h"
#include "render/Sprite.h"
#include "render/Texture.h"
#include "services/FileUtils.h"

#include "Classes/GameApp.h"
#include "Classes/HostEntries.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVLaunchScene.h"
#include "Classes/QuorvixScene.h"
#include "Classes/RequestFailure.h"
#include "Classes/ScreenRegistry.h"

namespace qvtest {

std::string uiFixtureResources() { return std::string(QV_FIXTURES_DIR) + "/game-ui"; }

// One picture stands for the whole tree. With the error_code overload a failed lookup answers
// false instead of throwing.
bool haveGameContent() {
    std::error_code ec;
    return std::filesystem::exists(std::string(QV_RESOURCES_DIR) + "/BaseResolution/bg.png", ec);
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The length test comes first: with a tail longer than s the subtraction would wrap and
    // compare would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string pictureOf(const kite::Node* node) {
    auto* sprite = dynamic_cast<const kite::Sprite*>(node);
    return sprite && sprite->getTexture() ? sprite->getTexture()->getPath() : std::string();
}

std::string restingPictureOf(const kite::MenuItemSprite* button) {
    return button ? pictureOf(button->getNormalImage()) : std::string();
}

std::string gameResources() { return haveGameContent() ? std::string(QV_RESOURCES_DIR) : uiFixtureResources(); }

void UiTest::SetUp() {
    GameTest::SetUp();
    LayoutMetrics::adHeight = 0;
    QVLaunchScene::isNeedtoGoToMultiplayer = false;
    QuorvixScene::isQuitDialogShown = false;
}

void UiTest::TearDown() {
    GameTest::TearDown();
    HostEntries::shutdown();
    RequestFailure::clearPlayerNotices();
    ScreenRegistry::shared().clear();
    harness_.reset();
    LayoutMetrics::adHeight = 0;
    QVLaunchScene::isNeedtoGoToMultiplayer = false;
}

void UiTest::startHarness(kite::Size frame, const std::string& root) {
    harness_ = std::make_unique<Harness>(frame);
    kite::FileUtils::get()->setResourceRoot(root);
}

void UiTest::launch(kite::Size frame, const std::string& root) {
    startHarness(frame, root);
    HostEntries::rendererInit(static_cast<int>(frame.width), static_cast<int>(frame.height));
}

GameApp* UiTest::app() const { return GameApp::sharedGameApp(); }

}  // namespace qvtest
