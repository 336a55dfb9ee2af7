#pragma once
// Where a question text may break across lines. The quiz wraps its question label at
// spaces; an expression split over two lines ("13 +" / "? = 49") is hard to read, so the
// spaces inside expressions become no-break spaces (U+00A0), which the label keeps on one
// line and draws as ordinary spaces.

#include <string>
#include <string_view>

namespace qvq {

inline constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// The text with a no-break space wherever a break would split an expression: between two
// mathematical words ("13", "+", "?", "2a", "3/4,", "cm²"), across a short verbal operator
// between two of them ("4 more than 1?", "35% of 280"), and before a short mathematical
// last word ("is x?"). Other spaces stay as they are.
std::string keepExpressionsTogether(const std::string& text);

}  // namespace qvq
