#pragma once
// The question banks: 16 chapters of 10 levels of 15 questions, generated from the rules.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "Content/questions/rules/Question.h"

namespace qvq {

constexpr int kChapterCount = 16;
constexpr int kLevelCount = 10;
constexpr int kQuestionsPerLevel = 15;

// Internal chapter names in chapter order; the bank file of a chapter is its name followed
// by "Questions.json".
const std::array<std::string_view, kChapterCount>& chapterNames();
std::string bankFileName(int chapter);

// Directory under the resources (inside every resolution bucket) holding question pictures.
inline constexpr std::string_view kPictureDirectory = "Geometry Images";

using LevelQuestions = std::vector<Question>;
using ChapterBank = std::array<LevelQuestions, kLevelCount>;

// The 15 questions of a level (0-based chapter and level). Always the same for the same
// arguments.
LevelQuestions generateLevel(int chapter, int level);
ChapterBank generateChapter(int chapter);

// The bank as the game reads it: {"Levels": [{"Questions": [{...}, ...]}, ...]}, pretty
// printed with four-space indentation.
std::string bankJson(const ChapterBank& bank);

}  // namespace qvq
