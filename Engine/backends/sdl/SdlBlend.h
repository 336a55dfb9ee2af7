#pragma once
// How engine blend functions become SDL blend modes.
//
// Engine textures are premultiplied in meaning, but SDL keeps them with straight alpha, so a
// source factor One on a premultiplied colour is SrcAlpha on the straight one. The alpha
// channel follows the same factors, except that the usual "over" accumulates coverage
// (source factor One), as it would with premultiplied storage.

#include <SDL.h>

#include <cstdint>

#include "base/Types.h"

namespace kite {

struct BlendFactors {
    BlendFactor srcColor, dstColor, srcAlpha, dstAlpha;
    constexpr bool operator==(const BlendFactors&) const = default;
};

BlendFactors toStraightFactors(BlendFunc f);

// The built-in SDL mode that matches, if any. ignoreAlpha: the target's alpha is never read
// (the opaque frame), so only the colour factors must agree.
bool builtinBlendMode(const BlendFactors& f, bool ignoreAlpha, SDL_BlendMode& out);
SDL_BlendMode composeBlendMode(const BlendFactors& f);

// Blends one straight-alpha source pixel onto a destination pixel (RGBA8) the way the
// factors say; the destination holds premultiplied colour (what blending accumulates).
void blendPixel(const BlendFactors& f, const std::uint8_t* src, std::uint8_t* dst);

}  // namespace kite
