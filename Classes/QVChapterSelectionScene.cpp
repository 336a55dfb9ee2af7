/*
 * Places the chapter buttons on two side-by-side pages in one scrolled container and keeps dots
 * and arrows in step with it. No page number is stored: the container's offset, 0 or -kPageWidth,
 * decides the page, and the visible dot highlight mirrors it. Arrow taps set the offset and then
 * the page state themselves, while scrolling arrives through the delegate methods, which move the
 * dots and hide or restore the arrows. A chapter tap records the choice in the shared
 * QVGameManager before leaving, and Home clears it.
 */
#include "Classes/QVChapterSelectionScene.h"

#include <algorithm>
#include <string>

#include "core/Director.h"
#include "menu/Menu.h"
#include "services/KeyValueStore.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVChapterList.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLevelSelectionScene.h"
#include "Classes/QVLog.h"
#include "Classes/ScrollableMenu.h"

using namespace kite;

namespace {

constexpr const char* kTopBar = "Chapter_select_screen/choose_ur_topc_bar.png";
constexpr const char* kDot = "Chapter_select_screen/dot.png";
constexpr const char* kDotHighlight = "Chapter_select_screen/dot_hvr.png";
constexpr const char* kBackArrow = "Chapter_select_screen/back_icon.png";
constexpr const char* kNextArrow = "Chapter_select_screen/nxt_icon.png";
constexpr const char* kHome = "rankScene/home_btn.png";
constexpr const char* kHomePressed = "rankScene/home_btn_hvr.png";

}  // namespace

Scene* QVChapterSelectionScene::scene() { return sceneWithScreen<QVChapterSelectionScene>(); }

QVChapterSelectionScene* QVChapterSelectionScene::create() { return createAutoreleased<QVChapterSelectionScene>(); }

QVChapterSelectionScene::~QVChapterSelectionScene() {
    // The view may outlive the screen by a frame (a running action holds it).
    if (scrollView) scrollView->setDelegate(nullptr);
}

bool QVChapterSelectionScene::init() {
    // No purge here: the texture cache keeps its unused pictures within a memory budget,
    // so the title's preload (these buttons among them) is not decoded a second time.
    if (!QuorvixScene::init()) return false;
    int resolutionType = LayoutMetrics::resolutionType();
    Size win = Director::get()->getWinSize();

    addBackground();

    // The pages, under everything else.
    containerLayer = Layer::create();
    // Twice the page width, because the second page starts at x = kPageWidth and is brought into
    // view by an offset of -kPageWidth.
    containerLayer->setContentSize(Size(2 * kPageWidth, win.height));
    scrollView = QVScrollView::create(win, containerLayer);
    if (!scrollView) return false;
    scrollView->setContentSize(Size(2 * kPageWidth, win.height));
    scrollView->setDirection(QVScrollView::kHorizontal);
    scrollView->setBounceable(true);
    scrollView->setDelegate(this);
    scrollView->setPosition(Vec2(0, 0));
    contentLayer->addChild(scrollView, 0);
    // Created before the pages because its height limits how far they may rise, but added after
    // them at depth 1, so it covers buttons that scroll beneath it.
    Sprite* bar = Sprite::create(kTopBar);
    buildPages(resolutionType, win.height - bar->getContentSize().height);

    contentLayer->addChild(bar, 1);
    placeAtTop(bar);
    homeButton = CommonMenuItem::create(kHome, kHomePressed, this, selMenu(&QVChapterSelectionScene::goToHomeSceen));
    if (homeButton) {
        coveringMenu(bar)->addChild(homeButton);
        placeAtRight(homeButton, -20, 0);
    }

    // The table holds the addresses of the member pointers, so one loop fills all four fields,
    // with the dots 50 points left and right of the centre.
    struct DotPair {
        Sprite** dot;
        Sprite** highlight;
        float dx;
    } dots[] = {{&firstDot, &firstDotHighlight, -kDotOffset}, {&secondDot, &secondDotHighlight, kDotOffset}};
    for (const DotPair& d : dots) {
        *d.dot = Sprite::create(kDot);
        contentLayer->addChild(*d.dot, 1);
        (*d.dot)->setPosition(Vec2(win.width / 2 + d.dx, LayoutMetrics::fitHeight(kDotHeight)));
        *d.highlight = Sprite::create(kDotHighlight);
        // Lies exactly over its plain dot at a higher depth, so lighting a dot only means showing
        // this sprite.
        contentLayer->addChild(*d.highlight, 2);
        (*d.highlight)->setPosition((*d.dot)->getPosition());
    }

    Menu* arrows = coveringMenu(contentLayer, 2);
    backArrow = CommonMenuItem::create(kBackArrow, kBackArrow, this, selMenu(&QVChapterSelectionScene::leftArrowAction));
    nextArrow =
        CommonMenuItem::create(kNextArrow, kNextArrow, this, selMenu(&QVChapterSelectionScene::showSecondButtonsLyer));
    // The page-state methods use both arrows without a null test, so the screen is refused here if
    // either is absent.
    if (!backArrow || !nextArrow) return false;
    arrows->addChild(backArrow);
    backArrow->setPosition(Vec2(kArrowInset, LayoutMetrics::fitHeight(kDotHeight)));
    arrows->addChild(nextArrow);
    nextArrow->setPosition(Vec2(win.width - kArrowInset, LayoutMetrics::fitHeight(kDotHeight)));

    // Open on the page of the current chapter.
    QVGameManager* manager = QVGameManager::sharedManager();
    std::string current = manager ? manager->currentChapter : std::string();
    // Stays 0 when there is no manager or the current chapter is not in the list, which opens the
    // first page. Positions count from 1: index 7 gives 8 and stays on the first page, index 8
    // gives 9 and opens the second.
    int position = 0;
    for (std::size_t i = 0; i < QVChapterList().size(); ++i)
        if (current == QVChapterList()[i].internalName) position = static_cast<int>(i) + 1;
    if (position > kChaptersPerPage) {
        scrollView->setContentOffset(Vec2(-kPageWidth, 0));
        showSecondPageState();
    } else {
        scrollView->setContentOffset(Vec2(0, 0));
        showFirstPageState();
    }
    return true;
}

// Must run after containerLayer and scrollView exist. All buttons share one handler and are told
// apart by their tags.
void QVChapterSelectionScene::buildPages(int resolutionType, float barBottom) {
    Size win = Director::get()->getWinSize();
    bool large = resolutionType != 0;
    float spacing = LayoutMetrics::fitHeight(large ? kRowSpacingLarge : kRowSpacing);
    float scale = LayoutMetrics::fitScale(large ? kLargeButtonScale : 1.0f);

    firstPage = Layer::create();
    secondPage = Layer::create();
    containerLayer->addChild(firstPage);
    containerLayer->addChild(secondPage);
    float buttonHeight = 0;

    // The two arrays run in parallel, so p picks both the page and the member that receives its
    // menu.
    Layer* pages[] = {firstPage, secondPage};
    ScrollableMenu** menus[] = {&firstPageMenu, &secondPageMenu};
    for (int p = 0; p < 2; ++p) {
        ScrollableMenu* menu = ScrollableMenu::create();
        menu->setContentSize(pages[p]->getContentSize());
        menu->scrollTarget = scrollView;
        pages[p]->addChild(menu);
        *menus[p] = menu;
        for (int slot = 0; slot < kChaptersPerPage; ++slot) {
            // Slot 3 of the second page gives 1 * 8 + 3 = 11, the twelfth chapter, whose button
            // gets tag 12.
            int index = p * kChaptersPerPage + slot;
            const QVChapterInfo& info = QVChapterList()[static_cast<std::size_t>(index)];
            CommonMenuItem* button = CommonMenuItem::create(info.buttonPicture, info.buttonPicture, this,
                                                            selMenu(&QVChapterSelectionScene::gotoChapeter));
            // A button that cannot be made leaves a gap: the places of the others come from their
            // slot, not from how many were added.
            if (!button) {
                QVLOG("chapter button %d could not be made", index + 1);
                continue;
            }
            // Starting at 1 leaves 0 free for gotoChapeter to treat as no button.
            button->setTag(index + 1);
            button->setScale(scale);
            // Slots fill row by row, left to right: slot 5 is row 2, column 1.
            int row = slot / 2, column = slot % 2;
            float x = win.width / 2 + (column == 0 ? -kColumnOffset : kColumnOffset);
            // The 1.5 centres four rows on the middle of the window. With a spacing of 200 they
            // sit at +300, +100, -100 and -300.
            float y = win.height / 2 + (1.5f - static_cast<float>(row)) * spacing;
            menu->addChild(button);
            button->setPosition(Vec2(x, y));
            // Keeps the tallest scaled button, since the tallest one decides how close the first
            // row comes to the bar.
            buttonHeight = std::max(buttonHeight, button->getContentSize().height * scale);
        }
    }

    // The pages rise by kPageRise, but never so far that the first row meets the top bar:
    // a short frame has less room above the grid than a phone.
    float rise = LayoutMetrics::fitHeight(kPageRise);
    // The gap between the first row's upper edge and the bar. With a window 1136 high, spacing
    // 200, buttons 150 high and the bar's edge at 1000, it is 1000 - (568 + 300 + 75) = 57, so a
    // rise of 60 is cut to 57. A negative gap moves the pages down instead.
    float room = barBottom - (win.height / 2 + 1.5f * spacing + buttonHeight / 2);
    if (room < rise) rise = room;
    // Both pages get the same rise, so the rows stay level while scrolling from one to the other.
    firstPage->setPosition(Vec2(0, rise));
    secondPage->setPosition(Vec2(kPageWidth, rise));
}

// --- Buttons --------------------------------------------------------------------------

void QVChapterSelectionScene::gotoChapeter(Object* sender) {
    auto* button = dynamic_cast<Node*>(sender);
    // A sender that is not a node counts as tag 0 and is turned away by the range test below.
    int tag = button ? button->getTag() : 0;
    const auto& chapters = QVChapterList();
    if (tag < 1 || tag > static_cast<int>(chapters.size())) {
        QVLOG("no chapter for button tag %d", tag);
        return;
    }
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    const QVChapterInfo& chapter = chapters[static_cast<std::size_t>(tag - 1)];
    // Stored before the level-selection scene is created, so the new chapter is already in place
    // while that scene is built.
    manager->currentChapter = chapter.internalName;
    logFlurryEvent(std::string("Open ") + chapter.internalName);
    leaveFor(QVLevelSelectionScene::scene(), "the level selection");
}

void QVChapterSelectionScene::goToHomeSceen(Object*) {
    // Done outside the manager test, so the stored value is reset even when there is no manager.
    KeyValueStore::get()->setInt(QVKeys::kPausedLevel, -1);
    if (QVGameManager* manager = QVGameManager::sharedManager()) {
        manager->currentChapter = "";
        manager->pausedChapter = "";
    }
    // A quiz left paused below (the level list's Back keeps it) can no longer be resumed.
    leaveAllFor(QVGameModeScene::scene(), "the game-mode screen");
    logFlurryEventWithParameter("Home Page", "Source", "Topic selection page in Single player mode", "", "", "", "",
                                "", "");
}

void QVChapterSelectionScene::showSecondButtonsLyer(Object*) {
    // The page state is set explicitly because scrollViewDidScroll changes only the dots, never
    // the arrows.
    scrollView->setContentOffset(Vec2(-kPageWidth, 0));
    showSecondPageState();
}

void QVChapterSelectionScene::leftArrowAction(Object*) {
    scrollView->setContentOffset(Vec2(0, 0));
    showFirstPageState();
}

// --- Pages, dots and arrows -----------------------------------------------------------

void QVChapterSelectionScene::lightDot(int page) {
    // The delegate is attached before init makes the highlights, so a scroll callback in between
    // finds them null and changes nothing.
    if (firstDotHighlight) firstDotHighlight->setVisible(page == 1);
    if (secondDotHighlight) secondDotHighlight->setVisible(page == 2);
}

// Reads the page back from the highlights' visibility, and gives 0 when neither is made or shown.
int QVChapterSelectionScene::litPage() const {
    if (secondDotHighlight && secondDotHighlight->isVisible()) return 2;
    if (firstDotHighlight && firstDotHighlight->isVisible()) return 1;
    return 0;
}

void QVChapterSelectionScene::showFirstPageState() {
    lightDot(1);
    backArrow->setVisible(false);
    // The arrow is disabled as well as hidden, and its partner is set in full too, so the result
    // does not depend on the earlier state.
    backArrow->setEnabled(false);
    nextArrow->setVisible(true);
    nextArrow->setEnabled(true);
}

void QVChapterSelectionScene::showSecondPageState() {
    lightDot(2);
    backArrow->setVisible(true);
    backArrow->setEnabled(true);
    nextArrow->setVisible(false);
    nextArrow->setEnabled(false);
}

void QVChapterSelectionScene::scrollViewDidScroll(QVScrollView* view) {
    if (!view) return;
    // The offset goes negative as the content moves left, so the sign is turned to get a distance
    // from the first page. An offset of -200 lights the first dot and -700 the second, while -400
    // leaves the dots alone. Exactly 0 also changes nothing, being below kFirstDotNear.
    float distance = -view->getContentOffset().x;
    if (distance >= kFirstDotNear && distance <= kFirstDotFar)
        lightDot(1);
    else if (distance > kSecondDotFrom)
        lightDot(2);
}

// The delegate interface asks for this method, but dots and arrows depend only on the horizontal
// position.
void QVChapterSelectionScene::scrollViewDidZoom(QVScrollView*) {}

// Only hides the arrows and leaves their enabled flags alone; EnableArrowButtons later sets both
// visibility and flags for the page reached.
void QVChapterSelectionScene::disableArrowButtons() {
    if (backArrow) backArrow->setVisible(false);
    if (nextArrow) nextArrow->setVisible(false);
}

void QVChapterSelectionScene::EnableArrowButtons() {
    if (!containerLayer || !backArrow || !nextArrow) return;
    // Goes by where the container really is, not by the dots, which may lag in the zone between
    // their limits. At -500 the second page's state is set; at exactly -384 it is still the
    // first's.
    if (containerLayer->getPositionX() < kSecondPageLimit)
        showSecondPageState();
    else
        showFirstPageState();
}
