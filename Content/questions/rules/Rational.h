#pragma once
// Exact fractions for question arithmetic: every answer in the banks is computed without
// floating point, so "0.1 + 0.2" is 0.3 and a fraction answer is always in lowest terms.

#include <cstdint>
#include <string>

namespace qvq {

class Rational {
public:
    constexpr Rational() = default;
    Rational(std::int64_t n) : num_(n), den_(1) {}  // NOLINT: integers convert implicitly
    Rational(std::int64_t n, std::int64_t d);

    std::int64_t num() const { return num_; }
    std::int64_t den() const { return den_; }
    bool isInteger() const { return den_ == 1; }
    bool isNegative() const { return num_ < 0; }
    double toDouble() const { return static_cast<double>(num_) / static_cast<double>(den_); }
    // Largest integer not above the value.
    std::int64_t floor() const;
    Rational abs() const { return num_ < 0 ? Rational(-num_, den_) : *this; }
    // Number of decimal places needed to write the value exactly, or -1 when the decimal
    // expansion does not terminate.
    int decimalPlaces() const;

    friend Rational operator+(const Rational& a, const Rational& b);
    friend Rational operator-(const Rational& a, const Rational& b);
    friend Rational operator*(const Rational& a, const Rational& b);
    // Division by zero is a programmer error (asserts).
    friend Rational operator/(const Rational& a, const Rational& b);
    Rational operator-() const { return Rational(-num_, den_); }
    Rational& operator+=(const Rational& o) { return *this = *this + o; }
    Rational& operator-=(const Rational& o) { return *this = *this - o; }
    Rational& operator*=(const Rational& o) { return *this = *this * o; }

    friend bool operator==(const Rational& a, const Rational& b) = default;
    friend bool operator<(const Rational& a, const Rational& b);
    friend bool operator>(const Rational& a, const Rational& b) { return b < a; }
    friend bool operator<=(const Rational& a, const Rational& b) { return !(b < a); }
    friend bool operator>=(const Rational& a, const Rational& b) { return !(a < b); }

    // "3", "-7/4": for diagnostics only; question texts use the formatters.
    std::string debugString() const;

private:
    std::int64_t num_ = 0;
    std::int64_t den_ = 1;
};

std::int64_t gcd64(std::int64_t a, std::int64_t b);
// base^exponent for any integer exponent (a negative one gives the reciprocal).
Rational power(const Rational& base, int exponent);

}  // namespace qvq
