/*
 * Keeps two constant tables and searches them from front to back by exact text. Chapters are found
 * by internal name and topics by category id, two separate keys with no link between the tables.
 * The lookups differ on a miss: the chapter lookup returns nullptr, which callers must check,
 * while the topic lookup always gives a name.
 */
#include "Classes/QVChapterList.h"

#include <cstring>

namespace {

// Keep kQVChapterCount equal to the number of rows. Extra rows do not compile, but missing ones
// leave null names at the end, which must not be compared with a std::string.
constexpr std::array<QVChapterInfo, kQVChapterCount> kChapters{{
    {"Addition", "ADDITION", "Chapter_select_screen/addition.png"},
    {"Subtraction", "SUBTRACTION", "Chapter_select_screen/subtraction.png"},
    {"Multiplication", "MULTIPLICATION", "Chapter_select_screen/multiplication.png"},
    {"Division", "DIVISION", "Chapter_select_screen/division.png"},
    {"MixBag1", "MIXED BAG 1", "Chapter_select_screen/mix_bag_1.png"},
    {"MixBag2", "MIXED BAG 2", "Chapter_select_screen/mix_bag_2.png"},
    {"Decimal", "DECIMALS", "Chapter_select_screen/decimals.png"},
    {"Fraction", "FRACTIONS", "Chapter_select_screen/fractions.png"},
    {"Algebra", "ALGEBRA", "Chapter_select_screen/algebra.png"},
    {"Measurement", "MEASUREMENTS", "Chapter_select_screen/measurements.png"},
    {"Roots", "ROOTS", "Chapter_select_screen/roots.png"},
    {"Geometry", "GEOMETRY", "Chapter_select_screen/geometry.png"},
    {"Percentage", "PERCENTAGE", "Chapter_select_screen/percentage.png"},
    {"Ratio", "RATIO", "Chapter_select_screen/ratio.png"},
    {"Exponent", "EXPONENTS", "Chapter_select_screen/exponents.png"},
    {"Sequence", "SEQUENCES", "Chapter_select_screen/sequences.png"},
}};

struct TopicName {
    const char* categoryId;
    const char* displayName;
};

// The first mixed bag has no row, because it is the answer for ids not found here.
constexpr TopicName kTopics[] = {
    {"4", "ADDITION"},      {"5", "SUBTRACTION"}, {"7", "MULTIPLICATION"}, {"8", "DIVISION"},
    {"10", "FRACTIONS"},    {"11", "DECIMALS"},   {"12", "ALGEBRA"},       {"14", "PERCENTAGE"},
    {"15", "RATIO"},        {"16", "GEOMETRY"},   {"17", "EXPONENTS"},     {"18", "ROOTS"},
    {"19", "SEQUENCES"},    {"20", "MEASUREMENTS"}, {"111", "Mixed Bag 2"},
};

}  // namespace

const std::array<QVChapterInfo, kQVChapterCount>& QVChapterList() { return kChapters; }

// The pointer leads into the constant table, so it stays valid and must not be freed.
const QVChapterInfo* QVChapterInfoForName(const std::string& internalName) {
    for (const QVChapterInfo& c : kChapters)
        if (internalName == c.internalName) return &c;
    return nullptr;
}

std::string QVDisplayNameForCategoryId(const std::string& categoryId) {
    for (const TopicName& t : kTopics)
        if (categoryId == t.categoryId) return t.displayName;
    return "Mixed Bag 1";
}
