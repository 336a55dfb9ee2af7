/*
 * Blends a rectangle of 32-bit pixels onto another by the source's alpha, with results that are
 * the same to the bit whichever path runs. alphaBlit checks its arguments, picks one row function
 * for the whole rectangle and steps it down the rows. On x86-64 the AVX2 row hands its leftover
 * pixels to the SSE2 row, which hands its own to the scalar loop over alphaBlitPixel. That
 * function defines the arithmetic, so a change to its rounding or shortcuts has to be repeated in
 * both vector rows.
 */
#include "backends/sdl/SdlAlphaBlit.h"

#include <SDL.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The vector rows need the GCC and Clang target attribute and __builtin_cpu_supports, hence the
// compiler test beside the architecture one.
#define KITE_X86 1
#else
#define KITE_X86 0
#endif

namespace kite {

// Each product is shifted down by 8 separately, which divides by 256 rather than 255. With alpha
// 128, source 200 over destination 100 gives (25600 >> 8) + (12700 >> 8) = 100 + 49 = 149.
std::uint32_t alphaBlitPixel(std::uint32_t src, std::uint32_t dst, int alphaShift) {
    const std::uint32_t a = (src >> alphaShift) & 0xff;
    // The two ends need their own returns because the formula loses one there: at alpha 255 a
    // source of 255 would come out as 65025 >> 8 = 254, and at alpha 0 the destination would
    // darken likewise.
    if (a == 0) return dst;
    if (a == 0xff) return src;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t s = (src >> shift) & 0xff, d = (dst >> shift) & 0xff;
        // The alpha channel is not multiplied by itself: alpha 128 over an opaque destination
        // gives 127 + 126 = 253.
        const std::uint32_t weight = shift == alphaShift ? 0xff : a;
        // The two terms add up to 254 at most, so no channel carries into the next.
        out |= (((s * weight) >> 8) + ((d * (0xff - a)) >> 8)) << shift;
    }
    return out;
}

namespace {

void blitRowScalar(const std::uint32_t* src, std::uint32_t* dst, int w, int alphaShift) {
    for (int x = 0; x < w; ++x) dst[x] = alphaBlitPixel(src[x], dst[x], alphaShift);
}

#if KITE_X86

// The 16-bit lanes of two unpacked pixels (four channels each) that hold channel c.
constexpr int spread(int c) { return c | c << 2 | c << 4 | c << 6; }

// SSE2 (every x86-64): four pixels a step. C is the byte of the alpha channel.
template <int C>
void blitRowSse2(const std::uint32_t* src, std::uint32_t* dst, int w) {
    // A constant, so that the shuffles take it as their immediate even unoptimised.
    constexpr int kSpread = spread(C);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ff = _mm_set1_epi16(0xff);
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xffu << (8 * C)));
    // The source's weight in its own alpha channel is 255 whatever the alpha.
    const __m128i alphaLanes = _mm_set_epi16(C == 3 ? 0xff : 0, C == 2 ? 0xff : 0, C == 1 ? 0xff : 0, C == 0 ? 0xff : 0,
                                             C == 3 ? 0xff : 0, C == 2 ? 0xff : 0, C == 1 ? 0xff : 0,
                                             C == 0 ? 0xff : 0);
    int x = 0;
    for (; x + 4 <= w; x += 4) {
        // Unaligned loads and stores, since a row may start at any pixel.
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i a = _mm_and_si128(s, alphaBytes);
        const __m128i none = _mm_cmpeq_epi32(a, zero);
        const __m128i full = _mm_cmpeq_epi32(a, alphaBytes);
        const int noneMask = _mm_movemask_epi8(none), fullMask = _mm_movemask_epi8(full);
        // Four transparent pixels leave the destination neither read nor written.
        if (noneMask == 0xffff) continue;
        if (fullMask == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
        const __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
        const __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
        // Copies each pixel's alpha over its four lanes: the low shuffle serves the first pixel,
        // the high one the second. For C = 3 the immediate is 255, lane 3 four times.
        const __m128i aLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sLo, kSpread), kSpread);
        const __m128i aHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sHi, kSpread), kSpread);
        // Products reach 65025, which fits a lane only as unsigned, so the shift must be the
        // logical one. The OR turns the weight into 255 in the alpha lane and leaves it alone
        // elsewhere.
        const __m128i lo = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sLo, _mm_or_si128(aLo, alphaLanes)), 8),
                                         _mm_srli_epi16(_mm_mullo_epi16(dLo, _mm_sub_epi16(ff, aLo)), 8));
        const __m128i hi = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sHi, _mm_or_si128(aHi, alphaLanes)), 8),
                                         _mm_srli_epi16(_mm_mullo_epi16(dHi, _mm_sub_epi16(ff, aHi)), 8));
        // Sums stay below 256, so the saturating pack never clamps.
        __m128i out = _mm_packus_epi16(lo, hi);
        // Alpha 0 leaves the destination, alpha 255 copies the source.
        if (noneMask) out = _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, out));
        if (fullMask) out = _mm_or_si128(_mm_and_si128(full, s), _mm_andnot_si128(full, out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), out);
    }
    // The last 0 to 3 pixels.
    blitRowScalar(src + x, dst + x, w - x, 8 * C);
}

// AVX2: eight pixels a step, the same arithmetic.
template <int C>
__attribute__((target("avx2"))) void blitRowAvx2(const std::uint32_t* src, std::uint32_t* dst, int w) {
    constexpr int kSpread = spread(C);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ff = _mm256_set1_epi16(0xff);
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xffu << (8 * C)));
    const std::int16_t l0 = C == 0 ? 0xff : 0, l1 = C == 1 ? 0xff : 0, l2 = C == 2 ? 0xff : 0, l3 = C == 3 ? 0xff : 0;
    const __m256i alphaLanes = _mm256_set_epi16(l3, l2, l1, l0, l3, l2, l1, l0, l3, l2, l1, l0, l3, l2, l1, l0);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        const __m256i a = _mm256_and_si256(s, alphaBytes);
        const __m256i none = _mm256_cmpeq_epi32(a, zero);
        const __m256i full = _mm256_cmpeq_epi32(a, alphaBytes);
        const int noneMask = _mm256_movemask_epi8(none), fullMask = _mm256_movemask_epi8(full);
        // All 32 mask bits set read as -1 in an int.
        if (noneMask == -1) continue;
        if (fullMask == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + x));
        // Unpacking works within each 128-bit half, and packing puts the halves back the same way.
        const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
        const __m256i dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
        const __m256i aLo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sLo, kSpread), kSpread);
        const __m256i aHi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sHi, kSpread), kSpread);
        const __m256i lo = _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(sLo, _mm256_or_si256(aLo, alphaLanes)),
                                                              8),
                                            _mm256_srli_epi16(_mm256_mullo_epi16(dLo, _mm256_sub_epi16(ff, aLo)), 8));
        const __m256i hi = _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(sHi, _mm256_or_si256(aHi, alphaLanes)),
                                                              8),
                                            _mm256_srli_epi16(_mm256_mullo_epi16(dHi, _mm256_sub_epi16(ff, aHi)), 8));
        __m256i out = _mm256_packus_epi16(lo, hi);
        // Takes the destination's bytes where the mask is set, as the and/andnot pair does in the
        // SSE2 row.
        if (noneMask) out = _mm256_blendv_epi8(out, d, none);
        if (fullMask) out = _mm256_blendv_epi8(out, s, full);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), out);
    }
    // Up to 7 pixels remain: a row of 15 goes as 8 here, 4 in SSE2 and 3 in the scalar loop.
    blitRowSse2<C>(src + x, dst + x, w - x);
}

using RowBlit = void (*)(const std::uint32_t*, std::uint32_t*, int);

template <int C>
RowBlit rowBlitFor(AlphaBlitPath path) {
    // The AVX2 row may be called only after this check, as its instructions fault on a processor
    // without them. Widest then falls back to SSE2.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (path == AlphaBlitPath::Widest && avx2) return blitRowAvx2<C>;
    return blitRowSse2<C>;
}

#endif

}  // namespace

// Pitches count pixels, not bytes, because they are added to 32-bit pointers.
void alphaBlit(const std::uint32_t* src, int srcPitch, std::uint32_t* dst, int dstPitch, int w, int h, int alphaShift,
               AlphaBlitPath path) {
    // Only shifts 0, 8, 16 and 24 pass, so the default case below can only mean byte 3. An empty
    // size or another shift draws nothing.
    if (w <= 0 || h <= 0 || alphaShift < 0 || alphaShift > 24 || alphaShift % 8 != 0) return;
#if KITE_X86
    if (path != AlphaBlitPath::OneAtATime) {
        RowBlit row = nullptr;
        switch (alphaShift / 8) {
            case 0: row = rowBlitFor<0>(path); break;
            case 1: row = rowBlitFor<1>(path); break;
            case 2: row = rowBlitFor<2>(path); break;
            default: row = rowBlitFor<3>(path); break;
        }
        for (int y = 0; y < h; ++y, src += srcPitch, dst += dstPitch) row(src, dst, w);
        return;
    }
#endif
    for (int y = 0; y < h; ++y, src += srcPitch, dst += dstPitch) blitRowScalar(src, dst, w, alphaShift);
}

bool alphaBlitMatchesSdl() {
#if KITE_X86
    return SDL_HasMMX() == SDL_TRUE;
#else
    return false;
#endif
}

}  // namespace kite
