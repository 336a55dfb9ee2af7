#pragma once
// A quick decoder for the PNG files the game ships and most it downloads: 8 bits per
// channel, RGB or RGBA, not interlaced, no transparency chunk, only chunks that change no
// pixel. It inflates with libdeflate, several times faster than zlib's stream, which made
// the 1536 x 2048 splash the longest step before the first frame. Anything else, and any
// file it finds damaged (a bad checksum, a short stream), it leaves to the general decoder,
// which then decides what the file is; so a picture decodes to the same pixels either way.
// Touches no engine state, so worker threads may call it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kite {

struct PlainPng {
    int w = 0, h = 0;
    bool alpha = false;  // RGBA; otherwise RGB, every pixel opaque
    std::size_t firstIdat = 0;
};

// Whether the bytes are a PNG this decoder takes; its size and layout in `out`.
bool readPlainPng(const std::string& bytes, PlainPng& out);
// Decodes what readPlainPng accepted into w * h straight-alpha RGBA pixels, rows top first,
// tightly packed. false when the picture data turns out damaged; rgba is then garbage.
bool decodePlainPng(const std::string& bytes, const PlainPng& png, std::uint8_t* rgba);

}  // namespace kite
