#include "render/PlainPng.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace kite {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Larger pictures go to the general decoder, which has its own limits.
constexpr std::int64_t kMaxPixels = 64ll * 1024 * 1024;

std::uint32_t be32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// Chunks that leave the decoded pixels as they are: text, the pixel size, the time, the
// suggested background.
bool changesNoPixel(const unsigned char* type) {
    for (const char* t : {"tEXt", "zTXt", "iTXt", "pHYs", "tIME", "bKGD"})
        if (std::memcmp(type, t, 4) == 0) return true;
    return false;
}

struct Chunk {
    std::size_t at = 0;  // of its length field
    std::uint32_t length = 0;
    const unsigned char* type = nullptr;
    const unsigned char* data = nullptr;
};

// The chunk at `at`, its checksum proved; false when it runs past the end or is damaged.
bool chunkAt(const std::string& bytes, std::size_t at, Chunk& c) {
    if (bytes.size() < 12 || at > bytes.size() - 12) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    const std::uint32_t length = be32(p);
    if (length > bytes.size() - 12 - at) return false;
    const std::uint32_t crc = be32(p + 8 + length);
    if (libdeflate_crc32(0, p + 4, length + 4) != crc) return false;
    c = Chunk{at, length, p + 4, p + 8};
    return true;
}

int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// One row undone from its filter into `out`, from the row above (`prior`, zeros for the
// first). The three rows never overlap, which lets the compiler work on many bytes at once.
bool unfilter(unsigned filter, const std::uint8_t* __restrict in, const std::uint8_t* __restrict prior,
              std::uint8_t* __restrict out, std::size_t n, std::size_t bpp) {
    switch (filter) {
        case 0: std::memcpy(out, in, n); return true;
        case 1:
            for (std::size_t i = 0; i < bpp; ++i) out[i] = in[i];
            for (std::size_t i = bpp; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[i] + out[i - bpp]);
            return true;
        case 2: {
            // Eight bytes at a time, each added on its own (no carry between them): most
            // rows of a picture are filtered this way.
            constexpr std::uint64_t kLow = 0x7f7f7f7f7f7f7f7full, kHigh = 0x8080808080808080ull;
            std::size_t i = 0;
            for (; i + 8 <= n; i += 8) {
                std::uint64_t a, b;
                std::memcpy(&a, in + i, 8);
                std::memcpy(&b, prior + i, 8);
                const std::uint64_t sum = ((a & kLow) + (b & kLow)) ^ ((a ^ b) & kHigh);
                std::memcpy(out + i, &sum, 8);
            }
            for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[i] + prior[i]);
            return true;
        }
        case 3:
            for (std::size_t i = 0; i < bpp; ++i) out[i] = static_cast<std::uint8_t>(in[i] + (prior[i] >> 1));
            for (std::size_t i = bpp; i < n; ++i)
                out[i] = static_cast<std::uint8_t>(in[i] + ((out[i - bpp] + prior[i]) >> 1));
            return true;
        case 4:
            for (std::size_t i = 0; i < bpp; ++i) out[i] = static_cast<std::uint8_t>(in[i] + prior[i]);
            for (std::size_t i = bpp; i < n; ++i)
                out[i] = static_cast<std::uint8_t>(in[i] + paeth(out[i - bpp], prior[i], prior[i - bpp]));
            return true;
        default: return false;
    }
}

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

bool readPlainPng(const std::string& bytes, PlainPng& out) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
    Chunk c;
    if (!chunkAt(bytes, 8, c) || std::memcmp(c.type, "IHDR", 4) != 0 || c.length != 13) return false;
    const std::uint32_t w = be32(c.data), h = be32(c.data + 4);
    const unsigned depth = c.data[8], colour = c.data[9];
    if (w == 0 || h == 0 || w > 16384 || h > 16384 || static_cast<std::int64_t>(w) * h > kMaxPixels) return false;
    // Compression and filter method 0, no interlacing.
    if (depth != 8 || (colour != 2 && colour != 6) || c.data[10] != 0 || c.data[11] != 0 || c.data[12] != 0)
        return false;
    std::size_t firstIdat = 0;
    bool idatsEnded = false;
    for (std::size_t at = 8 + 12 + c.length;;) {
        if (!chunkAt(bytes, at, c)) return false;
        if (std::memcmp(c.type, "IEND", 4) == 0) break;
        if (std::memcmp(c.type, "IDAT", 4) == 0) {
            // The picture data in one run of chunks, as the format has it.
            if (idatsEnded) return false;
            if (!firstIdat) firstIdat = at;
        } else {
            if (firstIdat) idatsEnded = true;
            if (!changesNoPixel(c.type)) return false;
        }
        at += 12 + c.length;
    }
    if (!firstIdat) return false;
    out = PlainPng{static_cast<int>(w), static_cast<int>(h), colour == 6, firstIdat};
    return true;
}

bool decodePlainPng(const std::string& bytes, const PlainPng& png, std::uint8_t* rgba) {
    // The run of IDAT chunks, proved by readPlainPng; one chunk is inflated where it lies.
    std::string joined;
    const unsigned char* stream = nullptr;
    std::size_t streamBytes = 0;
    Chunk c;
    for (std::size_t at = png.firstIdat; chunkAt(bytes, at, c) && std::memcmp(c.type, "IDAT", 4) == 0;
         at += 12 + c.length) {
        if (!stream) {
            stream = c.data;
            streamBytes = c.length;
            continue;
        }
        if (joined.empty()) joined.assign(reinterpret_cast<const char*>(stream), streamBytes);
        joined.append(reinterpret_cast<const char*>(c.data), c.length);
    }
    if (!joined.empty()) {
        stream = reinterpret_cast<const unsigned char*>(joined.data());
        streamBytes = joined.size();
    }
    if (!stream) return false;

    const std::size_t w = static_cast<std::size_t>(png.w), h = static_cast<std::size_t>(png.h);
    const std::size_t bpp = png.alpha ? 4 : 3, rowBytes = w * bpp, rawBytes = (rowBytes + 1) * h;
    // RGB rows inflate into the tail of the picture's own pixels: each RGBA row written
    // ends before the next RGB row still to be read starts. RGBA rows are one filter byte
    // longer than the picture's and need a buffer of their own.
    std::unique_ptr<std::uint8_t[]> own;
    std::uint8_t* raw = nullptr;
    if (png.alpha) {
        own.reset(new std::uint8_t[rawBytes]);
        raw = own.get();
    } else {
        raw = rgba + w * h * 4 - rawBytes;
    }
    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> inflater(libdeflate_alloc_decompressor());
    if (!inflater) return false;
    // Exactly the rows the header promises, the stream's own checksum proved.
    if (libdeflate_zlib_decompress(inflater.get(), stream, streamBytes, raw, rawBytes, nullptr) != LIBDEFLATE_SUCCESS)
        return false;

    std::vector<std::uint8_t> rows(png.alpha ? rowBytes : 2 * rowBytes, 0);
    if (png.alpha) {
        const std::uint8_t* prior = rows.data();
        for (std::size_t y = 0; y < h; ++y) {
            const std::uint8_t* in = raw + y * (rowBytes + 1);
            std::uint8_t* out = rgba + y * rowBytes;
            if (!unfilter(in[0], in + 1, prior, out, rowBytes, bpp)) return false;
            prior = out;
        }
        return true;
    }
    std::uint8_t* prior = rows.data();
    std::uint8_t* cur = prior + rowBytes;
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* in = raw + y * (rowBytes + 1);
        if (!unfilter(in[0], in + 1, prior, cur, rowBytes, bpp)) return false;
        std::uint8_t* out = rgba + y * w * 4;
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t px[4] = {cur[3 * x], cur[3 * x + 1], cur[3 * x + 2], 255};
            std::memcpy(out + 4 * x, px, 4);
        }
        std::swap(prior, cur);
    }
    return true;
}

}  // namespace kite
