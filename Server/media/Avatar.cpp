/*
 * Draws a picture whose colours and pattern come from the SHA-256 of an id: bytes 0 and 1 give the
 * hue, byte 2 the saturation, bytes 3 to 17 one cell each. The cells are scaled up in an RGB
 * buffer that encodePng packs. Changing which byte feeds what changes the pictures of existing
 * ids.
 */
#include "Server/media/Avatar.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "Server/Crypto.h"
#include "Server/media/Png.h"

namespace qvs {

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// Expects h in [0, 360), s and v in [0, 1]. m lifts all three channels at the end: h = 120 with s
// = v = 1 gives c = 1, x = 0, m = 0 and so (0, 255, 0).
Rgb fromHsv(double h, double s, double v) {
    double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0, 2) - 1)), m = v - c;
    double r = 0, g = 0, b = 0;
    if (h < 60) r = c, g = x;
    else if (h < 120) r = x, g = c;
    else if (h < 180) g = c, b = x;
    else if (h < 240) g = x, b = c;
    else if (h < 300) r = x, b = c;
    else r = c, b = x;
    auto to8 = [&](double f) { return static_cast<std::uint8_t>(std::lround((f + m) * 255)); };
    return {to8(r), to8(g), to8(b)};
}

int hexNibble(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

}  // namespace

std::string avatarPng(std::string_view id) {
    std::string h = sha256Hex(id);
    auto byte = [&](int i) { return hexNibble(h[2 * i]) * 16 + hexNibble(h[2 * i + 1]); };
    double hue = (byte(0) * 256 + byte(1)) % 360;
    Rgb fg = fromHsv(hue, 0.55 + byte(2) / 255.0 * 0.3, 0.75);
    Rgb bg = fromHsv(std::fmod(hue + 180, 360), 0.12, 0.96);

    // Columns 0-2 from the hash, mirrored onto 3-4.
    bool cell[5][5];
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) {
            bool on = (byte(3 + y * 3 + x) & 1) != 0;
            cell[y][x] = on;
            cell[y][4 - x] = on;
        }

    const int n = kAvatarSize, margin = 25, step = (n - 2 * margin) / 5;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(n) * n * 3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // step is (200 - 50) / 5 = 30. Division rounds toward zero, so x = 10 also gives
            // column 0; the x >= margin test keeps that cell out of the border.
            int cx = (x - margin) / step, cy = (y - margin) / step;
            bool on = x >= margin && y >= margin && cx < 5 && cy < 5 && cell[cy][cx];
            const Rgb& c = on ? fg : bg;
            std::size_t i = (static_cast<std::size_t>(y) * n + x) * 3;
            rgb[i] = c.r;
            rgb[i + 1] = c.g;
            rgb[i + 2] = c.b;
        }
    return encodePng(n, n, rgb);
}

}  // namespace qvs
