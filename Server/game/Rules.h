#pragma once
// The game rules the server enforces instead of taking the client's word.

#include <cstdint>

namespace qvs {

// A correct answer scores at most this much (10 points for each of 25 seconds).
inline constexpr int kMaxPointsPerQuestion = 250;
inline constexpr int kMinGameQuestions = 6;
inline constexpr int kMaxGameQuestions = 10;

// The winner of a game from the two stored scores: the higher score, 0 for a draw.
inline std::int64_t decideWinner(std::int64_t challengerId, int challengerScore, std::int64_t answererId,
                                 int answererScore) {
    if (answererScore > challengerScore) return answererId;
    if (answererScore < challengerScore) return challengerId;
    return 0;
}

inline bool scoreInRange(long long score, int questions) {
    return score >= 0 && score <= static_cast<long long>(questions) * kMaxPointsPerQuestion;
}

}  // namespace qvs
