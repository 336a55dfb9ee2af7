#pragma once
// TableView: a one-direction scroll view of cells supplied by a data source. Only the
// cells inside the view exist; cells that scroll out go to a small reuse pool that the
// data source may draw from (dequeueCell) when asked for the next one.

#include <climits>
#include <vector>

#include "base/Ptr.h"
#include "widgets/ScrollView.h"

namespace kite {

class TableView;

class TableViewCell : public Node {
public:
    static constexpr unsigned kInvalidIndex = UINT_MAX;
    static TableViewCell* create();
    bool init() override;  // anchor (0, 0): the table places the bottom-left corner
    // The row this cell shows; kInvalidIndex while it is in the reuse pool.
    unsigned getIdx() const { return idx_; }
    void setIdx(unsigned i) { idx_ = i; }
    void reset() { idx_ = kInvalidIndex; }

private:
    unsigned idx_ = kInvalidIndex;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    // One size for every cell (used by the default tableCellSizeForIndex).
    virtual Size cellSizeForTable(TableView* table) { return {}; }
    virtual Size tableCellSizeForIndex(TableView* table, unsigned idx) { return cellSizeForTable(table); }
    // A cell for row idx: from table->dequeueCell() or newly created (autoreleased).
    virtual TableViewCell* tableCellAtIndex(TableView* table, unsigned idx) = 0;
    virtual unsigned numberOfCellsInTableView(TableView* table) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // A tap (a touch that began and ended on the cell without dragging).
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) {}
    // A touch went down on the cell / left it (drag, cancel or the end of a tap).
    virtual void tableCellHighlight(TableView* table, TableViewCell* cell) {}
    virtual void tableCellUnhighlight(TableView* table, TableViewCell* cell) {}
    // The cell scrolled out (or the data reloaded) and goes to the reuse pool.
    virtual void tableCellWillRecycle(TableView* table, TableViewCell* cell) {}
};

// Vertical tables only: where row 0 sits. Horizontal tables run left to right.
enum class TableFillOrder { TopDown, BottomUp };

class TableView : public ScrollView {
public:
    // Cells come only after reloadData (or the first time the table enters the stage).
    static TableView* create(TableViewDataSource* dataSource, Size viewSize);
    bool initWithDataSource(TableViewDataSource* dataSource, Size viewSize);

    // Neither is retained (usually the screen that owns the table).
    void setDataSource(TableViewDataSource* d) { dataSource_ = d; }
    TableViewDataSource* getDataSource() const { return dataSource_; }
    void setTableDelegate(TableViewDelegate* d);
    TableViewDelegate* getTableDelegate() const { return tableDelegate_; }
    // Horizontal or Vertical (Both means Vertical); reloads.
    void setDirection(ScrollDirection d) override;
    void setVerticalFillOrder(TableFillOrder o);
    TableFillOrder getVerticalFillOrder() const { return fillOrder_; }

    // Asks the data source again for the count, the sizes and the visible cells. Keeps
    // the distance scrolled from the first row (clamped to the new range).
    void reloadData();
    // Re-asks the data source for one row if it is visible.
    void updateCellAtIndex(unsigned idx);
    // A cell from the reuse pool, or nullptr when it is empty. Meant for tableCellAtIndex:
    // the table holds it until the pass that asked for a cell is over.
    TableViewCell* dequeueCell();
    // The live cell of row idx, or nullptr when the row is not visible.
    TableViewCell* cellAtIndex(unsigned idx) const;

    unsigned getNumberOfCells() const { return count_; }
    // Bottom-left corner of row idx in the container.
    Vec2 cellPosition(unsigned idx) const;
    // The row under a point of the container, or -1.
    long cellIndexAt(Vec2 containerPoint) const;
    // First and last visible rows for a content offset; false when none is visible.
    bool visibleRange(Vec2 offset, unsigned& first, unsigned& last) const;

    // Live cells in row order, and the reuse pool size (tests, diagnostics).
    const std::vector<Ptr<TableViewCell>>& usedCells() const { return used_; }
    std::size_t reusePoolSize() const { return pool_.size(); }

    void onEnter() override;

protected:
    void didScroll() override;
    void pressBegan(Vec2 containerPoint) override;
    void pressCancelled() override;
    void pressEnded(Vec2 containerPoint) override;
    void restingRange(Vec2& lo, Vec2& hi) const override;

    bool vertical() const { return direction_ != ScrollDirection::Horizontal; }
    // Distance along the scrolling axis from where row 0 starts.
    long indexAtDistance(double d) const;
    void recomputePositions();
    void updateCells();
    TableViewCell* makeCell(unsigned idx);
    void recycle(TableViewCell* cell);
    void unhighlight();

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* tableDelegate_ = nullptr;
    TableFillOrder fillOrder_ = TableFillOrder::TopDown;
    unsigned count_ = 0;
    // count_ + 1 starts along the axis; the last is the total. Summed in double: a float
    // drifts by whole rows over a million of them.
    std::vector<double> positions_;
    std::vector<Ptr<TableViewCell>> used_, scratch_, pool_, lent_;
    std::size_t poolLimit_ = 4;
    bool loaded_ = false, updating_ = false;
    Ptr<TableViewCell> touched_;
};

}  // namespace kite
