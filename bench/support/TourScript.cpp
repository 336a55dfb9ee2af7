/*
 * Plays a fixed route through the game's screens by driving the host entries frame by frame and
 * telling a watcher what happens. A change is announced, set off by a tap or the back key, and
 * then frames are stepped until the expected layer is on stage and takes touches. Touches and
 * frames all pass through one timed step, so the watcher hears of them in order. The first stop
 * that fails is printed and ends the run.
 */
#include "support/TourScript.h"

#include <chrono>
#include <cstdio>
#include <functional>

#include "core/Director.h"
#include "scene/Scene.h"

#include "Classes/HostEntries.h"
#include "Classes/MenuItems.h"
#include "Classes/QVChapterCompletedscene.h"
#include "Classes/QVChapterSelectionScene.h"
#include "Classes/QVFreeCoin.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVIntroScene.h"
#include "Classes/QVLaunchScene.h"
#include "Classes/QVLevelCompletedScene.h"
#include "Classes/QVLevelSelectionScene.h"
#include "Classes/QVLoadingScene.h"
#include "Classes/QVOptionScene.h"
#include "Classes/QVQuestionBankScene.h"
#include "Classes/QVShopScreen.h"
#include "Classes/QuorvixScene.h"
#include "Classes/ScrollableMenu.h"
#include "support/GameBench.h"

namespace qvbench {

namespace {

using namespace kite;

constexpr float kDt = 1 / 60.f;
// Time spent on each screen once it takes touches: its animations run and it is drawn.
constexpr float kLookSeconds = 1.5f;

class Script {
public:
    Script(const TourOptions& o, TourWatcher& w) : o_(o), w_(w) {}

    int run() {
        HostEntries::rendererInit(o_.width, o_.height);
        // 50 per 320 of width, rounded to the nearest pixel: 720 wide gives 112.5 + 0.5, cut to
        // 113.
        HostEntries::setAdHeight(static_cast<int>(50.0f * static_cast<float>(o_.width) / 320.0f + 0.5f));

        if (!reach<QVLaunchScene>("launch", 1)) return 1;
        if (!reach<QVIntroScene>("title", 5)) return 1;
        Size win = Director::get()->getWinSize();
        w_.changeBegins("game mode");
        tapAt(Vec2(win.width / 2, win.height / 2));

        auto* mode = reach<QVGameModeScene>("game mode", 5);
        if (!mode) return 1;
        // The scores go in before the chapter and level screens are opened and before the quiz
        // that has to finish the chapter.
        if (!seedTourProgress()) return fail("the game state");
        w_.changeBegins("chapter selection");
        tap(mode->singlePlayerButton);

        auto* chapters = reach<QVChapterSelectionScene>("chapter selection", 3);
        if (!chapters) return 1;
        dragPages(chapters);
        w_.changeBegins("chapter selection, page 2");
        tap(chapters->nextArrow);
        look();
        w_.reached("chapter selection, page 2");
        w_.changeBegins("level selection");
        tap(chapters->secondPageMenu->getChildByTag(14));  // Ratio

        auto* levels = reach<QVLevelSelectionScene>("level selection", 3);
        if (!levels) return 1;
        w_.changeBegins("loading");
        tap(levels->levelButtons[9]);
        if (!reach<QVLoadingScene>("loading", 3, 0.2f)) return 1;
        w_.changeBegins("quiz");

        auto* quiz = reach<QVQuestionBankScene>("quiz", 8, 0.2f);
        if (!quiz) return 1;
        // Comparing pointers before each question ends the loop once this quiz is off stage, so
        // its buttons are not used after that.
        for (int n = 0; n < 10 && running<QVQuestionBankScene>() == quiz; ++n) {
            frames(0.2f);
            // k indexes both the option texts and the buttons, so the two must be in the same
            // order. It stays 0 when answers need not be correct; 4 means that no option matched.
            std::size_t k = 0;
            if (o_.answerCorrectly) {
                while (k < 4 && quiz->round().optionTexts()[k] != quiz->round().correctAnswerText()) ++k;
                if (k == 4) return fail("a correct answer on the quiz");
            }
            // The tenth answer starts a screen change, so only 12 frames pass before reach takes
            // over; the others get 120 for the coin's flight.
            bool last = n == 9;
            if (last) w_.changeBegins("level completed");
            else w_.heavyBegins("quiz, the coin in flight");
            tap(quiz->answerButtons[k]);
            frames(last ? 0.2f : 2.0f);
            if (!last) w_.heavyEnds();
        }

        // No look time, so that the heavy stretch opens as soon as the screen is ready instead of
        // 90 frames later.
        auto* done = reach<QVLevelCompletedScene>("level completed", 5, 0);
        if (!done) return 1;
        w_.heavyBegins("level completed, its particles");
        look();
        w_.heavyEnds();
        w_.changeBegins("chapter completed");
        tap(done->nextItem);

        auto* cleared = reach<QVChapterCompletedscene>("chapter completed", 3);
        if (!cleared) return 1;
        w_.changeBegins("shop");
        tap(cleared->shopItem);

        auto* shop = reach<QVShopScreen>("shop", 3);
        if (!shop) return 1;
        w_.changeBegins("free coins");
        tap(shop->freeCoinsButton);
        if (!reach<QVFreeCoin>("free coins", 3)) return 1;
        w_.changeBegins("shop again");
        backKey();
        if (!reach<QVShopScreen>("shop again", 3)) return 1;
        w_.changeBegins("chapter completed again");
        backKey();
        // Fetched anew, since the pointer from before the shop visit may belong to a scene that is
        // gone.
        cleared = reach<QVChapterCompletedscene>("chapter completed again", 3);
        if (!cleared) return 1;
        w_.changeBegins("level selection again");
        tap(cleared->menuItem);

        levels = reach<QVLevelSelectionScene>("level selection again", 3);
        if (!levels) return 1;
        w_.changeBegins("game mode again");
        tap(levels->homeButton);
        mode = reach<QVGameModeScene>("game mode again", 3);
        if (!mode) return 1;
        w_.changeBegins("options");
        tap(mode->optionsButton);
        if (!reach<QVOptionScene>("options", 3)) return 1;
        return 0;
    }

private:
    // reach calls this itself, so run only returns 1 after a null stop and the message is printed
    // once.
    int fail(const char* what) {
        std::printf("failed %s\n", what);
        std::fflush(stdout);
        return 1;
    }

    // One frame; `input` is handled first, inside the frame's time, as a host handles the
    // events it polled before stepping the game.
    void step(const std::function<void()>& input = nullptr) {
        auto t0 = std::chrono::steady_clock::now();
        if (input) input();
        HostEntries::renderFrame(kDt);
        auto t1 = std::chrono::steady_clock::now();
        w_.frame(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    void frames(float seconds) {
        // Rounded to whole frames: 0.2 s is 12, 1.5 s is 90 and 0 s is none.
        for (int i = static_cast<int>(seconds * 60 + 0.5f); i > 0; --i) step();
    }
    void look() { frames(kLookSeconds); }

    template <class T>
    static T* running() {
        // While a transition runs it is itself the running scene, so null comes back until it
        // ends. The cast gives null for another screen's layer, which lets reach poll through
        // whatever comes in between.
        Scene* scene = Director::get()->getRunningScene();
        if (!scene || scene->isTransition() || scene->getChildren().empty()) return nullptr;
        return dynamic_cast<T*>(scene->getChildren().front());
    }
    // Frames until T is on stage and takes touches (or within maxSeconds), then it is looked
    // at for `lookSeconds`.
    template <class T>
    T* reach(const char* name, float maxSeconds, float lookSeconds = kLookSeconds) {
        // Checks before stepping, so a screen that is ready at once costs no waiting frame; 3 s
        // allows 180 checks. The watcher hears of the arrival before the look, which keeps those
        // frames out of the change.
        for (int i = static_cast<int>(maxSeconds * 60); i > 0; --i) {
            T* s = running<T>();
            if (s && s->canTouch) {
                w_.reached(name);
                frames(lookSeconds);
                return s;
            }
            step();
        }
        fail(name);
        return nullptr;
    }

    Vec2 toPixels(Vec2 world) const {
        // With 720 pixels across 768 points the scale is 0.9375, so world y 100 on a frame 1280
        // high becomes 1280 - 93.75 = 1186.25.
        float scale = static_cast<float>(o_.width) / Director::get()->getWinSize().width;
        return Vec2(world.x * scale, static_cast<float>(o_.height) - world.y * scale);
    }
    void touch(TourWatcher::Input kind, Vec2 px) {
        // Told outside the timed step. Capturing by reference works because step calls the lambda
        // before it returns.
        w_.input(kind, px.x, px.y);
        step([&] {
            switch (kind) {
                case TourWatcher::Input::TouchBegin: HostEntries::touchesBegin(0, px.x, px.y); break;
                case TourWatcher::Input::TouchMove: HostEntries::touchesMove(0, px.x, px.y); break;
                case TourWatcher::Input::TouchEnd: HostEntries::touchesEnd(0, px.x, px.y); break;
                case TourWatcher::Input::BackKey: break;
            }
        });
    }
    void tapAt(Vec2 world) {
        Vec2 px = toPixels(world);
        touch(TourWatcher::Input::TouchBegin, px);
        touch(TourWatcher::Input::TouchEnd, px);
    }
    void tap(Node* node) {
        // A null node is skipped without a message; the next reach then runs out of frames and
        // names its stop.
        if (!node) return;
        Size size = node->getContentSize();
        tapAt(node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2)));
    }
    void backKey() {
        w_.input(TourWatcher::Input::BackKey, 0, 0);
        step([] { HostEntries::handleBackButton(); });
    }

    // The pages dragged a quarter page to the left and back, the finger down throughout,
    // starting on a chapter button as a player's would; they settle where they were.
    void dragPages(QVChapterSelectionScene* chapters) {
        Node* button = chapters->firstPageMenu->getChildByTag(2);
        // Leaves before heavyBegins, so that begin and end stay paired.
        if (!button) return;
        Size size = button->getContentSize();
        Vec2 px = toPixels(button->convertToWorldSpace(Vec2(size.width / 2, size.height / 2)));
        w_.heavyBegins("chapter selection, its pages dragged");
        touch(TourWatcher::Input::TouchBegin, px);
        constexpr int kSteps = 30;
        // A quarter of the width over 30 moves: 720 / 4 / 30 = 6 pixels each, 180 in all. The
        // return loop counts down to 0 and so ends on the starting x.
        const float step = static_cast<float>(o_.width) / 4 / kSteps;
        for (int i = 0; i < kSteps; ++i) touch(TourWatcher::Input::TouchMove, Vec2(px.x - step * static_cast<float>(i + 1), px.y));
        for (int i = kSteps - 1; i >= 0; --i) touch(TourWatcher::Input::TouchMove, Vec2(px.x - step * static_cast<float>(i), px.y));
        touch(TourWatcher::Input::TouchEnd, px);
        w_.heavyEnds();
        look();
    }

    // References only: the options and the watcher must outlive the run.
    const TourOptions& o_;
    TourWatcher& w_;
};

}  // namespace

bool seedTourProgress() {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return false;
    std::string before = manager->currentChapter;
    // setCurrentLevelScore takes just a score, so chapter and level are set on the manager first.
    // Afterwards the chapter is put back, while the level is left at 0 whatever it was.
    manager->currentChapter = "Ratio";
    for (int level = 0; level < 10; ++level) {
        manager->currentLevel = level;
        manager->setCurrentLevelScore(2500);
    }
    manager->currentChapter = before;
    manager->currentLevel = 0;
    return true;
}

int runTour(const TourOptions& options, TourWatcher& watcher) { return Script(options, watcher).run(); }

}  // namespace qvbench
