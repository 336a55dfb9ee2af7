#pragma once
// Straight-alpha 32-bit pixels blended over a 32-bit destination with the channels in the
// same places, in the very arithmetic of SDL's software blitter for that case (per channel
// s * a / 256 + d * (255 - a) / 256, each truncated; the alpha channel with 255 for the
// source's weight; a pixel of alpha 0 left alone, one of alpha 255 copied whole), so a
// frame drawn this way is the frame SDL draws, to the bit. Four pixels at a time where the
// processor has SSE2, where SDL takes one.

#include <cstdint>

namespace kite {

// How many pixels a step: the widest the processor has, or a narrower one (tests).
enum class AlphaBlitPath { Widest, FourAtATime, OneAtATime };

// w x h pixels from src over dst; pitches in pixels; alphaShift: where the alpha byte sits
// (0, 8, 16 or 24).
void alphaBlit(const std::uint32_t* src, int srcPitch, std::uint32_t* dst, int dstPitch, int w, int h, int alphaShift,
               AlphaBlitPath path = AlphaBlitPath::Widest);

// Whether SDL blits with this arithmetic here (its x86 blitter; elsewhere SDL has others,
// so the renderer leaves the blending to SDL).
bool alphaBlitMatchesSdl();

// One pixel the same way (the rows' remainders, and tests).
std::uint32_t alphaBlitPixel(std::uint32_t src, std::uint32_t dst, int alphaShift);

}  // namespace kite
