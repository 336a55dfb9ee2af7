#pragma once
// The parts of wins_counts, the table that tells how many players have each total of each
// multiplayer period (schema 7 of both backends). A win moves its player from one total to
// the next in both levels; a rank is then the players of the level-0 rows above the
// caller's total, those of the level-1 rows at its total in the blocks before its own, and
// the ties in its own block read from the period's index: a bounded number of rows, however
// many players there are. The migration that filled the table used these same numbers, so
// they never change.

#include "Server/game/Model.h"

namespace qvs::wins {

// Level 0: players by id modulo this, so concurrent wins seldom write the same row.
constexpr Id kShares = 8;
// Level 1: players by blocks of 2^this consecutive ids.
constexpr int kBlockBits = 10;

inline Id share(Id user) { return user % kShares; }
inline Id block(Id user) { return user >> kBlockBits; }
inline Id blockStart(Id user) { return block(user) << kBlockBits; }

}  // namespace qvs::wins
