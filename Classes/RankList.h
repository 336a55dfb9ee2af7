#pragma once
// One row of a leaderboard as the server sent it: who, their position and the score or the
// number of wins, all as text. Rows are shown in the order received and never sorted.

#include <string>

#include "base/Object.h"

class RankList : public kite::Object {
public:
    // An autoreleased row. value and valueText are the same text (the score or the wins).
    static RankList* create(const std::string& userId, const std::string& rank, const std::string& name,
                            const std::string& value, const std::string& valueText);
    bool init(const std::string& userId, const std::string& rank, const std::string& name,
              const std::string& value, const std::string& valueText);

    // Fields in declaration order.
    std::string name;
    std::string rank;       // the server's position text
    std::string valueText;  // the score (single player) or the wins (multiplayer)
    std::string value;      // the same text; the engine has no string object to hold it
    std::string userId;
};
