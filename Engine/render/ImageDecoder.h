#pragma once
// Picture files decoded to straight-alpha RGBA8, rows top first, with the facts drawing
// needs: whether every pixel is opaque, and halved copies for renderers that sample without
// filtering. Touches no engine state and logs nothing, so worker threads may call it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Surface;

namespace kite {

struct ImageLevel {
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
};

class DecodedImage {
public:
    DecodedImage() = default;
    ~DecodedImage();
    DecodedImage(DecodedImage&& o) noexcept;
    DecodedImage& operator=(DecodedImage&& o) noexcept;
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;

    bool ok() const { return pixels() != nullptr; }
    // Tightly packed rows (w * 4 bytes each); nullptr when nothing was decoded.
    const std::uint8_t* pixels() const;
    int width() const { return w_; }
    int height() const { return h_; }
    bool opaque() const { return opaque_; }
    // Halved copies, level 1 first (empty unless asked for).
    const std::vector<ImageLevel>& halved() const { return halved_; }
    // Frees the halved copies once they have been taken elsewhere.
    void dropHalved() { std::vector<ImageLevel>().swap(halved_); }
    // Memory held, for bounding what waits between decoding and upload.
    std::size_t bytes() const;
    // Why decoding failed (empty when it did not); readFailed: the file could not be read.
    const std::string& error() const { return error_; }
    bool readFailed() const { return readFailed_; }

private:
    friend bool decodeImage(const std::string& bytes, int halvedLevels, DecodedImage& out);
    friend bool decodeImageFile(const std::string& fullPath, int halvedLevels, DecodedImage& out);
    void reset();
    SDL_Surface* surface_ = nullptr;  // RGBA32, pitch w * 4
    int w_ = 0, h_ = 0;
    bool opaque_ = false, readFailed_ = false;
    std::vector<ImageLevel> halved_;
    std::string error_;
};

// A PNG or JPEG held in memory. false (and out.error() says why) when it cannot be decoded.
bool decodeImage(const std::string& bytes, int halvedLevels, DecodedImage& out);
// Reads the file at an absolute path (no resource lookup) and decodes it.
bool decodeImageFile(const std::string& fullPath, int halvedLevels, DecodedImage& out);

// The size a PNG file declares in its header, read without decoding it. false when the
// file is unreadable or not a PNG (JPEG sizes are only known by decoding).
bool readPngSize(const std::string& fullPath, int& w, int& h);

// Whether every pixel of tightly packed RGBA8 has alpha 255.
bool allOpaque(const std::uint8_t* rgba, std::size_t pixelCount);
// Up to maxLevels halved copies of a picture, level 1 first, while both sides of the level
// being halved are at least 16 pixels. Averaged with alpha weighting, so transparent
// texels add no colour.
void makeHalvedLevels(const std::uint8_t* rgba, int w, int h, int maxLevels, std::vector<ImageLevel>& out);

// SDL_image's decoders load their libraries on first use without a lock: the main thread
// calls this once before any worker decodes. It also makes SDL's shared pixel formats that
// decoding uses, for good (decodeImage calls it too, for callers that start threads of their
// own).
void prepareImageDecoding();

}  // namespace kite
