#include "Content/questions/rules/Breaks.h"

#include <array>
#include <vector>

namespace qvq {

namespace {

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = text.find(' ', start);
        out.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) {
            return out;
        }
        start = p + 1;
    }
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Trailing punctuation of a sentence does not change what a word is.
std::string_view withoutTrailingPunctuation(std::string_view w) {
    while (!w.empty() && (w.back() == '.' || w.back() == ',' || w.back() == '?' || w.back() == '!')) {
        w.remove_suffix(1);
    }
    return w;
}

bool isUnit(std::string_view w) {
    static const std::string_view units[] = {"mm",          "cm",          "km",          "kg",
                                             "ml",          "min",         "cm\xC2\xB2", "cm\xC2\xB3",
                                             "m\xC2\xB2",  "m\xC2\xB3",  "km\xC2\xB2", "mm\xC2\xB2",
                                             "km/h",        "m",           "g",           "l"};
    w = withoutTrailingPunctuation(w);
    for (std::string_view u : units) {
        if (w == u) {
            return true;
        }
    }
    return false;
}

// Numbers, operators, the unknown, letters standing for numbers ("x", "2a", "7^n") and
// units. A word with two letters in a row is a word of the sentence ("is", "7th").
bool isMathWord(const std::string& w) {
    if (w.empty()) {
        return false;
    }
    if (isUnit(w)) {
        return true;
    }
    static const std::array<std::string_view, 11> symbols = {
        "\xC3\x97", "\xC3\xB7", "\xC2\xB2", "\xC2\xB3", "\xC2\xB0", "\xE2\x88\x9A", "\xCF\x80", "\xE2\x88\x92",
        "\xE2\x80\xA6", "\xE2\x89\xA4", "\xE2\x89\xA5"};
    bool letterBefore = false;
    for (std::size_t i = 0; i < w.size();) {
        const char c = w[i];
        if (isAsciiLetter(c)) {
            if (letterBefore) {
                return false;
            }
            letterBefore = true;
            ++i;
            continue;
        }
        letterBefore = false;
        if ((c >= '0' && c <= '9') || std::string_view("+-=?<>()/.,:%$^*!").find(c) != std::string_view::npos) {
            ++i;
            continue;
        }
        bool known = false;
        for (std::string_view s : symbols) {
            if (w.compare(i, s.size(), s) == 0) {
                i += s.size();
                known = true;
                break;
            }
        }
        if (!known) {
            return false;
        }
    }
    return true;
}

// Words that act as an operator between two numbers ("5 more than 8", "3/4 of 16").
int operatorWordsAt(const std::vector<std::string>& ws, std::size_t i) {
    static const std::array<std::array<std::string_view, 2>, 9> phrases = {{
        {"more", "than"}, {"less", "than"}, {"divided", "by"}, {"out", "of"},
        {"of", ""}, {"by", ""}, {"and", ""}, {"to", ""}, {"times", ""},
    }};
    for (const auto& p : phrases) {
        const std::size_t n = p[1].empty() ? 1 : 2;
        if (i + n > ws.size()) {
            continue;
        }
        bool match = true;
        for (std::size_t k = 0; k < n; ++k) {
            match = match && ws[i + k] == p[k];
        }
        if (match) {
            return static_cast<int>(n);
        }
    }
    return 0;
}

std::size_t codePointCount(const std::string& w) {
    std::size_t n = 0;
    for (char c : w) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// A lone letter may be a variable ("a = 5"), a unit ("4 l") or a word of the sentence
// ("A $400 price", "I think"): only a lower-case one next to an operator, a unit or (as a
// unit) after a number counts as part of an expression.
bool isLoneLetter(const std::string& w) {
    std::string_view v = withoutTrailingPunctuation(w);
    return v.size() == 1 && isAsciiLetter(v[0]);
}

bool isOperatorWord(const std::string& w) {
    if (w.empty() || isUnit(w)) {
        return false;
    }
    for (char c : w) {
        if ((c >= '0' && c <= '9') || isAsciiLetter(c)) {
            return false;
        }
    }
    return isMathWord(w);
}

bool isVariable(const std::string& w) {
    return isLoneLetter(w) && w[0] >= 'a' && w[0] <= 'z';
}

bool joined(const std::string& a, const std::string& b) {
    if (isLoneLetter(a) || isLoneLetter(b)) {
        return (isVariable(a) && (isOperatorWord(b) || isUnit(b))) || (isOperatorWord(a) && isVariable(b)) ||
               (isMathWord(a) && !isLoneLetter(a) && isUnit(b));
    }
    return isMathWord(a) && isMathWord(b);
}

}  // namespace

std::string keepExpressionsTogether(const std::string& text) {
    const std::vector<std::string> ws = words(text);
    // glue[i]: the space after word i may not break.
    std::vector<bool> glue(ws.size(), false);
    for (std::size_t i = 0; i + 1 < ws.size(); ++i) {
        if (joined(ws[i], ws[i + 1])) {
            glue[i] = true;
            continue;
        }
        if (!isMathWord(ws[i]) || isLoneLetter(ws[i])) {
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(operatorWordsAt(ws, i + 1));
        if (n > 0 && i + n + 1 < ws.size() && isMathWord(ws[i + n + 1]) && !isLoneLetter(ws[i + n + 1])) {
            for (std::size_t k = i; k <= i + n; ++k) {
                glue[k] = true;
            }
        }
    }
    // A short last word alone on a line reads as a stray: "x?" belongs to "is".
    if (ws.size() >= 2 && !ws[ws.size() - 2].empty() && isMathWord(ws.back()) &&
        codePointCount(ws.back()) <= 4) {
        glue[ws.size() - 2] = true;
    }
    std::string out;
    out.reserve(text.size() + ws.size());
    for (std::size_t i = 0; i < ws.size(); ++i) {
        out += ws[i];
        if (i + 1 < ws.size()) {
            out += glue[i] ? std::string(kNoBreakSpace) : std::string(" ");
        }
    }
    return out;
}

}  // namespace qvq
