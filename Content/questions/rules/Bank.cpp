/*
 * Builds the question bank of a chapter and turns it into JSON text. For each slot of a level the
 * chapter's rule is called until it yields a question that passes the size and answer checks and
 * does not repeat an earlier one. All slots of a level share one generator seeded from chapter and
 * level, so a change to one rule's draws also alters the later questions of that level. Chapters,
 * levels and slots count from 0 here, while the rules and picture names use levels from 1.
 */
#include "Content/questions/rules/Bank.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <set>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "Content/questions/rules/Breaks.h"
#include "Content/questions/rules/Rules.h"

namespace qvq {

namespace {

// Indexed by chapter, so the order must match chapterNames(); swapping entries in one list alone
// would store questions under another chapter's name.
const std::array<QuestionRule, kChapterCount> kRules = {
    additionQuestion, subtractionQuestion, multiplicationQuestion, divisionQuestion,
    mixBag1Question,  mixBag2Question,     decimalQuestion,        fractionQuestion,
    algebraQuestion,  measurementQuestion, rootsQuestion,          geometryQuestion,
    percentageQuestion, ratioQuestion,     exponentQuestion,       sequenceQuestion,
};

// Enough attempts for the pickiest rule; a slot left empty is a bug in its rule, reported
// here and caught by the bank checks.
constexpr int kAttempts = 400;

// Accepts a question only if its texts fit the limits, counted in bytes and not characters, and
// its four answers differ as text. Answers 7, 8, 8, 9 leave three entries in the set and are
// refused.
bool fits(const Question& q) {
    if (q.text.empty() || q.text.size() > kQuestionMaxBytes) {
        return false;
    }
    std::set<std::string> distinct;
    for (const std::string& a : q.answers) {
        if (a.empty() || a.size() > kAnswerMaxBytes) {
            return false;
        }
        distinct.insert(a);
    }
    return distinct.size() == 4 && q.correct >= 0 && q.correct < 4;
}

// Gives lower-case names with numbers from 1: chapter 11, level 0, slot 4 becomes
// "geometry_01_05.png".
std::string pictureName(int chapter, int level, int slot) {
    std::string name(chapterNames()[static_cast<std::size_t>(chapter)]);
    for (char& c : name) {
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%02d_%02d.png", level + 1, slot + 1);
    return name + suffix;
}

}  // namespace

// These names also form the bank file names and picture names, so renaming one renames those
// files. The array is static, so the returned reference stays valid.
const std::array<std::string_view, kChapterCount>& chapterNames() {
    static const std::array<std::string_view, kChapterCount> names = {
        "Addition", "Subtraction", "Multiplication", "Division", "MixBag1",    "MixBag2",
        "Decimal",  "Fraction",    "Algebra",        "Measurement", "Roots",   "Geometry",
        "Percentage", "Ratio",     "Exponent",       "Sequence",
    };
    return names;
}

std::string bankFileName(int chapter) {
    return std::string(chapterNames()[static_cast<std::size_t>(chapter)]) + "Questions.json";
}

// The assert checks the arguments only in builds that keep asserts; the array lookups rely on them
// being in range.
LevelQuestions generateLevel(int chapter, int level) {
    assert(chapter >= 0 && chapter < kChapterCount && level >= 0 && level < kLevelCount);
    Random rng(levelSeed(chapter, level));
    LevelQuestions out;
    std::set<std::string> texts;
    for (int slot = 0; slot < kQuestionsPerLevel; ++slot) {
        bool done = false;
        // Attempts carry on with the same generator. Seeding again for each one would repeat the
        // same refused question.
        for (int attempt = 0; attempt < kAttempts && !done; ++attempt) {
            std::optional<Question> q = kRules[static_cast<std::size_t>(chapter)](level + 1, slot, rng);
            if (q) {
                // Done before the checks, so that the byte limit and the duplicate key apply to
                // the text as it is stored.
                q->text = keepExpressionsTogether(q->text);
            }
            if (!q || !fits(*q)) {
                continue;
            }
            // No question twice in a level. Where the picture or the answers carry the
            // question ("Which number is the largest?") the wording may repeat, but with
            // another answer.
            const std::string key = q->text + "|" + q->correctAnswer();
            if (texts.count(key) != 0) {
                continue;
            }
            if (q->figure) {
                // The name uses the slot, not the position in the result, so it stays the same
                // even if an earlier slot was left empty.
                q->imagePath = pictureName(chapter, level, slot);
            }
            texts.insert(key);
            out.push_back(std::move(*q));
            done = true;
        }
        // An empty slot is reported but not filled, so the level comes back shorter and later
        // questions move up one place.
        if (!done) {
            std::fprintf(stderr, "questions: no question for %s level %d slot %d\n",
                         std::string(chapterNames()[static_cast<std::size_t>(chapter)]).c_str(), level + 1,
                         slot + 1);
        }
    }
    return out;
}

ChapterBank generateChapter(int chapter) {
    ChapterBank bank;
    for (int level = 0; level < kLevelCount; ++level) {
        bank[static_cast<std::size_t>(level)] = generateLevel(chapter, level);
    }
    return bank;
}

// Writes levels and questions in their order in the bank. CorrectAnswer holds the text of the
// right answer, not its letter, and ImagePath is written for every question, with or without a
// picture.
std::string bankJson(const ChapterBank& bank) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetIndent(' ', 4);
    auto member = [&w](const char* key, const std::string& value) {
        w.Key(key);
        // The length is passed explicitly, so the writer does not have to look for a terminating
        // zero.
        w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    };
    w.StartObject();
    w.Key("Levels");
    w.StartArray();
    for (const LevelQuestions& level : bank) {
        w.StartObject();
        w.Key("Questions");
        w.StartArray();
        for (const Question& q : level) {
            w.StartObject();
            member("question", q.text);
            member("Answer-A", q.answers[0]);
            member("Answer-B", q.answers[1]);
            member("Answer-C", q.answers[2]);
            member("Answer-D", q.answers[3]);
            member("CorrectAnswer", q.correctAnswer());
            member("ImagePath", q.imagePath);
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace qvq
