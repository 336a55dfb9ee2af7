/*
 * Runs a table view in a test scene and checks which rows have cells, where they sit, and how it
 * answers to reloads, offsets, touches and drawing. One object serves as data source and delegate:
 * the table pulls counts, sizes and cells from it and reports touches and scrolling back to it. A
 * test sets that object up, builds the table over it, moves the table by offset or by simulated
 * touches, lets frames pass, then compares the cells in use and the recorded calls with expected
 * rows. Scene coordinates grow upwards, so raising the container offset brings higher rows into a
 * top-down table.
 */
#include "widgets/TableView.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/Director.h"
#include "core/TouchDispatcher.h"
#include "render/Renderer.h"
#include "scene/Scene.h"
#include "support/Harness.h"

using namespace kite;

namespace {

constexpr float kRow = 100;
const Size kView(768, 600);  // six whole rows
// Not at the origin, so mixing up view and world coordinates shows: the view covers world y from
// 100 to 700.
const Vec2 kTablePos(0, 100);

// Counts live instances so tests see every cell that exists, pooled ones included.
struct CellCounter {
    // Raised in the constructor and lowered in the destructor, so a cell still counts while it
    // waits for reuse or for the autorelease pool to drain.
    int live = 0;
    // Is not lowered when a cell dies, which tells reuse from creation: a recycled cell leaves it
    // unchanged.
    int created = 0;
};

class CountedCell : public TableViewCell {
public:
    // The caller gets a cell it does not own. If nobody retains it, it dies when the autorelease
    // pool drains, and live drops again.
    static CountedCell* create(CellCounter& c) {
        auto* cell = new CountedCell(c);
        cell->init();
        cell->autorelease();
        return cell;
    }
    ~CountedCell() override { --counter_.live; }
    int version = 0;  // which data the cell was last filled with

private:
    explicit CountedCell(CellCounter& c) : counter_(c) {
        ++counter_.live;
        ++counter_.created;
    }
    // Held by reference, so the counter has to outlive each cell built on it.
    CellCounter& counter_;
};

// Tests change the public fields directly. The table learns of a change when it next asks, so
// shape settings belong before the table is made or before reloadData().
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    unsigned count = 1000;
    // When false, each request builds a new cell and nothing is taken from the table's pool.
    bool reuse = true;
    // Stamped on each cell handed out, so a cell with an older number was not refilled since the
    // change.
    int version = 1;
    Size cellSize{768, kRow};
    bool alternating = false;  // rows of 150 and 50 points by turns instead of cellSize
    CellCounter counter;
    // Row indices in the order the calls arrived, repeats included.
    std::vector<unsigned> touched, highlighted, unhighlighted;
    int scrolled = 0;

    Size cellSizeForTable(TableView*) override { return cellSize; }
    Size tableCellSizeForIndex(TableView* t, unsigned idx) override {
        // Even rows get 150 and odd rows 50, so each pair fills 200 points and row 2 starts 200
        // below the top.
        return alternating ? Size(768, idx % 2 ? 50.0f : 150.0f) : cellSizeForTable(t);
    }
    unsigned numberOfCellsInTableView(TableView*) override { return count; }
    TableViewCell* tableCellAtIndex(TableView* t, unsigned) override {
        // The cast holds because the table's cells all come from this method, which makes nothing
        // but CountedCell. An empty pool gives null and leads to a new cell.
        CountedCell* c = reuse ? static_cast<CountedCell*>(t->dequeueCell()) : nullptr;
        if (!c) c = CountedCell::create(counter);
        // A recycled cell may come from before a change of size or version, so both are set on
        // each request, not just at creation.
        c->setContentSize(cellSize);
        c->version = version;
        return c;
    }
    void tableCellTouched(TableView*, TableViewCell* c) override { touched.push_back(c->getIdx()); }
    void tableCellHighlight(TableView*, TableViewCell* c) override { highlighted.push_back(c->getIdx()); }
    void tableCellUnhighlight(TableView*, TableViewCell* c) override { unhighlighted.push_back(c->getIdx()); }
    void scrollViewDidScroll(ScrollView*) override { ++scrolled; }
};

// Keeps the order of usedCells(), so comparing with range() also checks that the cells are sorted
// by row without gaps or repeats.
std::vector<unsigned> indices(const TableView* t) {
    std::vector<unsigned> out;
    for (const auto& c : t->usedCells()) out.push_back(c->getIdx());
    return out;
}

// Both ends are included: range(0, 5) holds six entries.
std::vector<unsigned> range(unsigned first, unsigned last) {
    std::vector<unsigned> out;
    for (unsigned i = first; i <= last; ++i) out.push_back(i);
    return out;
}

class TableViewTest : public ::testing::Test {
protected:
    TableViewTest() : h({768, 1024}) {}

    // A running scene holding a fresh table over rows.
    TableView* makeTable(TableFillOrder order = TableFillOrder::TopDown,
                         ScrollDirection dir = ScrollDirection::Vertical) {
        // The row settings must be in place by now: when this function returns, the table has
        // already asked for its first cells.
        Scene* s = Scene::create();
        TableView* t = TableView::create(&rows, kView);
        t->setTableDelegate(&rows);
        t->setDirection(dir);
        t->setVerticalFillOrder(order);
        t->setPosition(kTablePos);
        s->addChild(t);
        h.director()->runWithScene(s);
        h.advance(1);
        return t;
    }

    // World rectangle of a live row.
    Rect screenRect(TableView* t, unsigned idx) {
        TableViewCell* c = t->cellAtIndex(idx);
        // A row without a cell gives an empty rectangle, so callers that compare positions first
        // make sure the cell exists.
        if (!c) return {};
        // Converting the cell's own origin takes in the scroll offset and the table's position, so
        // the result is where the row really appears.
        Vec2 o = c->convertToWorldSpace(Vec2());
        return Rect(o, c->getContentSize());
    }

    // Turns a point counted from the view's lower left corner into world space: (300, 350) becomes
    // (300, 450), the middle of row 2 in an unscrolled top-down table.
    Vec2 viewPoint(float x, float y) const { return kTablePos + Vec2(x, y); }

    Rows rows;  // outlives the harness, which destroys the cells that count into it
    qvtest::Harness h;
};

}  // namespace

// ---------------------------------------------------------------------------
// Cells that exist
// ---------------------------------------------------------------------------

TEST_F(TableViewTest, OnlyVisibleCellsExistAndReuseBoundsCreation) {
    TableView* t = makeTable();
    EXPECT_EQ(t->getNumberOfCells(), 1000u);
    // Row 6 starts exactly at the view's lower edge. Touching the edge is not being visible, so it
    // gets no cell.
    EXPECT_EQ(indices(t), range(0, 5));
    EXPECT_EQ(rows.counter.live, 6);
    EXPECT_EQ(t->getContainer()->getChildrenCount(), 6u);

    // Scroll through all thousand rows in uneven steps.
    std::size_t mostVisible = 0;
    const Vec2 top = t->minContainerOffset();
    // The last offset is 1000 * 100 - 600 = 99400. A step of 37 does not divide the row height, so
    // the view stops both on row borders and in the middle of rows.
    for (float d = 0; d <= 99400; d += 37) {
        t->setContentOffset(top + Vec2(0, d));
        // Seven is the most a 600-point view can cut: at 37 it covers 37 to 637, which is rows 0
        // to 6.
        ASSERT_LE(t->usedCells().size(), 7u) << "at " << d;
        mostVisible = std::max(mostVisible, t->usedCells().size());
        // Cells waiting for reuse must not stay in the container, or they would still be drawn.
        ASSERT_EQ(t->getContainer()->getChildrenCount(), t->usedCells().size());
        unsigned first = static_cast<unsigned>(d / kRow);
        ASSERT_EQ(t->usedCells().front()->getIdx(), first) << "at " << d;
    }
    // The loop's last step is 99382, so the exact end needs a jump of its own.
    t->setContentOffset(t->maxContainerOffset());
    EXPECT_EQ(indices(t), range(994, 999));
    h.advance(1);
    // Every cell ever made is one of those on screen at the busiest moment.
    EXPECT_EQ(rows.counter.created, static_cast<int>(mostVisible));
    // Each living cell is either on screen or in the pool; a higher count would mean a leaked
    // cell.
    EXPECT_EQ(rows.counter.live, static_cast<int>(t->usedCells().size() + t->reusePoolSize()));
}

TEST_F(TableViewTest, DataSourceThatNeverDequeuesStillKeepsFewCells) {
    rows.reuse = false;
    TableView* t = makeTable();
    const Vec2 top = t->minContainerOffset();
    // Steps of 250 are shorter than the view, so no row is skipped and the loop reaches row 998.
    for (float d = 0; d <= 99400; d += 250) {
        t->setContentOffset(top + Vec2(0, d));
        h.advance(1);  // autoreleased cells that were never kept go away
        // Seven cells on screen and up to seven pooled make 14, which leaves a little slack under
        // the bound.
        ASSERT_LE(rows.counter.live, 16) << "at " << d;
    }
    // Close to one cell per row, which proves that nothing was reused here.
    EXPECT_GT(rows.counter.created, 900);
    // The pool has to stay limited even when nobody takes cells out of it.
    EXPECT_LE(t->reusePoolSize(), 7u);
}

TEST_F(TableViewTest, CellsSitAtTheirRowsOnScreen) {
    TableView* t = makeTable();
    for (unsigned i = 0; i < 6; ++i) {
        Rect r = screenRect(t, i);
        // Row 0 has its top edge at 100 + 600 = 700 and each further row lies 100 lower, down to
        // 200 for row 5.
        EXPECT_FLOAT_EQ(r.maxY(), kTablePos.y + kView.height - i * kRow) << i;
        EXPECT_FLOAT_EQ(r.minX(), 0);
        EXPECT_EQ(t->usedCells()[i]->getIdx(), i);
    }
    EXPECT_EQ(t->cellAtIndex(6), nullptr);
    // cellPosition() gives the row's lower left corner, so adding 50 lands in the middle of the
    // 100-point row.
    EXPECT_EQ(t->cellIndexAt(t->cellPosition(42) + Vec2(10, 50)), 42);
    // The last row ends at container height 0, so a point below that belongs to no row.
    EXPECT_EQ(t->cellIndexAt(Vec2(10, -1)), -1);
}

TEST_F(TableViewTest, CellsOfDifferentSizes) {
    // The fixture's rows: the cells count into them until the harness has gone.
    rows.alternating = true;
    // Five pairs of 200 points make the container height of 1000 expected below.
    rows.count = 10;
    Scene* s = Scene::create();
    TableView* t = TableView::create(&rows, kView);
    s->addChild(t);
    h.director()->runWithScene(s);
    h.advance(1);
    // Rows of 150, 50, 150, 50...: 600 points hold rows 0..5 exactly.
    EXPECT_EQ(indices(t), range(0, 5));
    EXPECT_EQ(t->getContainerSize().height, 1000);
    // Row 1 covers 150 to 200 from the top, and its position is the lower edge: 1000 - 200 = 800.
    EXPECT_EQ(t->cellPosition(1), Vec2(0, 1000 - 200));
    t->setContentOffset(t->minContainerOffset() + Vec2(0, 200));  // row 2 at the top
    // The view now covers 200 to 800 from the top, exactly three pairs. At 210 it reaches 810, ten
    // points into row 8, while row 2 is still partly in sight.
    EXPECT_EQ(indices(t), range(2, 7));
    t->setContentOffset(t->minContainerOffset() + Vec2(0, 210));  // and part of row 8
    EXPECT_EQ(indices(t), range(2, 8));
}

TEST_F(TableViewTest, RowPositionsStayExactOverAMillionRows) {
    // 44.3 has no exact binary form, so a running float sum drifts by whole rows long
    // before the end; every row must sit where its index says, in both fill orders.
    const double kHeight = static_cast<float>(44.3);  // what the data source reports
    // The height stays in double but starts from the rounded float, so the expected values rest on
    // the same number the table receives.
    rows.count = 1000000;
    rows.cellSize = Size(768, static_cast<float>(kHeight));
    for (TableFillOrder order : {TableFillOrder::BottomUp, TableFillOrder::TopDown}) {
        // Each round puts a new table in a new scene, so no offset carries over from the other
        // fill order.
        TableView* t = makeTable(order);
        const double total = kHeight * 1000000.0;
        EXPECT_EQ(t->getContainerSize().height, static_cast<float>(total));
        for (unsigned i : {0u, 1u, 377777u, 999998u, 999999u}) {
            const double start = kHeight * i;
            // Bottom-up, row i starts i heights above the container's bottom. Top-down it hangs
            // from the top, so row 0 starts one height below the total and row 999999 at about 0.
            const double y = order == TableFillOrder::BottomUp ? start : total - start - kHeight;
            // The value is worked out in double and rounded to float once. Near 44 million,
            // neighbouring floats lie 4 points apart, so the middle of a 44.3-point row can still
            // be told from its edges.
            EXPECT_EQ(t->cellPosition(i).y, static_cast<float>(y)) << "row " << i;
            // The middle of the row maps back to it.
            EXPECT_EQ(t->cellIndexAt(Vec2(10, static_cast<float>(y + kHeight / 2))), static_cast<long>(i)) << "row " << i;
        }
        // Scrolled to the far end, the rows on screen are the last ones.
        t->setContentOffset(order == TableFillOrder::BottomUp ? t->minContainerOffset() : t->maxContainerOffset());
        // back() on an empty list is undefined, so an empty table has to end the test here.
        ASSERT_FALSE(t->usedCells().empty());
        EXPECT_EQ(t->usedCells().back()->getIdx(), 999999u);
    }
}

// ---------------------------------------------------------------------------
// Reloading
// ---------------------------------------------------------------------------

TEST_F(TableViewTest, ReloadAsksAgainAndKeepsTheDistanceFromTheTop) {
    TableView* t = makeTable();
    t->setContentOffset(t->minContainerOffset() + Vec2(0, 10 * kRow));
    EXPECT_EQ(indices(t), range(10, 15));

    rows.count = 60;
    rows.version = 2;
    t->reloadData();
    EXPECT_EQ(t->getNumberOfCells(), 60u);
    EXPECT_EQ(indices(t), range(10, 15));  // still row 10 at the top
    // Rows 10 to 15 were on screen before as well, so version 2 on each shows that reloading does
    // not keep old contents.
    for (const auto& c : t->usedCells()) EXPECT_EQ(static_cast<CountedCell*>(c.get())->version, 2);
    // The raw offset has to change for this, from -98400 with 1000 rows to -4400 with 60, because
    // the top lies at a different offset once the content is shorter.
    EXPECT_EQ(t->getContentOffset(), t->minContainerOffset() + Vec2(0, 10 * kRow));

    // Fewer rows than the view holds: they rest against the top.
    rows.count = 3;
    t->reloadData();
    EXPECT_EQ(indices(t), range(0, 2));
    // The content is 300 high, so its bottom sits 300 above the view's bottom and its top meets
    // the view's top.
    EXPECT_EQ(t->getContentOffset(), Vec2(0, kView.height - 3 * kRow));
    EXPECT_FLOAT_EQ(screenRect(t, 0).maxY(), kTablePos.y + kView.height);

    rows.count = 0;
    t->reloadData();
    EXPECT_TRUE(t->usedCells().empty());
    h.advance(1);
    // After the frame no cell is in use, so the pool accounts for those still alive.
    EXPECT_EQ(rows.counter.live, static_cast<int>(t->reusePoolSize()));
}

TEST_F(TableViewTest, UpdateCellAtIndexRefillsOneRow) {
    TableView* t = makeTable();
    // Changing the version alters no existing cell; the number 7 can appear only on a cell
    // requested from here on.
    rows.version = 7;
    t->updateCellAtIndex(3);
    for (const auto& c : t->usedCells())
        EXPECT_EQ(static_cast<CountedCell*>(c.get())->version, c->getIdx() == 3 ? 7 : 1) << c->getIdx();
    // The replaced cell must take the old one's place, neither doubling row 3 nor leaving a gap.
    EXPECT_EQ(indices(t), range(0, 5));
    t->updateCellAtIndex(500);  // not visible: nothing happens
    EXPECT_EQ(indices(t), range(0, 5));
}

// ---------------------------------------------------------------------------
// Offsets
// ---------------------------------------------------------------------------

TEST_F(TableViewTest, ContainerOffsetsSpanTheRows) {
    TableView* t = makeTable();
    // The content is far taller than the view, so this is negative: 600 - 100000 = -99400.
    EXPECT_EQ(t->minContainerOffset(), Vec2(0, kView.height - 1000 * kRow));
    EXPECT_EQ(t->maxContainerOffset(), Vec2(0, 0));
    EXPECT_EQ(t->getContentOffset(), t->minContainerOffset());  // a fresh table shows row 0
    t->setContentOffset(t->maxContainerOffset());
    EXPECT_EQ(indices(t), range(994, 999));
    EXPECT_GT(rows.scrolled, 0);
}

TEST_F(TableViewTest, AnimatedOffsetEasesToItsTarget) {
    TableView* t = makeTable();
    const Vec2 start = t->getContentOffset();
    const Vec2 target = start + Vec2(0, 5000);
    t->setContentOffset(target, true);
    EXPECT_EQ(t->getContentOffset(), start);  // nothing moves before the next frame
    EXPECT_TRUE(t->isScrolling());
    float last = start.y;
    // Seconds times 60 frames. The loop stops one frame short, so the content must still be on its
    // way in each checked frame.
    const int frames = static_cast<int>(ScrollView::kAnimationDuration * 60);
    for (int f = 0; f < frames - 1; ++f) {
        h.advance(1);
        float y = t->getContentOffset().y;
        EXPECT_GT(y, last) << "frame " << f;
        EXPECT_LT(y, target.y) << "frame " << f;
        last = y;
    }
    // One frame for the rest of the duration and one to spare, since the frame count was cut to a
    // whole number.
    h.advance(2);
    EXPECT_EQ(t->getContentOffset(), target);
    EXPECT_FALSE(t->isScrolling());
    EXPECT_EQ(indices(t), range(50, 55));
    // A finished animation must stop writing the offset.
    h.advance(10);
    EXPECT_EQ(t->getContentOffset(), target);
}

TEST_F(TableViewTest, StoppingAnAnimationLeavesTheContentWhereItIs) {
    TableView* t = makeTable();
    const Vec2 start = t->getContentOffset();
    t->setContentOffset(start + Vec2(0, 5000), true);
    h.advance(5);
    Vec2 mid = t->getContentOffset();
    // Without this, the last check would also pass for an animation that had never moved anything.
    ASSERT_GT(mid.y, start.y);
    t->stopAnimatedContentOffset();
    EXPECT_FALSE(t->isScrolling());
    h.advance(30);
    EXPECT_EQ(t->getContentOffset(), mid);
}

// ---------------------------------------------------------------------------
// Fill order and direction
// ---------------------------------------------------------------------------

struct FillCase {
    // Becomes the end of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    TableFillOrder order;
    unsigned count;
    float row0Bottom;  // on screen, fresh table
};

class TableViewFill : public TableViewTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(TableViewFill, RowZeroStartsAtTheFillEdge) {
    rows.count = GetParam().count;
    TableView* t = makeTable(GetParam().order);
    // A missing cell would give an empty rectangle, and its zeros would be compared as if they
    // were a position.
    ASSERT_NE(t->cellAtIndex(0), nullptr);
    EXPECT_FLOAT_EQ(screenRect(t, 0).minY(), GetParam().row0Bottom);
    // Row 1 lies towards the other edge.
    ASSERT_NE(t->cellAtIndex(1), nullptr);
    // World y grows upwards, so going from row 0 to row 1 is -100 top-down and +100 bottom-up.
    float step = screenRect(t, 1).minY() - screenRect(t, 0).minY();
    EXPECT_FLOAT_EQ(step, GetParam().order == TableFillOrder::TopDown ? -kRow : kRow);
}

// Each order runs with content longer and shorter than the view, because three rows must also rest
// on the fill edge. Top-down, the expected bottom of row 0 is table position plus view height
// minus one row: 100 + 600 - 100 = 600.
INSTANTIATE_TEST_SUITE_P(
    Orders, TableViewFill,
    ::testing::Values(FillCase{"topDownMany", TableFillOrder::TopDown, 1000, 100 + 600 - 100},
                      FillCase{"bottomUpMany", TableFillOrder::BottomUp, 1000, 100},
                      FillCase{"topDownFew", TableFillOrder::TopDown, 3, 100 + 600 - 100},
                      FillCase{"bottomUpFew", TableFillOrder::BottomUp, 3, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableViewTest, BottomUpScrollsTowardsHigherRowsWhenContentMovesDown) {
    TableView* t = makeTable(TableFillOrder::BottomUp);
    EXPECT_EQ(t->getContentOffset(), Vec2(0, 0));
    EXPECT_EQ(indices(t), range(0, 5));
    t->setContentOffset(Vec2(0, -250));
    // The view covers 250 to 850 from the container's bottom: half of row 2, rows 3 to 7 and half
    // of row 8.
    EXPECT_EQ(indices(t), range(2, 8));
}

TEST_F(TableViewTest, HorizontalTableRunsLeftToRight) {
    rows.cellSize = Size(200, 600);
    TableView* t = makeTable(TableFillOrder::TopDown, ScrollDirection::Horizontal);
    EXPECT_EQ(t->getContentOffset(), Vec2(0, 0));
    EXPECT_EQ(indices(t), range(0, 3));  // 768 / 200: three whole rows and part of one
    EXPECT_FLOAT_EQ(screenRect(t, 1).minX(), 200);
    // The range runs to the left of zero: 768 - 200000 = -199232.
    EXPECT_EQ(t->minContainerOffset().x, 768 - 1000 * 200);
    t->setContentOffset(Vec2(-1000, 0));
    // The view covers 1000 to 1768, and row 8 starts at 1600, so it is partly visible.
    EXPECT_EQ(indices(t), range(5, 8));
}

// ---------------------------------------------------------------------------
// Touch
// ---------------------------------------------------------------------------

TEST_F(TableViewTest, TapTouchesTheCellUnderTheFinger) {
    TableView* t = makeTable();
    h.tapAt(viewPoint(300, kView.height - 2.5f * kRow));  // middle of row 2
    EXPECT_EQ(rows.touched, std::vector<unsigned>{2});
    EXPECT_EQ(rows.highlighted, std::vector<unsigned>{2});
    EXPECT_EQ(rows.unhighlighted, std::vector<unsigned>{2});
    // A wobble smaller than the drag threshold is still a tap.
    h.touchDown(viewPoint(300, 50));
    // Three across and four up is a move of 5 points, inside row 5 from start to end.
    h.touchMove(viewPoint(303, 54));
    h.touchUp(viewPoint(303, 54));
    EXPECT_EQ(rows.touched, (std::vector<unsigned>{2, 5}));
    // A tap's wobble must not shift the content at all.
    EXPECT_EQ(t->getContentOffset(), t->minContainerOffset());
}

TEST_F(TableViewTest, DragMovesTheContentAndTouchesNoCell) {
    TableView* t = makeTable();
    const Vec2 start = t->getContentOffset();
    // Six steps of 50 points. The finger starts 500 below the top of the content, on the border of
    // rows 4 and 5, and such a point belongs to row 5, which begins there.
    h.drag(viewPoint(300, 100), viewPoint(300, 400), 6);  // finger up: content up
    EXPECT_TRUE(rows.touched.empty());
    EXPECT_EQ(rows.highlighted, std::vector<unsigned>{5});
    EXPECT_EQ(rows.unhighlighted, std::vector<unsigned>{5});  // as soon as it became a drag
    // The content follows the whole way; the distance needed to recognise a drag is not lost.
    EXPECT_FLOAT_EQ(t->getContentOffset().y, start.y + 300);

    // Released at speed: it glides on, slows down and stops.
    EXPECT_TRUE(t->isScrolling());
    h.advance(1);
    float prev = t->getContentOffset().y;
    // Counts from where the finger left the content, so this is purely the glide's first frame.
    float firstStep = prev - (start.y + 300);
    EXPECT_GT(firstStep, 0);
    h.advance(1);
    float secondStep = t->getContentOffset().y - prev;
    EXPECT_GT(secondStep, 0);
    EXPECT_LT(secondStep, firstStep);
    h.advanceSeconds(5);
    EXPECT_FALSE(t->isScrolling());
    float rest = t->getContentOffset().y;
    // The glide has to add more than 100 points to the 300 that were dragged.
    EXPECT_GT(rest, start.y + 400);
    h.advance(10);
    EXPECT_EQ(t->getContentOffset().y, rest);
    EXPECT_TRUE(rows.touched.empty());
}

TEST_F(TableViewTest, SlowReleaseDoesNotGlide) {
    TableView* t = makeTable();
    const Vec2 start = t->getContentOffset();
    h.touchDown(viewPoint(300, 100));
    h.advance(1);
    h.touchMove(viewPoint(300, 200));
    // The move took a single frame, so these still frames are what sets this release apart from a
    // fling.
    h.advance(10);  // the finger rests before lifting
    h.touchUp(viewPoint(300, 200));
    h.advance(30);
    EXPECT_FLOAT_EQ(t->getContentOffset().y, start.y + 100);
    EXPECT_FALSE(t->isScrolling());
}

TEST_F(TableViewTest, PulledPastTheTopItSpringsBack) {
    TableView* t = makeTable();
    const Vec2 top = t->getContentOffset();
    h.touchDown(viewPoint(300, 500));
    h.advance(1);
    h.touchMove(viewPoint(300, 400));  // content pulled down beyond row 0
    // While the finger stays down the content remains stretched; it may spring back only after the
    // release.
    h.advance(10);
    float stretched = t->getContentOffset().y;
    EXPECT_LT(stretched, top.y);
    EXPECT_GT(stretched, top.y - 100);  // resisted: less than the finger moved
    h.touchUp(viewPoint(300, 400));
    h.advanceSeconds(1);
    EXPECT_EQ(t->getContentOffset(), top);
    EXPECT_FALSE(t->isScrolling());
}

TEST_F(TableViewTest, FlungIntoTheEndItOvershootsAndSettlesOnTheLastRow) {
    TableView* t = makeTable();
    const Vec2 end = t->maxContainerOffset();
    // Starts 200 short of the end, so the 300-point drag crosses it before the finger lifts.
    t->setContentOffset(end - Vec2(0, 200));
    h.drag(viewPoint(300, 100), viewPoint(300, 400), 6);  // fast, towards the last row
    // Starts with the offset at release, since the furthest point may already have been reached by
    // then.
    float most = t->getContentOffset().y;
    // Three seconds at 60 frames each, enough for the overshoot and the way back.
    for (int f = 0; f < 180; ++f) {
        h.advance(1);
        most = std::max(most, t->getContentOffset().y);
    }
    EXPECT_GT(most, end.y);  // went past the end...
    EXPECT_LE(most, end.y + kView.height / 2);  // ...but not far
    EXPECT_EQ(t->getContentOffset(), end);  // and came back to rest on it
    EXPECT_FALSE(t->isScrolling());
    EXPECT_EQ(indices(t), range(994, 999));
}

TEST_F(TableViewTest, WithoutBounceTheContentStopsAtTheEnds) {
    TableView* t = makeTable();
    t->setBounceable(false);
    const Vec2 top = t->getContentOffset();
    // Pulls 300 points down while row 0 is already at the top, so there is nowhere to go.
    h.drag(viewPoint(300, 500), viewPoint(300, 200), 3);
    EXPECT_EQ(t->getContentOffset(), top);
    h.advanceSeconds(1);
    EXPECT_EQ(t->getContentOffset(), top);
}

TEST_F(TableViewTest, TouchOnMovingContentStopsItWithoutATap) {
    TableView* t = makeTable();
    t->setContentOffset(t->getContentOffset() + Vec2(0, 3000), true);
    h.advance(3);
    h.tapAt(viewPoint(300, 300));
    EXPECT_TRUE(rows.touched.empty());
    // Taken after the tap. The offset must stay here, which shows the animation was cancelled and
    // not just paused.
    Vec2 caught = t->getContentOffset();
    h.advance(30);
    EXPECT_EQ(t->getContentOffset(), caught);
    h.tapAt(viewPoint(300, 300));  // the next tap is a tap again
    EXPECT_EQ(rows.touched.size(), 1u);
}

TEST_F(TableViewTest, TouchesOutsideOrOnAHiddenTableAreNotTaken) {
    TableView* t = makeTable();
    h.tapAt(viewPoint(300, kView.height + 20));  // above the view: rows are clipped there
    // Row 6 would lie here if the view did not end above this point.
    h.tapAt(viewPoint(300, -20));
    EXPECT_TRUE(rows.touched.empty());
    t->setVisible(false);
    h.tapAt(viewPoint(300, 300));
    EXPECT_TRUE(rows.touched.empty());
    // Shown again first, so the disabled touch is the one reason left for ignoring the next tap.
    t->setVisible(true);
    t->setTouchEnabled(false);
    h.tapAt(viewPoint(300, 300));
    EXPECT_TRUE(rows.touched.empty());
    t->setTouchEnabled(true);
    h.tapAt(viewPoint(300, 300));
    // Shows that the table still answers, so the silence before came from the settings and not
    // from a broken setup.
    EXPECT_EQ(rows.touched.size(), 1u);
}

namespace {

struct Witness : Object, TargetedTouchDelegate {
    int began = 0;
    // Claims each touch it is offered, so began counts how often a touch got as far as this
    // delegate.
    bool touchBegan(Touch*) override {
        ++began;
        return true;
    }
};

}  // namespace

TEST_F(TableViewTest, ShareTouchesUnlessToldToSwallow) {
    TableView* t = makeTable();
    EXPECT_EQ(t->getTouchPriority(), 0);
    EXPECT_FALSE(t->isSwallowsTouches());
    Ptr<Witness> w = Ptr<Witness>::adopt(new Witness());
    // Priority 10 comes after the table's 0, since lower numbers are asked first. The final false
    // means it takes touches without keeping them from others.
    h.director()->getTouchDispatcher()->addTargeted(w.get(), w.get(), 10, false);
    h.tapAt(viewPoint(300, 300));
    EXPECT_EQ(w->began, 1);
    EXPECT_EQ(rows.touched.size(), 1u);

    t->setSwallowsTouches(true);
    h.tapAt(viewPoint(300, 300));
    // The table is asked first and swallows the touch, so the count stays at 1.
    EXPECT_EQ(w->began, 1);
    EXPECT_EQ(rows.touched.size(), 2u);

    t->setTouchPriority(20);  // now behind the witness, which swallows nothing either
    h.tapAt(viewPoint(300, 300));
    EXPECT_EQ(w->began, 2);
    EXPECT_EQ(rows.touched.size(), 3u);
    // The pointer goes out of scope with this test body while the dispatcher lives on in the
    // harness, so the registration has to end first.
    h.director()->getTouchDispatcher()->remove(static_cast<TargetedTouchDelegate*>(w.get()));
}

TEST_F(TableViewTest, LeavingTheStageUnregistersTouch) {
    TableView* t = makeTable();
    // Holds a reference of its own, because leaving the parent could otherwise destroy the table
    // before the checks below use it.
    Ptr<TableView> keep(t);
    t->removeFromParent(false);
    EXPECT_FALSE(h.director()->getTouchDispatcher()->isRegistered(static_cast<TargetedTouchDelegate*>(t)));
    h.tapAt(viewPoint(300, 300));
    EXPECT_TRUE(rows.touched.empty());
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

namespace {

// Records the calls and passes them on, so drawing proceeds with the clipping state it expects.
class ScissorLog : public HeadlessRenderer {
public:
    std::vector<Rect> pushed;
    int depth = 0, deepest = 0;
    void pushScissor(const Rect& r) override {
        pushed.push_back(r);
        deepest = std::max(deepest, ++depth);
        HeadlessRenderer::pushScissor(r);
    }
    void popScissor() override {
        --depth;
        HeadlessRenderer::popScissor();
    }
};

}  // namespace

TEST_F(TableViewTest, ClipsToItsViewWhileDrawing) {
    TableView* t = makeTable();
    ScissorLog log;
    t->visit(log, Affine::translation(10, 20), 255);
    ASSERT_EQ(log.pushed.size(), 1u);
    // The clip must include the transform handed to visit(): x is 10 + 0 and y is 20 + 100 = 120.
    EXPECT_EQ(log.pushed[0], Rect(10 + kTablePos.x, 20 + kTablePos.y, kView.width, kView.height));
    // Each push needs its pop, or the clip would also cut whatever is drawn after the table.
    EXPECT_EQ(log.depth, 0);

    t->setClippingToBounds(false);
    t->visit(log, Affine::identity(), 255);
    // The log still holds the first visit's entry, so a size of 1 means this visit pushed nothing.
    EXPECT_EQ(log.pushed.size(), 1u);
}
