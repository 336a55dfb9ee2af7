// The renderer's own blending of see-through pixels against SDL's blitter: every source
// colour, alpha and destination, on each of the pixel layouts the renderer blends itself,
// for every width of step.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "backends/sdl/SdlAlphaBlit.h"

namespace {

using kite::AlphaBlitPath;

// A 256 x 256 surface of format whose pixel (x, y) is f(x, y), as stored.
template <class F>
SDL_Surface* surfaceOf(Uint32 format, F f) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, format);
    if (!s) return nullptr;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch)[x] = f(x, y);
    return s;
}

TEST(AlphaBlitTest, BlendsEverySourceAlphaAndDestinationAsSdlBlitsThem) {
#if defined(__x86_64__)
    // Every x86 processor blends the way the renderer's own path does: it must be in use here.
    ASSERT_TRUE(kite::alphaBlitMatchesSdl()) << "the renderer's blend path is off on an x86 processor";
#else
    GTEST_SKIP() << "the renderer has no blend path of its own on this processor";
#endif
    struct Layout {
        const char* name;
        Uint32 src, dst;
        std::uint32_t compared;  // a destination without alpha keeps whatever lands in its spare byte
    };
    const Layout layouts[] = {{"ARGB over XRGB (a window)", SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888, 0xffffff},
                              {"ARGB over ARGB", SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888, 0xffffffff},
                              {"RGBA bytes over RGBA bytes (offscreen)", SDL_PIXELFORMAT_RGBA32, SDL_PIXELFORMAT_RGBA32,
                               0xffffffff}};
    const AlphaBlitPath paths[] = {AlphaBlitPath::Widest, AlphaBlitPath::FourAtATime, AlphaBlitPath::OneAtATime};
    // Rows blitted in pieces, so that every step width meets its remainders.
    const int pieces[] = {3, 13, 37, 203};
    for (const Layout& l : layouts)
        for (AlphaBlitPath path : paths) {
            long mismatches = 0;
            for (int alpha = 0; alpha < 256 && mismatches < 5; ++alpha) {
                // Every source channel value against every destination value (x and y), the
                // three colour channels in different orders; alpha the same along a row but
                // for columns of 0 and 255 mixed in.
                SDL_Surface* src = surfaceOf(l.src, [&](int x, int y) {
                    const std::uint32_t a = x % 7 == 0 ? (y % 3 ? 0u : 255u) : static_cast<std::uint32_t>(alpha);
                    return a << 24 | static_cast<std::uint32_t>(x) << 16 |
                           static_cast<std::uint32_t>((x * 7 + y) & 255) << 8 | static_cast<std::uint32_t>(255 - x);
                });
                SDL_Surface* dst = surfaceOf(l.dst, [](int x, int y) {
                    return static_cast<std::uint32_t>((x + y * 3) & 255) << 24 | static_cast<std::uint32_t>(y) << 16 |
                           static_cast<std::uint32_t>((y * 5 + x) & 255) << 8 | static_cast<std::uint32_t>(255 - y);
                });
                ASSERT_TRUE(src && dst) << SDL_GetError();
                std::vector<std::uint32_t> mine(static_cast<const std::uint32_t*>(dst->pixels),
                                                static_cast<const std::uint32_t*>(dst->pixels) + 256 * 256);
                const auto* s = static_cast<const std::uint32_t*>(src->pixels);
                for (int y = 0; y < 256; ++y)
                    for (int x = 0, i = 0; x < 256; x += pieces[i % 4], ++i) {
                        const int w = std::min(pieces[i % 4], 256 - x);
                        kite::alphaBlit(s + y * 256 + x, 256, &mine[static_cast<std::size_t>(y * 256 + x)], 256, w, 1,
                                        24, path);
                    }
                SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
                ASSERT_EQ(SDL_BlitSurface(src, nullptr, dst, nullptr), 0) << SDL_GetError();
                const auto* sdl = static_cast<const std::uint32_t*>(dst->pixels);
                for (int i = 0; i < 256 * 256; ++i)
                    if ((sdl[i] & l.compared) != (mine[static_cast<std::size_t>(i)] & l.compared) && ++mismatches <= 5)
                        ADD_FAILURE() << l.name << ", path " << static_cast<int>(path) << ": alpha " << alpha
                                      << " source " << std::hex << s[i] << " gives "
                                      << mine[static_cast<std::size_t>(i)] << ", SDL " << sdl[i];
                SDL_FreeSurface(src);
                SDL_FreeSurface(dst);
            }
        }
}

TEST(AlphaBlitTest, PitchesAndTheRectangleAreHonoured) {
    // A 5 x 3 block out of a wider source, onto a block inside a wider destination: nothing
    // outside it changes, each row reads its own source row.
    std::vector<std::uint32_t> src(9 * 4), dst(11 * 5, 0xff000000u);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = 0x80000000u | static_cast<std::uint32_t>(i * 0x010203);
    kite::alphaBlit(&src[9 + 2], 9, &dst[11 + 3], 11, 5, 3, 24);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 11; ++x) {
            const bool inside = y >= 1 && y < 4 && x >= 3 && x < 8;
            const std::uint32_t want = inside ? kite::alphaBlitPixel(src[static_cast<std::size_t>(9 * y + (x - 3) + 2)],
                                                                     0xff000000u, 24)
                                              : 0xff000000u;
            EXPECT_EQ(dst[static_cast<std::size_t>(11 * y + x)], want) << x << ", " << y;
        }
}

}  // namespace
