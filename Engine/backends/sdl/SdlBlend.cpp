/*
 * Translates a source and destination blend factor pair into separate colour and alpha factors for
 * straight-alpha textures, then into an SDL mode. toStraightFactors comes first; its result can be
 * looked up among SDL's built-in modes with builtinBlendMode, or turned into a custom mode with
 * composeBlendMode. blendPixel evaluates the same factors on the CPU, one pixel at a time.
 */
#include "backends/sdl/SdlBlend.h"

#include <algorithm>

namespace kite {

namespace {

// In the alpha channel a colour factor means the alpha value itself, so both spellings give the
// same result. Using the alpha spelling lets equal blends compare equal in builtinBlendMode.
BlendFactor alphaOf(BlendFactor f) {
    switch (f) {
        case BlendFactor::SrcColor: return BlendFactor::SrcAlpha;
        case BlendFactor::OneMinusSrcColor: return BlendFactor::OneMinusSrcAlpha;
        case BlendFactor::DstColor: return BlendFactor::DstAlpha;
        case BlendFactor::OneMinusDstColor: return BlendFactor::OneMinusDstAlpha;
        default: return f;
    }
}

SDL_BlendFactor sdlFactor(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero: return SDL_BLENDFACTOR_ZERO;
        case BlendFactor::One: return SDL_BLENDFACTOR_ONE;
        case BlendFactor::SrcAlpha: return SDL_BLENDFACTOR_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha: return SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DstAlpha: return SDL_BLENDFACTOR_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha: return SDL_BLENDFACTOR_ONE_MINUS_DST_ALPHA;
        case BlendFactor::SrcColor: return SDL_BLENDFACTOR_SRC_COLOR;
        case BlendFactor::OneMinusSrcColor: return SDL_BLENDFACTOR_ONE_MINUS_SRC_COLOR;
        case BlendFactor::DstColor: return SDL_BLENDFACTOR_DST_COLOR;
        case BlendFactor::OneMinusDstColor: return SDL_BLENDFACTOR_ONE_MINUS_DST_COLOR;
    }
    // Reached only by a value outside the enumerators; factor() falls back to one in the same way.
    return SDL_BLENDFACTOR_ONE;
}

// Factor value for one channel; s and d are the source and destination (0..1), c the channel.
float factor(BlendFactor f, const float* s, const float* d, int c) {
    switch (f) {
        case BlendFactor::Zero: return 0;
        case BlendFactor::One: return 1;
        case BlendFactor::SrcAlpha: return s[3];
        case BlendFactor::OneMinusSrcAlpha: return 1 - s[3];
        case BlendFactor::DstAlpha: return d[3];
        case BlendFactor::OneMinusDstAlpha: return 1 - d[3];
        case BlendFactor::SrcColor: return s[c];
        case BlendFactor::OneMinusSrcColor: return 1 - s[c];
        case BlendFactor::DstColor: return d[c];
        case BlendFactor::OneMinusDstColor: return 1 - d[c];
    }
    return 1;
}

using F = BlendFactor;
// The equations of SDL's built-in modes, in the order source colour, destination colour, source
// alpha, destination alpha. Add and mod leave the destination alpha as it was: source times Zero
// plus destination times One.
constexpr BlendFactors kSdlBlend{F::SrcAlpha, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha};
constexpr BlendFactors kSdlAdd{F::SrcAlpha, F::One, F::Zero, F::One};
constexpr BlendFactors kSdlMod{F::DstColor, F::Zero, F::Zero, F::One};

}  // namespace

BlendFactors toStraightFactors(BlendFunc f) {
    // Premultiplied "over", One with OneMinusSrcAlpha, ends as SrcAlpha, OneMinusSrcAlpha, One,
    // OneMinusSrcAlpha, which is exactly kSdlBlend. One with One ends as SrcAlpha, One, One, One,
    // which equals kSdlAdd in its colour factors only.
    BlendFactors out{f.src, f.dst, alphaOf(f.src), alphaOf(f.dst)};
    if (out.srcColor == BlendFactor::One) out.srcColor = BlendFactor::SrcAlpha;
    if (f.dst == BlendFactor::OneMinusSrcAlpha) out.srcAlpha = BlendFactor::One;
    if (out.srcColor == BlendFactor::Zero && out.dstColor == BlendFactor::SrcColor) {
        // Multiply written the other way round.
        out.srcColor = BlendFactor::DstColor;
        // Destination times source equals source times destination, so the colour result is
        // unchanged and now has the form of kSdlMod. The alpha factors stay Zero and SrcAlpha, so
        // the built-in mode fits only when alpha is ignored.
        out.dstColor = BlendFactor::Zero;
    }
    return out;
}

bool builtinBlendMode(const BlendFactors& f, bool ignoreAlpha, SDL_BlendMode& out) {
    struct Builtin { BlendFactors factors; SDL_BlendMode mode; };
    const Builtin table[] = {{kSdlBlend, SDL_BLENDMODE_BLEND}, {kSdlAdd, SDL_BLENDMODE_ADD}, {kSdlMod, SDL_BLENDMODE_MOD}};
    for (const Builtin& b : table) {
        bool colour = b.factors.srcColor == f.srcColor && b.factors.dstColor == f.dstColor;
        bool alpha = b.factors.srcAlpha == f.srcAlpha && b.factors.dstAlpha == f.dstAlpha;
        if (colour && (alpha || ignoreAlpha)) {
            out = b.mode;
            return true;
        }
    }
    // out is left unwritten here, so the caller must check the result before using it.
    return false;
}

SDL_BlendMode composeBlendMode(const BlendFactors& f) {
    // This only encodes the mode; whether a renderer supports it shows when the mode is set.
    return SDL_ComposeCustomBlendMode(sdlFactor(f.srcColor), sdlFactor(f.dstColor), SDL_BLENDOPERATION_ADD,
                                      sdlFactor(f.srcAlpha), sdlFactor(f.dstAlpha), SDL_BLENDOPERATION_ADD);
}

void blendPixel(const BlendFactors& f, const std::uint8_t* src, std::uint8_t* dst) {
    // Both pixels are copied before anything is written, because every channel may need the
    // original alpha of either one. For "over", red 255 at alpha 128 on an opaque pixel with red 0
    // gives red 128 and alpha 255.
    float s[4], d[4];
    for (int c = 0; c < 4; ++c) {
        s[c] = src[c] / 255.0f;
        d[c] = dst[c] / 255.0f;
    }
    float out[4];
    for (int c = 0; c < 3; ++c) out[c] = s[c] * factor(f.srcColor, s, d, c) + d[c] * factor(f.dstColor, s, d, c);
    // Channel 3 is passed so that a colour factor, if present, reads alpha here.
    out[3] = s[3] * factor(f.srcAlpha, s, d, 3) + d[3] * factor(f.dstAlpha, s, d, 3);
    // Sums can pass 1, as when two bright pixels are added, and would not fit a byte without the
    // clamp; the 0.5 rounds to nearest.
    for (int c = 0; c < 4; ++c)
        dst[c] = static_cast<std::uint8_t>(std::clamp(out[c], 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace kite
