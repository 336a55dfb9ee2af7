#include "Content/questions/rules/Question.h"

namespace qvq {

namespace {

std::optional<std::string> number(const Rational& v, int places) {
    int needed = v.decimalPlaces();
    // A negative count marks a value without a finite decimal, such as 1/3. With fixed places a
    // longer value is refused, not rounded: 2.345 has no two-place form. Negative places mean no
    // limit.
    if (needed < 0 || (places >= 0 && needed > places)) {
        return std::nullopt;
    }
    std::string s = formatNumber(v);
    if (places > 0) {
        std::size_t dot = s.find('.');
        int have = dot == std::string::npos ? 0 : static_cast<int>(s.size() - dot - 1);
        if (dot == std::string::npos) {
            s += ".";
        }
        // Fills up to the fixed places: 3.5 becomes "3.50" and 3 becomes "3.00". The check above
        // keeps the count from going below zero.
        s.append(static_cast<std::size_t>(places - have), '0');
    }
    return s;
}

bool allWhole(const Value& v) {
    for (const Rational& r : v) {
        if (!r.isInteger()) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> formatAnswer(const Value& v, const AnswerFormat& f) {
    if (v.empty()) {
        return std::nullopt;
    }
    std::string body;
    switch (f.style) {
        case AnswerStyle::Number: {
            if (v.size() != 1) {
                return std::nullopt;
            }
            auto s = number(v[0], f.places);
            if (!s) {
                return std::nullopt;
            }
            body = *s;
            break;
        }
        case AnswerStyle::Fraction:
        case AnswerStyle::Mixed:
            if (v.size() != 1) {
                return std::nullopt;
            }
            body = formatNumber(v[0], f.style == AnswerStyle::Fraction ? NumStyle::Fraction : NumStyle::Mixed);
            break;
        case AnswerStyle::Ratio:
            if (v.size() < 2 || !allWhole(v)) {
                return std::nullopt;
            }
            for (std::size_t i = 0; i < v.size(); ++i) {
                // Ratios need parts above zero, so a near miss such as 0:3 is refused here.
                if (v[i].num() <= 0) {
                    return std::nullopt;
                }
                if (i > 0) {
                    body += ':';
                }
                body += std::to_string(v[i].num());
            }
            break;
        case AnswerStyle::Pair:
            if (v.size() != 2 || !allWhole(v)) {
                return std::nullopt;
            }
            body = std::to_string(v[0].num()) + " and " + std::to_string(v[1].num());
            break;
        case AnswerStyle::Time: {
            if (v.size() != 2 || !allWhole(v)) {
                return std::nullopt;
            }
            std::int64_t h = v[0].num();
            std::int64_t m = v[1].num();
            // Twelve-hour clock: hour 0 and hour 13 are refused, as is minute 60. Below,
            // single-digit minutes get a zero, so 7 and 5 give "7:05".
            if (h < 1 || h > 12 || m < 0 || m > 59) {
                return std::nullopt;
            }
            body = std::to_string(h) + ":" + (m < 10 ? "0" : "") + std::to_string(m);
            break;
        }
        case AnswerStyle::Term: {
            // A zero coefficient has no written form here. With the suffix "x", the coefficients
            // 3, 1 and -1 give "3x", "x" and "-x".
            if (v.size() != 1 || !v[0].isInteger() || v[0].num() == 0) {
                return std::nullopt;
            }
            std::int64_t c = v[0].num();
            body = c == 1 ? "" : c == -1 ? "-" : std::to_string(c);
            break;
        }
    }
    return f.prefix + body + f.suffix;
}

}  // namespace qvq
