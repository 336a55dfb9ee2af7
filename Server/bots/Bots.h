#pragma once
// Bot players: seeded accounts that take the other side of games so one person can play
// the whole multiplayer loop alone. On every pass each bot answers the games waiting for
// it (older than the delay) with a plausible score, and starts the next game of a series
// it has just finished, so its opponent sees the result and gets a turn.
//
// All state is in the database: a pass on any server process (or two at once) is safe,
// because answering is refused once the move is made.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "Server/game/Model.h"

namespace qvs {

class Clock;
class QuestionBank;
class Store;

class Bots {
public:
    Bots(Store& store, Clock& clock, const QuestionBank& questions, int count, Time delay);

    // Creates the bot accounts that do not exist yet; false when the store fails.
    bool seed();
    // Whether a name is one a bot may be given (letters compared without case, blanks
    // around and between words as one): players may not take them.
    static bool isBotName(std::string_view name);
    // One pass over every bot at the clock's time; the number of games answered or started.
    int runOnce();
    int runOnce(Time now);

    // The score a bot makes on a game: per question a chance to be right and a time taken,
    // both drawn from the seed, so the same game always gets the same score.
    static int plausibleScore(std::uint64_t seed, int difficulty, int questions);

private:
    Store& store_;
    Clock& clock_;
    const QuestionBank& questions_;
    int count_;
    Time delay_;
    std::mutex pass_;
};

}  // namespace qvs
