/*
 * Shows a long list with few cells by keeping only the rows in view and reusing the others.
 * reloadData asks for the count and sizes, turns them into running start positions and picks an
 * offset; updateCells then compares the visible range with the live cells, recycles those outside
 * and requests the missing ones. Scrolling repeats only the second half. The updating_ flag keeps
 * calls made from inside such a pass from changing the cell lists under it.
 */
#include "widgets/TableView.h"

#include <algorithm>

namespace kite {

namespace {

// The pool keeps at least this many cells, and otherwise as many as were last visible:
// enough to refill a whole view after a jump without creating anything.
constexpr std::size_t kMinPool = 4;

}  // namespace

// ---- Cell -----------------------------------------------------------------------------

TableViewCell* TableViewCell::create() {
    auto* c = new TableViewCell();
    c->init();
    c->autorelease();
    return c;
}

bool TableViewCell::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0, 0));
    return true;
}

// ---- Set-up ---------------------------------------------------------------------------

TableView* TableView::create(TableViewDataSource* dataSource, Size viewSize) {
    auto* t = new TableView();
    t->initWithDataSource(dataSource, viewSize);
    t->autorelease();
    return t;
}

bool TableView::initWithDataSource(TableViewDataSource* dataSource, Size viewSize) {
    if (!ScrollView::initWithViewSize(viewSize)) return false;
    dataSource_ = dataSource;
    direction_ = ScrollDirection::Vertical;
    // One zero entry makes positions_.back() and positions_[count_] valid before the first load.
    positions_.assign(1, 0.0f);
    return true;
}

void TableView::setTableDelegate(TableViewDelegate* d) {
    tableDelegate_ = d;
    // The same object is handed to the base class, which reports scrolling to it, while this class
    // reports cell events.
    ScrollView::setDelegate(d);
}

void TableView::setDirection(ScrollDirection d) {
    // Both would let the base class scroll sideways too, though rows are laid out along one axis.
    if (d == ScrollDirection::Both) d = ScrollDirection::Vertical;
    if (d == direction_) return;
    direction_ = d;
    if (loaded_) {
        loaded_ = false;  // start again from row 0
        reloadData();
    }
}

void TableView::setVerticalFillOrder(TableFillOrder o) {
    if (o == fillOrder_) return;
    fillOrder_ = o;
    if (loaded_) {
        loaded_ = false;
        reloadData();
    }
}

void TableView::onEnter() {
    ScrollView::onEnter();
    // Only the first entry loads; coming back to the stage keeps the cells and the offset.
    if (!loaded_ && dataSource_) reloadData();
}

// ---- Row geometry ---------------------------------------------------------------------

void TableView::recomputePositions() {
    count_ = dataSource_ ? dataSource_->numberOfCellsInTableView(this) : 0;
    positions_.resize(static_cast<std::size_t>(count_) + 1);
    double p = 0;
    for (unsigned i = 0; i < count_; ++i) {
        positions_[i] = p;
        Size s = dataSource_->tableCellSizeForIndex(this, i);
        double extent = vertical() ? s.height : s.width;
        if (extent > 0) p += extent;  // also rejects NaN
    }
    positions_[count_] = p;
    const float total = static_cast<float>(p);
    // Across the scrolling axis the container is exactly as large as the view, leaving nothing to
    // scroll there.
    setContainerSize(vertical() ? Size(viewSize_.width, total) : Size(total, viewSize_.height));
}

long TableView::indexAtDistance(double d) const {
    if (count_ == 0 || d < 0 || d >= positions_[count_]) return -1;
    auto end = positions_.begin() + static_cast<long>(count_) + 1;
    // Finds the first start beyond d and steps back one. With starts 0, 50, 80, 100, a distance of
    // 50 finds 80 and returns row 1, so a boundary belongs to the row that begins there. Rows of
    // no extent are passed over.
    return static_cast<long>(std::upper_bound(positions_.begin(), end, d) - positions_.begin()) - 1;
}

Vec2 TableView::cellPosition(unsigned idx) const {
    if (idx >= count_) return {};
    if (!vertical()) return {static_cast<float>(positions_[idx]), 0};
    // Rows count from the top but y grows upwards, so the row's far end becomes its bottom edge.
    // With total 100 and heights 50, 30, 20, row 0 sits at y = 50 and row 2 at y = 0.
    if (fillOrder_ == TableFillOrder::TopDown) return {0, static_cast<float>(positions_[count_] - positions_[idx + 1])};
    return {0, static_cast<float>(positions_[idx])};
}

long TableView::cellIndexAt(Vec2 p) const {
    if (!vertical()) return indexAtDistance(p.x);
    if (fillOrder_ == TableFillOrder::TopDown) return indexAtDistance(positions_[count_] - p.y);
    return indexAtDistance(p.y);
}

bool TableView::visibleRange(Vec2 offset, unsigned& first, unsigned& last) const {
    if (count_ == 0) return false;
    const double total = positions_[count_];
    // The view as distances from the start of row 0.
    double lo, hi;
    if (!vertical()) {
        lo = -offset.x;
        hi = lo + viewSize_.width;
    } else if (fillOrder_ == TableFillOrder::TopDown) {
        // With total 100, a view 50 high and offset -50, the view covers distances 0 to 50. Row 1
        // starts at 50 and is dropped below, leaving row 0 alone.
        lo = total + offset.y - viewSize_.height;
        hi = total + offset.y;
    } else {
        lo = -offset.y;
        hi = lo + viewSize_.height;
    }
    if (hi <= 0 || lo >= total) return false;
    long f = indexAtDistance(std::max(lo, 0.0));
    long l = hi >= total ? static_cast<long>(count_) - 1 : indexAtDistance(hi);
    // A row that starts exactly at the far edge is not on screen.
    while (l > f && positions_[static_cast<std::size_t>(l)] >= hi) --l;
    first = static_cast<unsigned>(f);
    last = static_cast<unsigned>(l);
    return true;
}

void TableView::restingRange(Vec2& lo, Vec2& hi) const {
    ScrollView::restingRange(lo, hi);
    // Short content filled from the bottom rests at the bottom.
    if (vertical() && fillOrder_ == TableFillOrder::BottomUp && minContainerOffset().y > 0) lo.y = hi.y = 0;
}

// ---- Cells ----------------------------------------------------------------------------

void TableView::reloadData() {
    if (updating_) return;  // asked from inside a data-source call: the current pass wins
    const double oldTotal = positions_.back();
    const Vec2 old = getContentOffset();
    // Done while the touched cell still has its row, so the delegate can tell which one loses its
    // highlight.
    unhighlight();
    used_.swap(scratch_);
    for (auto& c : scratch_) recycle(c.get());
    scratch_.clear();

    recomputePositions();
    const double total = positions_[count_];
    Vec2 target = old;
    if (!loaded_) {
        bool topDown = vertical() && fillOrder_ == TableFillOrder::TopDown;
        // Top-down content starts with its top edge at the view's top: a view of 40 over a total
        // of 100 gives y = -60.
        target = topDown ? Vec2(0, static_cast<float>(viewSize_.height - total)) : Vec2(0, 0);
        loaded_ = true;
    } else if (vertical() && fillOrder_ == TableFillOrder::TopDown) {
        // Same distance from the top as before the rows changed.
        target.y = static_cast<float>(old.y + (oldTotal - total));
    }
    target = clampToRest(target);
    stopAnimatedContentOffset();
    // Set directly, since moving through the usual scroll hook would fill the cells before this
    // pass is ready to.
    container_->setPosition(target);
    updateCells();
    // The base version is called because this class's override would run updateCells a second
    // time.
    if (!(target == old)) ScrollView::didScroll();
}

TableViewCell* TableView::makeCell(unsigned idx) {
    TableViewCell* c = dataSource_ ? dataSource_->tableCellAtIndex(this, idx) : nullptr;
    // A null cell leaves the row empty; it is not entered in used_, so the next updateCells asks
    // for it again.
    if (!c) return nullptr;
    c->setIdx(idx);
    c->setPosition(cellPosition(idx));
    // A cell already in the container is only repositioned; one with another parent is detached
    // first, without clean-up.
    if (c->getParent() != container_.get()) {
        if (c->getParent()) c->removeFromParent(false);
        container_->addChild(c);
    }
    return c;
}

// The caller must hold a reference, as removal from the container may drop another one. The
// delegate is told before reset(), while getIdx() still names the old row. When the pool is full
// the cell is not kept.
void TableView::recycle(TableViewCell* cell) {
    if (touched_.get() == cell) unhighlight();
    if (tableDelegate_) tableDelegate_->tableCellWillRecycle(this, cell);
    // Clean-up stops what the cell was animating for its old row.
    cell->removeFromParent(true);
    cell->reset();
    if (pool_.size() < poolLimit_) pool_.emplace_back(cell);
}

void TableView::updateCells() {
    if (updating_) return;
    updating_ = true;
    unsigned first = 0, last = 0;
    const bool any = visibleRange(getContentOffset(), first, last);

    // Rows that left the view go to the pool; the rest stay, still in row order.
    scratch_.clear();
    for (auto& c : used_) {
        unsigned i = c->getIdx();
        // Recycling comes before any cell is requested, so a row scrolling in can take the cell of
        // a row that just scrolled out.
        if (any && i >= first && i <= last) scratch_.push_back(c);
        else recycle(c.get());
    }
    used_.swap(scratch_);
    scratch_.clear();

    if (any) {
        // Both sequences are in row order, so one walk merges them. With live rows 3, 4 and
        // visible rows 3 to 5, the first two are kept and only row 5 is requested.
        std::size_t j = 0;
        for (unsigned i = first; i <= last; ++i) {
            if (j < used_.size() && used_[j]->getIdx() == i) {
                scratch_.push_back(used_[j++]);
            } else if (TableViewCell* c = makeCell(i)) {
                scratch_.emplace_back(c);
            }
        }
        used_.swap(scratch_);
        scratch_.clear();
    }
    poolLimit_ = std::max(kMinPool, used_.size());
    if (pool_.size() > poolLimit_) pool_.resize(poolLimit_);
    // Cells put to use are now held by used_; those dequeued but never returned lose the table's
    // reference here.
    lent_.clear();
    updating_ = false;
}

// Replaces the cell only; the row's size and the count are not asked for again, so a changed
// height needs reloadData.
void TableView::updateCellAtIndex(unsigned idx) {
    if (updating_ || idx >= count_) return;
    for (std::size_t k = 0; k < used_.size(); ++k) {
        if (used_[k]->getIdx() != idx) continue;
        Ptr<TableViewCell> old = used_[k];
        // Recycled before the request so that dequeueCell can hand this very cell back. The local
        // reference keeps it alive if the pool has no room.
        recycle(old.get());
        updating_ = true;
        TableViewCell* c = makeCell(idx);
        lent_.clear();
        updating_ = false;
        if (c) used_[k] = c;
        else used_.erase(used_.begin() + static_cast<long>(k));
        return;
    }
}

TableViewCell* TableView::dequeueCell() {
    if (pool_.empty()) return nullptr;
    // Lent, not given: the table keeps its reference until the pass that asked is over,
    // which saves an autorelease per reused cell.
    lent_.push_back(std::move(pool_.back()));
    pool_.pop_back();
    return lent_.back().get();
}

TableViewCell* TableView::cellAtIndex(unsigned idx) const {
    for (const auto& c : used_)
        if (c->getIdx() == idx) return c.get();
    return nullptr;
}

void TableView::didScroll() {
    // Cells are brought up to date first, so a scroll listener calling cellAtIndex sees the new
    // rows.
    updateCells();
    ScrollView::didScroll();
}

// ---- Touch ----------------------------------------------------------------------------

void TableView::pressBegan(Vec2 containerPoint) {
    long i = cellIndexAt(containerPoint);
    if (i < 0) return;
    TableViewCell* c = cellAtIndex(static_cast<unsigned>(i));
    if (!c) return;
    touched_ = c;
    if (tableDelegate_) tableDelegate_->tableCellHighlight(this, c);
}

void TableView::pressCancelled() { unhighlight(); }

void TableView::unhighlight() {
    if (!touched_) return;
    // Taken out of touched_ before the call, so a delegate that triggers another unhighlight does
    // not get a second notice, and the local reference keeps the cell alive meanwhile.
    Ptr<TableViewCell> c = std::move(touched_);
    if (tableDelegate_) tableDelegate_->tableCellUnhighlight(this, c.get());
}

void TableView::pressEnded(Vec2 containerPoint) {
    if (!touched_) return;
    // Copied first because unhighlight empties touched_. The delegate may reload during that call,
    // so the cell's parent and row are checked again before the tap is reported.
    Ptr<TableViewCell> c = touched_;
    unhighlight();
    // Still the same live row under the finger.
    if (c->getParent() == container_.get() && cellIndexAt(containerPoint) == static_cast<long>(c->getIdx()) &&
        tableDelegate_)
        tableDelegate_->tableCellTouched(this, c.get());
}

}  // namespace kite
