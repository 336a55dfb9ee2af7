#pragma once
// Question pictures drawn with cairo: navy lines, pastel fills, large labels.

#include <string>

#include "Content/questions/rules/Question.h"

namespace qvq {

// Size of a question picture in design points; the quiz places it between the question
// text and the answer buttons.
constexpr double kPictureWidth = 320.0;
constexpr double kPictureHeight = 170.0;

// The figure as PNG bytes at `scale` pixels per point; empty when cairo fails.
std::string drawFigurePng(const Figure& figure, double scale);

}  // namespace qvq
