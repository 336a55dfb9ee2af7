/*
 * Supplies the small values that geometry and drawing are written in, all copied freely and owning
 * nothing. Rect is built from Vec2 and Size, Affine maps points between coordinate spaces and
 * chains by multiplication, and BlendFunc pairs the two factors a draw call is blended with.
 * Equality compares floats exactly, so results of different calculations may differ by rounding.
 */
#pragma once
// Value types: points, sizes, rectangles, colours, affine transforms.

#include <cmath>
#include <cstdint>

namespace kite {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
    float distance(Vec2 o) const { return (*this - o).length(); }
};

struct Size {
    float width = 0, height = 0;
    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr Size operator/(float s) const { return {width / s, height / s}; }
    constexpr bool operator==(const Size&) const = default;
};

// The origin is the corner with the smallest x and y, so the tests below expect sizes that are not
// negative. For (10, 20, 30, 40), maxX is 40 and midY is 40.
struct Rect {
    Vec2 origin;
    Size size;
    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}
    constexpr float minX() const { return origin.x; }
    constexpr float minY() const { return origin.y; }
    constexpr float maxX() const { return origin.x + size.width; }
    constexpr float maxY() const { return origin.y + size.height; }
    constexpr float midX() const { return origin.x + size.width / 2; }
    constexpr float midY() const { return origin.y + size.height / 2; }
    // All four edges count as inside: (0, 0, 10, 10) contains (10, 10), and a point on an edge
    // shared by two rectangles is in both.
    constexpr bool contains(Vec2 p) const {
        return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY();
    }
    // Touching is enough: a rectangle ending at x = 10 intersects one starting there if their y
    // ranges meet.
    constexpr bool intersects(const Rect& o) const {
        return !(maxX() < o.minX() || o.maxX() < minX() || maxY() < o.minY() || o.maxY() < minY());
    }
    constexpr bool operator==(const Rect&) const = default;
};

struct Color3 {
    std::uint8_t r = 255, g = 255, b = 255;
    constexpr bool operator==(const Color3&) const = default;
};
// Opaque white by default, which leaves a texture unchanged when multiplied with it.
struct Color4 {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr bool operator==(const Color4&) const = default;
};

namespace colors {
inline constexpr Color3 white{255, 255, 255};
inline constexpr Color3 black{0, 0, 0};
inline constexpr Color3 red{255, 0, 0};
inline constexpr Color3 green{0, 255, 0};
inline constexpr Color3 blue{0, 0, 255};
inline constexpr Color3 yellow{255, 255, 0};
}  // namespace colors

// Blend factors as the renderer understands them.
enum class BlendFactor : std::uint8_t { Zero, One, SrcAlpha, OneMinusSrcAlpha, DstAlpha, OneMinusDstAlpha, SrcColor, OneMinusSrcColor, DstColor, OneMinusDstColor };
// The result is source times src plus destination times dst. With the defaults, premultiplied
// white at alpha 128 over white gives 128 + 255 * (1 - 128/255) = 255.
struct BlendFunc {
    BlendFactor src = BlendFactor::One;  // textures are premultiplied
    BlendFactor dst = BlendFactor::OneMinusSrcAlpha;
    constexpr bool operator==(const BlendFunc&) const = default;
};
inline constexpr BlendFunc kBlendPremultiplied{BlendFactor::One, BlendFactor::OneMinusSrcAlpha};
// For colours not yet multiplied by their alpha; premultiplied ones would have it applied twice
// and come out too dark.
inline constexpr BlendFunc kBlendAlpha{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
// The destination is kept whole and the source added by its alpha, so black adds nothing.
inline constexpr BlendFunc kBlendAdditive{BlendFactor::SrcAlpha, BlendFactor::One};

// 2D affine transform: [a c tx; b d ty; 0 0 1]. Applies as x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static constexpr Affine identity() { return {}; }
    constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // this * o: apply o first, then this.
    constexpr Affine operator*(const Affine& o) const {
        // The order matters: translation(10, 0) * scaling(2, 2) takes x = 3 to 6 and then 16,
        // while the reverse product takes it to 13 and then 26.
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
                a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Affine inverse() const {
        float det = a * d - b * c;
        // A flattened transform, such as a scale of 0, has no inverse; the identity comes back,
        // and callers who care must check for this themselves.
        if (det == 0) return {};
        float id = 1.0f / det;
        // For a scale of 2 with tx = 10, det is 4, a becomes 0.5 and tx becomes -20 * 0.25 = -5,
        // so 16 maps back to 8 - 5 = 3.
        return {d * id, -b * id, -c * id, a * id, (c * ty - d * tx) * id, (b * tx - a * ty) * id};
    }
    Rect applyRect(const Rect& r) const;
    static constexpr Affine translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static constexpr Affine scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Clockwise rotation in degrees (y axis up), the convention nodes use.
    static Affine rotationCW(float degrees);
};

// The sign is kept: a clockwise angle has to be negated before use with sin and cos, which count
// counter-clockwise with y up.
inline float degToRad(float d) { return d * 3.14159265358979323846f / 180.0f; }

}  // namespace kite
