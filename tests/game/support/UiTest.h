#pragma once
// Fixture of the UI tests: the game fixture (fresh store, recording host, silent audio)
// plus a headless harness with the manual clock and the application launched through the
// host entries for a given frame size, as a device would launch it.
//
// Pictures: the generated game content when it has been built, otherwise the small
// stand-in tree of tests/fixtures/game-ui (which the toolkit tests always use).

#include <memory>
#include <string>

#include "game/support/GameTest.h"
#include "support/Harness.h"

#include "base/Types.h"

class GameApp;
namespace kite {
class MenuItemSprite;
class Node;
}  // namespace kite

namespace qvtest {

// The stand-in picture tree (three buckets, fonts, click sound).
std::string uiFixtureResources();
// The generated content if it exists, else the stand-in tree.
std::string gameResources();
bool haveGameContent();

// Whether s ends with tail (picture paths are compared by their resource-relative end).
bool endsWith(const std::string& s, const std::string& tail);
// The file of the picture a sprite node shows, "" for none; and of a button at rest.
std::string pictureOf(const kite::Node* node);
std::string restingPictureOf(const kite::MenuItemSprite* button);

class UiTest : public GameTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A harness for the frame, with resources from root; no application.
    void startHarness(kite::Size frame, const std::string& root);
    // Harness plus the application launched by the renderer's init entry.
    void launch(kite::Size frame, const std::string& root);
    GameApp* app() const;

    // Runs frames of 1/60 s for s seconds of game time.
    void advanceSeconds(float s) { harness_->advanceSeconds(s); }
    void advance(int frames) { harness_->advance(frames); }
    // The screen (first child of the running scene, or the running scene itself) if it is
    // a T, else nullptr.
    template <class T>
    T* screen() const;

    std::unique_ptr<Harness> harness_;
};

}  // namespace qvtest

#include "core/Director.h"
#include "scene/Scene.h"

namespace qvtest {
template <class T>
T* UiTest::screen() const {
    kite::Scene* running = kite::Director::get()->getRunningScene();
    if (!running) return nullptr;
    if (auto* t = dynamic_cast<T*>(running)) return t;
    if (running->getChildren().empty()) return nullptr;
    return dynamic_cast<T*>(running->getChildren().front());
}
}  // namespace qvtest
