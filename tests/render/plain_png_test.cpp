// The quick PNG decoder against the general one (SDL_image): the same pixels for every
// picture it takes, files it does not take or finds damaged decoded (or refused) by the
// general one as before, and the halved copies made from either.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "render/ImageDecoder.h"
#include "render/PlainPng.h"

namespace {

using namespace kite;
namespace fs = std::filesystem;

// What the general decoder makes of the bytes, as RGBA32 rows; false when it refuses them.
bool generalDecode(const std::string& bytes, std::vector<std::uint8_t>& px, int& w, int& h) {
    prepareImageDecoding();
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* loaded = rw ? IMG_LoadTyped_RW(rw, 1, "PNG") : nullptr;
    if (!loaded) return false;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return false;
    w = rgba->w;
    h = rgba->h;
    px.clear();
    for (int y = 0; y < h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch;
        px.insert(px.end(), row, row + static_cast<std::size_t>(w) * 4);
    }
    SDL_FreeSurface(rgba);
    return true;
}

// decodeImage agrees with the general decoder: both refuse, or both give these pixels.
void expectSameAsGeneral(const std::string& bytes) {
    std::vector<std::uint8_t> want;
    int w = 0, h = 0;
    const bool general = generalDecode(bytes, want, w, h);
    DecodedImage got;
    ASSERT_EQ(decodeImage(bytes, 0, got), general) << got.error();
    if (!general) return;
    ASSERT_EQ(got.width(), w);
    ASSERT_EQ(got.height(), h);
    EXPECT_EQ(std::vector<std::uint8_t>(got.pixels(), got.pixels() + want.size()), want);
    bool opaque = true;
    for (std::size_t i = 3; i < want.size(); i += 4) opaque = opaque && want[i] == 255;
    // Opaque pictures may be told so by their format alone; one with a see-through pixel never.
    if (!opaque) {
        EXPECT_FALSE(got.opaque());
    }
}

void put32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
}

void chunk(std::string& png, const char* type, const std::string& data, bool damaged = false) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    std::uint32_t crc = libdeflate_crc32(0, body.data(), body.size());
    put32(png, damaged ? crc ^ 1 : crc);
}

struct Recipe {
    const char* name;
    int colour = 6;  // 2 RGB, 6 RGBA, 3 palette
    int w = 37, h = 23;
    int idatParts = 1;
    bool text = false, trns = false, badIdatCrc = false, truncated = false, noIend = false;
    int filterByte = -1;  // every row's filter; -1: 0..4 in turn
    bool plain = true;    // taken by the quick decoder
};

// A PNG built here, its rows filtered as the recipe says (the filter bytes are applied to
// pixels made up for the purpose, so that each filter changes what the stream holds).
std::string build(const Recipe& r) {
    const int bpp = r.colour == 6 ? 4 : r.colour == 2 ? 3 : 1;
    const std::size_t rowBytes = static_cast<std::size_t>(r.w) * bpp;
    std::vector<std::uint8_t> pixels(rowBytes * r.h);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 13) % 251);
    if (r.colour == 6)
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = static_cast<std::uint8_t>((i / 4) % 3 == 0 ? 255 : i % 256);
    if (r.colour == 3)
        for (auto& p : pixels) p %= 4;
    std::string raw;
    std::vector<std::uint8_t> prior(rowBytes, 0);
    for (int y = 0; y < r.h; ++y) {
        const int f = r.filterByte >= 0 ? r.filterByte : y % 5;
        const std::uint8_t* cur = pixels.data() + rowBytes * y;
        raw += static_cast<char>(f);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            int a = i >= static_cast<std::size_t>(bpp) ? cur[i - bpp] : 0, b = prior[i],
                c = i >= static_cast<std::size_t>(bpp) ? prior[i - bpp] : 0;
            int pred = 0;
            if (f == 1) pred = a;
            if (f == 2) pred = b;
            if (f == 3) pred = (a + b) / 2;
            if (f == 4) {
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            raw += static_cast<char>(static_cast<std::uint8_t>(cur[i] - pred));
        }
        prior.assign(cur, cur + rowBytes);
    }
    libdeflate_compressor* z = libdeflate_alloc_compressor(6);
    std::string packed(libdeflate_zlib_compress_bound(z, raw.size()), '\0');
    packed.resize(libdeflate_zlib_compress(z, raw.data(), raw.size(), packed.data(), packed.size()));
    libdeflate_free_compressor(z);
    if (r.truncated) packed.resize(packed.size() / 2);

    std::string png("\x89PNG\r\n\x1a\n", 8), ihdr;
    put32(ihdr, static_cast<std::uint32_t>(r.w));
    put32(ihdr, static_cast<std::uint32_t>(r.h));
    ihdr += std::string{8, static_cast<char>(r.colour), 0, 0, 0};
    chunk(png, "IHDR", ihdr);
    if (r.colour == 3) chunk(png, "PLTE", std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0", 12));
    if (r.trns) chunk(png, "tRNS", r.colour == 3 ? std::string("\x00\x80", 2) : std::string(6, '\0'));
    if (r.text) chunk(png, "tEXt", std::string("Comment\0made here", 17));
    chunk(png, "bKGD", r.colour == 3 ? std::string(1, '\0') : std::string(6, '\0'));
    const std::size_t part = packed.size() / r.idatParts + 1;
    for (std::size_t at = 0; at < packed.size(); at += part) chunk(png, "IDAT", packed.substr(at, part), r.badIdatCrc);
    if (r.text) chunk(png, "tEXt", std::string("After\0the data", 14));
    if (!r.noIend) chunk(png, "IEND", "");
    return png;
}

TEST(PlainPng, DecodesAsTheGeneralDecoderDoesOrLeavesTheFileToIt) {
    const Recipe recipes[] = {
        {"rgba, every filter"},
        {"rgb, every filter", 2},
        {"rgba, one pixel wide", 6, 1, 40},
        {"rgb, one row", 2, 300, 1},
        {"rgba in five data chunks and text around them", 6, 64, 64, 5, true},
        {"rgb in three data chunks", 2, 50, 30, 3},
        {"rgb, paeth throughout", 2, 41, 29, 1, false, false, false, false, false, 4},
        {"rgba, average throughout", 6, 41, 29, 1, false, false, false, false, false, 3},
        {"an unknown filter", 6, 20, 20, 1, false, false, false, false, false, 5},
        {"rgb with a transparent colour", 2, 20, 20, 1, false, true, false, false, false, -1, false},
        {"palette", 3, 20, 20, 1, false, false, false, false, false, -1, false},
        {"palette with transparency", 3, 20, 20, 1, false, true, false, false, false, -1, false},
        {"a damaged data checksum", 6, 20, 20, 1, false, false, true, false, false, -1, false},
        {"a stream cut short", 6, 20, 20, 1, false, false, false, true},
        {"no end chunk", 2, 20, 20, 1, false, false, false, false, true, -1, false},
    };
    for (const Recipe& r : recipes) {
        SCOPED_TRACE(r.name);
        const std::string bytes = build(r);
        PlainPng png;
        EXPECT_EQ(readPlainPng(bytes, png), r.plain);
        if (r.plain) {
            EXPECT_EQ(png.w, r.w);
            EXPECT_EQ(png.h, r.h);
            EXPECT_EQ(png.alpha, r.colour == 6);
        }
        expectSameAsGeneral(bytes);
    }
}

TEST(PlainPng, EveryShippedPictureDecodesToTheSamePixels) {
    // The smallest bucket, and the splash at its full size.
    std::vector<fs::path> files;
    const fs::path root = QV_RESOURCES_DIR;
    ASSERT_TRUE(fs::exists(root / "lowResolution")) << "no generated content in " << root << " (make content)";
    for (const auto& e : fs::recursive_directory_iterator(root / "lowResolution"))
        if (e.path().extension() == ".png") files.push_back(e.path());
    files.push_back(root / "BaseResolution/Intro&home_screen/QBX Preloader_New_iPadHD_Vertical.png");
    std::size_t plain = 0;
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.string());
        std::ifstream in(f, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string bytes = ss.str();
        PlainPng png;
        plain += readPlainPng(bytes, png);
        expectSameAsGeneral(bytes);
        if (HasFatalFailure()) return;
    }
    // The content pipeline writes plain pictures: the quick path is the one these took.
    EXPECT_EQ(plain, files.size());
}

TEST(PlainPng, HalvedCopiesAverageOpaqueBlocksPlainlyAndOthersByAlpha) {
    // 16 x 16, one colour per 2 x 2 block but for the blocks set below.
    struct Block {
        std::uint8_t px[4][4];  // top left, top right, bottom left, bottom right
        std::uint8_t want[4];
    } blocks[] = {
        {{{10, 20, 30, 255}, {20, 30, 40, 255}, {30, 40, 50, 255}, {40, 50, 61, 255}}, {25, 35, 45, 255}},
        {{{1, 0, 0, 255}, {2, 0, 0, 255}, {2, 0, 0, 255}, {2, 0, 0, 255}}, {1, 0, 0, 255}},  // 7 / 4, down
        {{{200, 100, 50, 255}, {9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}}, {200, 100, 50, 64}},
        {{{90, 0, 0, 254}, {30, 0, 0, 254}, {60, 0, 0, 254}, {60, 0, 0, 254}}, {60, 0, 0, 254}},
        {{{9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}}, {0, 0, 0, 0}},
    };
    std::vector<std::uint8_t> rgba(16 * 16 * 4, 255);
    for (std::size_t b = 0; b < std::size(blocks); ++b)
        for (int k = 0; k < 4; ++k) {
            const std::size_t x = 2 * b + (k & 1), y = k >> 1;
            std::copy(blocks[b].px[k], blocks[b].px[k] + 4,
                      rgba.begin() + static_cast<std::ptrdiff_t>((y * 16 + x) * 4));
        }
    std::vector<ImageLevel> levels;
    makeHalvedLevels(rgba.data(), 16, 16, 3, levels);
    ASSERT_EQ(levels.size(), 1u);  // 8 x 8 is too small to halve again
    ASSERT_EQ(levels[0].w, 8);
    for (std::size_t b = 0; b < std::size(blocks); ++b) {
        SCOPED_TRACE(b);
        const std::uint8_t* got = levels[0].rgba.data() + b * 4;
        EXPECT_EQ(std::vector<std::uint8_t>(got, got + 4),
                  std::vector<std::uint8_t>(blocks[b].want, blocks[b].want + 4));
    }
}

}  // namespace
