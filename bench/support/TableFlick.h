#pragma once
// A finger flick on a table view through the host's touch entries, as a player would make
// one: the table settles first, then a five-step drag starts a glide, turning back at
// either end so a long benchmark keeps gliding over the rows.

#include "widgets/TableView.h"

namespace qvbench {

struct TableFlick {
    int framePixelsWide = 720, framePixelsHigh = 1280;  // the launched window
    float xInView = 300;      // where along the row the finger goes down, in the view's points
    float turnMargin = 200;   // how near an end the next flick goes the other way
    bool down = true;         // towards higher rows

    void operator()(kite::TableView* table);
};

}  // namespace qvbench
