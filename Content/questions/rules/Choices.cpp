/*
 * Turns a correct value and a list of candidate mistakes into four button texts. The candidates
 * pass one filter that applies the rules and compares value and written text with what has already
 * been accepted; three survivors are drawn at random, and generic near misses go through the same
 * filter when fewer remain. The question's format must be set before the call, because both the
 * filter and the texts depend on it. On failure the answers and the correct index stay as they
 * were.
 */
#include "Content/questions/rules/Choices.h"

#include <algorithm>

namespace qvq {

namespace {

// Two answers that say the same thing: equal numbers, equivalent ratios (2:3 and 4:6),
// the same pair in either order.
bool sameValue(const Value& a, const Value& b, AnswerStyle style) {
    if (a.size() != b.size()) {
        return false;
    }
    if (style == AnswerStyle::Ratio) {
        // a0:a1:... and b0:b1:... are equivalent when every cross product agrees.
        for (std::size_t i = 1; i < a.size(); ++i) {
            // Comparing each part against the first one is enough: 2:3 and 4:6 agree because 2 × 6
            // = 4 × 3, while 2:3 and 4:5 give 10 against 12.
            if (a[0] * b[i] != a[i] * b[0]) {
                return false;
            }
        }
        return true;
    }
    if (style == AnswerStyle::Pair) {
        // Sorted copies make "3 and 5" equal to "5 and 3" without changing the order in which
        // either value is written.
        Value x = a;
        Value y = b;
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        return x == y;
    }
    return a == b;
}

// Near misses any question can fall back on: a step of the answer's last digit, of ten
// times that, and neighbours of each part of a pair.
std::vector<Value> nearMisses(const Value& correct, const AnswerFormat& f) {
    std::vector<Value> out;
    if (correct.size() == 1) {
        const Rational& c = correct[0];
        Rational step(1);
        if (f.style == AnswerStyle::Number) {
            // The finer of the answer's own digits and the fixed places sets the step: 2.5 written
            // freely steps by 0.1, but by 0.01 when two places are fixed.
            int places = std::max(c.decimalPlaces(), f.places);
            for (int i = 0; i < places; ++i) {
                step = step / Rational(10);
            }
        } else if (f.style == AnswerStyle::Fraction || f.style == AnswerStyle::Mixed) {
            // For 3/4 the neighbours are 4/4, 2/4, 3/5, 3/3 and 5/4; those that come out whole are
            // refused later by the filter.
            if (!c.isInteger()) {
                out.push_back({Rational(c.num() + 1, c.den())});
                out.push_back({Rational(c.num() - 1, c.den())});
                out.push_back({Rational(c.num(), c.den() + 1)});
                // A denominator of 2 is left alone here, since one less would give a whole number.
                if (c.den() > 2) {
                    out.push_back({Rational(c.num(), c.den() - 1)});
                }
                out.push_back({Rational(c.num() + 2, c.den())});
                step = Rational(1, c.den());
            }
        }
        // The order counts: small steps come first because the caller takes these from the front
        // and shuffles just the first four.
        for (int k : {1, -1, 2, -2, 10, -10, 3, -3, 5, -5, 20, -20, 100, -100}) {
            out.push_back({c + step * Rational(k)});
        }
        return out;
    }
    for (int k : {1, -1, 2, -2, 3, -3}) {
        // The index is unsigned, so it is tested before it is lowered. The last part moves first:
        // 2:3 gives 2:4, 3:3, 2:2, 1:3.
        for (std::size_t part = correct.size(); part-- > 0;) {
            Value v = correct;
            v[part] = v[part] + Rational(k);
            out.push_back(v);
        }
    }
    return out;
}

}  // namespace

bool placeAnswers(Question& q, const Value& correct, const std::vector<Value>& wrong, Random& rng,
                  ChoiceRules rules) {
    auto correctText = formatAnswer(correct, q.format);
    if (!correctText || correctText->size() > kAnswerMaxBytes) {
        return false;
    }
    // Wrong answers may take 12 bytes, or as many as the correct text if that is longer, so a
    // 14-byte answer can have 14-byte rivals.
    const std::size_t limit = std::max(kAnswerComfortBytes, correctText->size());

    std::vector<Value> taken{correct};
    std::vector<std::string> texts{*correctText};
    // The filter reads both lists by reference, so whatever is accepted must be added to them
    // before the next candidate is tested. The text is written only on success.
    auto usable = [&](const Value& v, std::string& text) {
        if (v.size() != correct.size()) {
            return false;
        }
        const bool fractional = q.format.style == AnswerStyle::Fraction || q.format.style == AnswerStyle::Mixed;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const Rational& r = v[i];
            if ((!rules.allowNegative && r.isNegative()) || (rules.wholeOnly && !r.isInteger())) {
                return false;
            }
            // Wrong answers to a fraction question are fractions too.
            if (fractional && r.isInteger() && !correct[i].isInteger()) {
                return false;
            }
        }
        for (const Value& t : taken) {
            if (sameValue(t, v, q.format.style)) {
                return false;
            }
        }
        auto s = formatAnswer(v, q.format);
        if (!s || s->size() > limit || std::find(texts.begin(), texts.end(), *s) != texts.end()) {
            return false;
        }
        text = *s;
        return true;
    };

    // The rule's own mistakes first: three of them at random, so the same question type
    // does not always offer the same traps.
    std::vector<std::pair<Value, std::string>> pool;
    for (const Value& v : wrong) {
        std::string s;
        if (usable(v, s)) {
            pool.emplace_back(v, s);
            taken.push_back(v);
            texts.push_back(s);
        }
    }
    rng.shuffle(pool);
    if (pool.size() > 3) {
        pool.resize(3);
    }
    // Both lists are rebuilt to match the cut pool, because the fallback below filters against
    // them.
    taken.assign(1, correct);
    texts.assign(1, *correctText);
    for (const auto& [v, s] : pool) {
        taken.push_back(v);
        texts.push_back(s);
    }
    if (pool.size() < 3 && !rules.exactWrong) {
        std::vector<Value> near = nearMisses(correct, q.format);
        // Keep a little variety among the nearest misses too.
        std::size_t head = std::min<std::size_t>(4, near.size());
        std::vector<Value> first(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(head));
        rng.shuffle(first);
        // The shuffled copy goes back into the first places; the wider steps keep their order and
        // serve when the nearest ones are refused.
        std::copy(first.begin(), first.end(), near.begin());
        for (const Value& v : near) {
            if (pool.size() == 3) {
                break;
            }
            std::string s;
            if (usable(v, s)) {
                pool.emplace_back(v, s);
                taken.push_back(v);
                texts.push_back(s);
            }
        }
    }
    if (pool.size() < 3) {
        return false;
    }
    q.correct = rng.rangeInt(0, 3);
    std::size_t next = 0;
    for (int i = 0; i < 4; ++i) {
        // The pool index moves on only where the correct answer does not stand, so the three wrong
        // texts fill the three other places.
        q.answers[static_cast<std::size_t>(i)] = i == q.correct ? *correctText : pool[next++].second;
    }
    return true;
}

bool placeAnswers(Question& q, const Rational& correct, const std::vector<Rational>& wrong,
                  Random& rng, ChoiceRules rules) {
    std::vector<Value> w;
    w.reserve(wrong.size());
    for (const Rational& r : wrong) {
        w.push_back({r});
    }
    return placeAnswers(q, Value{correct}, w, rng, rules);
}

}  // namespace qvq
