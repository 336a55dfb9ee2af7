#pragma once
// The chapter selection of the single-player game: 16 chapter buttons on two pages of
// eight in a paging scroll view, two page dots, arrows to change page and the home button.
// It opens on the page of the current chapter. A chapter button opens the level selection.

#include "render/Sprite.h"
#include "scene/Layer.h"

#include "Classes/QVScrollView.h"
#include "Classes/QuorvixScene.h"

class CommonMenuItem;
class ScrollableMenu;

class QVChapterSelectionScene : public QuorvixScene, public QVScrollViewDelegate {
public:
    static constexpr int kChaptersPerPage = 8;
    static constexpr float kPageWidth = QVScrollView::kPageWidth;
    // The pages sit this far above the container's origin (less when the top bar is near).
    static constexpr float kPageRise = 60;
    // Page dots, left and right of the centre.
    static constexpr float kDotOffset = 50;
    static constexpr float kDotHeight = 120;
    static constexpr float kArrowInset = 70;
    // Chapter buttons: two columns this far left and right of the centre; rows apart.
    static constexpr float kColumnOffset = 185;
    static constexpr float kRowSpacing = 200;
    static constexpr float kRowSpacingLarge = 240;
    static constexpr float kLargeButtonScale = 1.1f;
    // A settled container left of this shows the second page.
    static constexpr float kSecondPageLimit = -384;
    // While scrolling: this close to the first page lights the first dot, beyond the far
    // limit the second one; in between the dots stay as they are.
    static constexpr float kFirstDotNear = 1;
    static constexpr float kFirstDotFar = 289;
    static constexpr float kSecondDotFrom = 650;

    static kite::Scene* scene();
    static QVChapterSelectionScene* create();
    ~QVChapterSelectionScene() override;
    bool init() override;
    bool needToAddBanner() override { return false; }

    // Button handlers.
    void gotoChapeter(kite::Object* sender);
    void goToHomeSceen(kite::Object* sender);
    void leftArrowAction(kite::Object* sender);
    void showSecondButtonsLyer(kite::Object* sender);

    // The scroll view's delegate.
    void scrollViewDidScroll(QVScrollView* view) override;
    void scrollViewDidZoom(QVScrollView* view) override;
    void disableArrowButtons() override;
    void EnableArrowButtons() override;

    // Which page the dots show: 1 or 2.
    int litPage() const;

    QVScrollView* scrollView = nullptr;
    kite::Layer* containerLayer = nullptr;
    kite::Layer* firstPage = nullptr;
    kite::Layer* secondPage = nullptr;
    ScrollableMenu* firstPageMenu = nullptr;
    ScrollableMenu* secondPageMenu = nullptr;
    kite::Sprite* firstDot = nullptr;
    kite::Sprite* secondDot = nullptr;
    kite::Sprite* firstDotHighlight = nullptr;
    kite::Sprite* secondDotHighlight = nullptr;
    CommonMenuItem* backArrow = nullptr;
    CommonMenuItem* nextArrow = nullptr;
    CommonMenuItem* homeButton = nullptr;

private:
    // Both pages of buttons, the first row kept below barBottom (window points).
    void buildPages(int resolutionType, float barBottom);
    void lightDot(int page);
    void showFirstPageState();
    void showSecondPageState();
};
