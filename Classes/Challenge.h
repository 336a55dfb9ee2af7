#pragma once
// One multiplayer game against one opponent.
//
// Only the topic is here so far: the single-player core reads it to name the topic of the
// game in play. The multiplayer work completes the record (opponent ids and names, turn,
// statuses, winner, both scores, difficulty, questions) and its create(userId, name,
// thumbnail) set-up.

#include <string>

#include "base/Object.h"

class Challenge : public kite::Object {
public:
    // An empty record, autoreleased.
    static Challenge* create() {
        auto* c = new Challenge();
        c->autorelease();
        return c;
    }

    // Server category id of the topic: "" for the first mixed bag, "111" for the second,
    // otherwise a number such as "4".
    std::string categoryId;
};
