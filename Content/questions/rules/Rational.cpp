/*
 * Exact fraction arithmetic in which each result is kept in lowest terms with a positive
 * denominator. Sum, product and quotient form their raw numerator and denominator in 128 bits and
 * hand them to make, which reduces them before narrow brings them back to 64 bits; subtraction and
 * power are built on those operators. Comparison, floor and decimalPlaces rely on that normal
 * form.
 */
#include "Content/questions/rules/Rational.h"

#include <cassert>
#include <cstdlib>

namespace qvq {

namespace {

// INT64_MIN is refused along with larger magnitudes, so a numerator from here can be negated
// within 64 bits.
std::int64_t narrow(__int128 v) {
    assert(v <= INT64_MAX && v >= -INT64_MAX && "question arithmetic overflowed");
    return static_cast<std::int64_t>(v);
}

Rational make(__int128 n, __int128 d) {
    assert(d != 0);
    if (d < 0) {
        n = -n;
        d = -d;
    }
    __int128 a = n < 0 ? -n : n;
    __int128 b = d;
    while (b != 0) {
        __int128 t = a % b;
        a = b;
        b = t;
    }
    // For n = 0 the loop leaves a = d, so zero ends up as 0/1.
    if (a > 1) {
        n /= a;
        d /= a;
    }
    return Rational(narrow(n), narrow(d));
}

}  // namespace

std::int64_t gcd64(std::int64_t a, std::int64_t b) {
    a = std::llabs(a);
    b = std::llabs(b);
    while (b != 0) {
        std::int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

Rational::Rational(std::int64_t n, std::int64_t d) {
    assert(d != 0);
    if (d < 0) {
        n = -n;
        d = -d;
    }
    std::int64_t g = gcd64(n, d);
    if (g > 1) {
        n /= g;
        d /= g;
    }
    num_ = n;
    den_ = d;
}

std::int64_t Rational::floor() const {
    std::int64_t q = num_ / den_;
    // Division truncates towards zero: -7/4 gives -1 with remainder -3, so one more step down
    // reaches -2.
    if (num_ % den_ != 0 && num_ < 0) {
        --q;
    }
    return q;
}

int Rational::decimalPlaces() const {
    std::int64_t d = den_;
    int twos = 0;
    int fives = 0;
    while (d % 2 == 0) {
        d /= 2;
        ++twos;
    }
    while (d % 5 == 0) {
        d /= 5;
        ++fives;
    }
    // For 3/40 the factors 2, 2, 2 and 5 leave 1, and the larger count, 3, fits 0.075; 1/3 leaves
    // 3 and gives -1.
    if (d != 1) {
        return -1;
    }
    return twos > fives ? twos : fives;
}

Rational operator+(const Rational& a, const Rational& b) {
    return make(static_cast<__int128>(a.num_) * b.den_ + static_cast<__int128>(b.num_) * a.den_,
                static_cast<__int128>(a.den_) * b.den_);
}

Rational operator-(const Rational& a, const Rational& b) {
    return a + (-b);
}

Rational operator*(const Rational& a, const Rational& b) {
    return make(static_cast<__int128>(a.num_) * b.num_, static_cast<__int128>(a.den_) * b.den_);
}

Rational operator/(const Rational& a, const Rational& b) {
    assert(b.num_ != 0 && "division by zero in a question");
    return make(static_cast<__int128>(a.num_) * b.den_, static_cast<__int128>(a.den_) * b.num_);
}

bool operator<(const Rational& a, const Rational& b) {
    // Cross-multiplying keeps the direction of the comparison only because both denominators are
    // positive.
    return static_cast<__int128>(a.num_) * b.den_ < static_cast<__int128>(b.num_) * a.den_;
}

std::string Rational::debugString() const {
    if (den_ == 1) {
        return std::to_string(num_);
    }
    return std::to_string(num_) + "/" + std::to_string(den_);
}

Rational power(const Rational& base, int exponent) {
    Rational result(1);
    int n = exponent < 0 ? -exponent : exponent;
    for (int i = 0; i < n; ++i) {
        result *= base;
    }
    if (exponent < 0) {
        return Rational(1) / result;
    }
    return result;
}

}  // namespace qvq
