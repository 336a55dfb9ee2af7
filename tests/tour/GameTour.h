#pragma once
// What every game entry of the tour does first: a fresh game launched for the frame as the
// host does, with the tour's private writable directory (no progress file, empty settings),
// HTTP through a scripted transport that answers nothing (offline, no network touched) and
// the banner height a phone of that width reports.

#include "tour/Tour.h"

class QVGameManager;

namespace qvtour {

// Shuts down whatever the previous entry left, launches the game for `f` and returns its
// manager (nullptr if the launch made none).
QVGameManager* launchGame(const Frame& f);

}  // namespace qvtour
