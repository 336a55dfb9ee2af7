#pragma once
// The game's own question banks (one "<Chapter>Questions.json" per chapter, ten levels of
// questions of rising difficulty), loaded once at start and read-only afterwards, and the
// server's category ids: one id per multiplayer topic and the two mixed-bag lists.

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace qvs {

struct BankQuestion {
    std::string question, a, b, c, d, correct, image;
    int chapter = 0;
};

class QuestionBank {
public:
    static constexpr int kChapters = 16;

    // Reads every chapter file found in dir; false when none could be read.
    bool load(const std::string& dir, std::string& error);

    // The chapters a "categoryId" value asks for: one topic id, a list of topic ids, or one
    // of the two mixed-bag lists. False for anything else (unknown ids, empty items).
    bool chaptersFor(std::string_view categoryIds, std::vector<int>& chapters) const;
    // Whether a challenge may carry this category id ("" and "111" are the mixed bags).
    static bool isGameCategory(std::string_view categoryId);
    // A game category id (as isGameCategory accepts) as the list getquestions takes.
    static std::string requestFor(std::string_view categoryId);

    // n different questions of the chapters at difficulty 1 (easy), 2 or 3 (hard), in
    // random order; fewer when the banks hold fewer.
    std::vector<const BankQuestion*> draw(const std::vector<int>& chapters, int difficulty, int n,
                                          std::mt19937_64& rng) const;

    bool loaded(int chapter) const { return chapter >= 0 && chapter < kChapters && !levels_[chapter][0].empty(); }
    int chaptersLoaded() const;
    static const char* chapterName(int chapter);

private:
    // [chapter][level] → questions
    std::array<std::array<std::vector<BankQuestion>, 10>, kChapters> levels_;
};

}  // namespace qvs
