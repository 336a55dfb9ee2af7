/*
 * Reads chapter files into a table by chapter and level, translates category ids to chapter
 * indexes, and draws random distinct questions. A game's own category id passes through requestFor
 * and chaptersFor before draw. The pointers draw returns lead into the table, so they hold only
 * while the bank lives and load is not run again. Files and questions that cannot be used are
 * skipped, and loading fails only when no chapter counts as loaded.
 */
#include "Server/game/QuestionBank.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <tuple>
#include <sstream>

#include <rapidjson/document.h>

#include "Server/Log.h"

namespace qvs {

namespace {

// Internal chapter names in the game's chapter order.
const char* const kChapterNames[QuestionBank::kChapters] = {
    "Addition", "Subtraction", "Multiplication", "Division", "MixBag1",    "MixBag2",   "Decimal", "Fraction",
    "Algebra",  "Measurement", "Roots",          "Geometry", "Percentage", "Ratio",     "Exponent", "Sequence"};

// These index kChapterNames and must follow any reordering there, as must the chapters in kTopics.
constexpr int kMixBag1 = 4;
constexpr int kMixBag2 = 5;

struct TopicId {
    const char* id;
    int chapter;
};
const TopicId kTopics[] = {{"4", 0},   {"5", 1},   {"7", 2},   {"8", 3},   {"10", 7},  {"11", 6},  {"12", 8},
                           {"14", 12}, {"15", 13}, {"16", 11}, {"17", 14}, {"18", 10}, {"19", 15}, {"20", 9}};

constexpr std::string_view kMixedList1 = "1,2,3,4,5,6,7";
constexpr std::string_view kMixedList2 = "8,9,10,11,12,13,14,15";

int topicChapter(std::string_view id) {
    for (const auto& t : kTopics)
        if (id == t.id) return t.chapter;
    return -1;
}

// Levels 1-3 are easy, 4-7 medium, 8-10 hard.
void levelsFor(int difficulty, int& first, int& last) {
    // The results are zero-based indexes, one below the level numbers: medium is 3 to 6. Any
    // difficulty other than 1 or 2 is treated as hard.
    if (difficulty == 1) {
        first = 0;
        last = 2;
    } else if (difficulty == 2) {
        first = 3;
        last = 6;
    } else {
        first = 7;
        last = 9;
    }
}

std::string member(const rapidjson::Value& q, const char* name) {
    auto it = q.FindMember(name);
    // A missing or non-string member reads as empty, which makes load drop a question without text
    // or correct answer.
    if (it == q.MemberEnd() || !it->value.IsString()) return {};
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

}  // namespace

const char* QuestionBank::chapterName(int chapter) {
    return chapter >= 0 && chapter < kChapters ? kChapterNames[chapter] : "";
}

int QuestionBank::chaptersLoaded() const {
    int n = 0;
    for (int i = 0; i < kChapters; ++i) n += loaded(i) ? 1 : 0;
    return n;
}

bool QuestionBank::load(const std::string& dir, std::string& error) {
    for (int ch = 0; ch < kChapters; ++ch) {
        std::string path = dir + "/" + kChapterNames[ch] + "Questions.json";
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            log::warn("question_bank_missing", {{"file", path}});
            continue;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("Levels") || !doc["Levels"].IsArray()) {
            log::warn("question_bank_damaged", {{"file", path}});
            continue;
        }
        const auto& levels = doc["Levels"];
        // Levels beyond ten are ignored, since the table has ten slots. An unusable level is
        // passed over without shifting the later ones, so their difficulty stays right.
        for (rapidjson::SizeType l = 0; l < levels.Size() && l < 10; ++l) {
            if (!levels[l].IsObject() || !levels[l].HasMember("Questions") || !levels[l]["Questions"].IsArray())
                continue;
            for (const auto& q : levels[l]["Questions"].GetArray()) {
                if (!q.IsObject()) continue;
                BankQuestion b{member(q, "question"), member(q, "Answer-A"),      member(q, "Answer-B"),
                               member(q, "Answer-C"), member(q, "Answer-D"),      member(q, "CorrectAnswer"),
                               member(q, "ImagePath"), ch};
                if (b.question.empty() || b.correct.empty()) continue;
                levels_[ch][l].push_back(std::move(b));
            }
        }
    }
    if (chaptersLoaded() == 0) {
        error = "no question bank could be read from " + dir;
        return false;
    }
    return true;
}

bool QuestionBank::chaptersFor(std::string_view ids, std::vector<int>& chapters) const {
    chapters.clear();
    while (!ids.empty() && ids.back() == ',') ids.remove_suffix(1);  // "4," as a list of one
    // The mixed lists match as whole text and must come first: items such as "1" are no topics, so
    // the loop below would refuse them.
    if (ids == kMixedList1) {
        chapters.push_back(kMixBag1);
        return true;
    }
    if (ids == kMixedList2) {
        chapters.push_back(kMixBag2);
        return true;
    }
    if (ids.empty()) return false;
    while (!ids.empty()) {
        auto comma = ids.find(',');
        std::string_view one = ids.substr(0, comma);
        // "4,11,4" gives chapters 0 and 6, the repeat being dropped; "4,,5" fails because an empty
        // item matches no topic. On failure chapters may still hold the items read so far.
        int ch = topicChapter(one);
        if (ch < 0) return false;
        if (std::find(chapters.begin(), chapters.end(), ch) == chapters.end()) chapters.push_back(ch);
        if (comma == std::string_view::npos) break;
        ids.remove_prefix(comma + 1);
        if (ids.empty()) return false;
    }
    return true;
}

// Takes a single id, unlike chaptersFor, so a list such as "4,5" is refused.
bool QuestionBank::isGameCategory(std::string_view id) { return id.empty() || id == "111" || topicChapter(id) >= 0; }

std::string QuestionBank::requestFor(std::string_view id) {
    if (id.empty()) return std::string(kMixedList1);
    if (id == "111") return std::string(kMixedList2);
    return std::string(id);
}

std::vector<const BankQuestion*> QuestionBank::draw(const std::vector<int>& chapters, int difficulty, int n,
                                                    std::mt19937_64& rng) const {
    int first = 0, last = 0;
    levelsFor(difficulty, first, last);
    std::vector<const BankQuestion*> pool;
    for (int ch : chapters) {
        if (ch < 0 || ch >= kChapters) continue;
        for (int l = first; l <= last; ++l)
            for (const auto& q : levels_[ch][l]) pool.push_back(&q);
    }
    // A Fisher-Yates shuffle, stopped once n questions of different content are in front:
    // the banks repeat some questions from level to level.
    std::vector<const BankQuestion*> out;
    // Answer choices are left out of the key, so the same question with its choices in another
    // order counts once. The views point into the bank, which outlives the set.
    std::set<std::tuple<std::string_view, std::string_view, std::string_view>> seen;
    for (std::size_t i = 0; i < pool.size() && static_cast<int>(out.size()) < n; ++i) {
        // Position i is settled by a pick from what remains; a repeat uses up its position without
        // being handed out. With an empty pool the loop never runs, so size() - 1 cannot wrap.
        std::uniform_int_distribution<std::size_t> pick(i, pool.size() - 1);
        std::swap(pool[i], pool[pick(rng)]);
        const BankQuestion* q = pool[i];
        if (seen.emplace(q->question, q->image, q->correct).second) out.push_back(q);
    }
    return out;
}

}  // namespace qvs
