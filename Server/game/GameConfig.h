#pragma once
// The questions of a game as the client sends them ("gameConfig"): exactly the JSON the
// game writes, {"Questions":[{"question","Answer_A","Answer_B","Answer_C","Answer_D",
// "CorrectAnswer","ImagePath"}, ...]} with six to ten question objects of bounded length
// whose correct answer is one of the four, at least six of them real: objects whose seven
// texts are all empty are unused slots (the friend form sends all ten) and are dropped.
// Anything else is refused.

#include <string>
#include <string_view>
#include <vector>

namespace qvs {

inline constexpr std::size_t kMaxQuestionText = 400;
inline constexpr std::size_t kMaxAnswerText = 64;
inline constexpr std::size_t kMaxImageName = 128;

struct GameQuestion {
    std::string question, a, b, c, d, correct, image;
};

// The questions, or false with a reason.
bool parseGameConfig(std::string_view json, std::vector<GameQuestion>& out, std::string& reason);
// The canonical compact JSON of the questions (what is stored and sent to the opponent).
std::string writeGameConfig(const std::vector<GameQuestion>& questions);

}  // namespace qvs
