#include "render/ImageDecoder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "render/PlainPng.h"

namespace kite {

namespace {

// A picture file this large is damage, not a picture.
constexpr std::int64_t kMaxFileBytes = 256ll * 1024 * 1024;

// On failure error holds the reason, and out may hold the part already read. The descriptor is
// closed on each way out once it has been opened.
bool readWholeFile(const std::string& path, std::string& out, std::string& error) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Zeroed because st_size is read below even when fstat() fails; the error is then "not a
    // file".
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || st.st_size > kMaxFileBytes) {
        error = st.st_size > kMaxFileBytes ? "too large" : "not a file";
        ::close(fd);
        return false;
    }
    // Read to the end rather than to the size stat gave: a pipe has none.
    if (S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal interrupted the read before any data came; it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        // The size check above says nothing about a pipe or a file that is still growing, so the
        // limit is applied to the running total too. Exactly 268435456 bytes still pass.
        if (static_cast<std::int64_t>(out.size()) + n > kMaxFileBytes) {
            error = "too large";
            ::close(fd);
            return false;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// SDL_image's type name for bytes that start as a PNG or a JPEG file does; null otherwise.
const char* pictureType(const std::string& bytes) {
    static constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr unsigned char kJpeg[] = {0xff, 0xd8, 0xff};
    auto startsWith = [&](const unsigned char* sig, std::size_t n) {
        return bytes.size() >= n && std::memcmp(bytes.data(), sig, n) == 0;
    };
    if (startsWith(kPng, sizeof kPng)) return "PNG";
    if (startsWith(kJpeg, sizeof kJpeg)) return "JPG";
    return nullptr;
}

}  // namespace

DecodedImage::~DecodedImage() { reset(); }

// The assignment starts with reset(), which frees a non-null surface_, so the members need their
// empty default values by this point.
DecodedImage::DecodedImage(DecodedImage&& o) noexcept { *this = std::move(o); }

DecodedImage& DecodedImage::operator=(DecodedImage&& o) noexcept {
    // Without this test, moving an image onto itself would free its own surface.
    if (this == &o) return *this;
    reset();
    // The source gives up its pointer, so that one object alone frees the surface.
    surface_ = std::exchange(o.surface_, nullptr);
    w_ = std::exchange(o.w_, 0);
    h_ = std::exchange(o.h_, 0);
    opaque_ = std::exchange(o.opaque_, false);
    readFailed_ = std::exchange(o.readFailed_, false);
    halved_ = std::move(o.halved_);
    error_ = std::move(o.error_);
    return *this;
}

// Returns the object to its empty state; the decode functions call it first so that nothing from
// an earlier picture or error survives.
void DecodedImage::reset() {
    if (surface_) SDL_FreeSurface(surface_);
    surface_ = nullptr;
    w_ = h_ = 0;
    opaque_ = readFailed_ = false;
    halved_.clear();
    error_.clear();
}

const std::uint8_t* DecodedImage::pixels() const {
    return surface_ ? static_cast<const std::uint8_t*>(surface_->pixels) : nullptr;
}

// Counts the full picture and its halved copies: 100 x 50 with one 50 x 25 level is 20000 + 5000 =
// 25000 bytes. A failed decode counts 0. DecodeQueue measures its waiting room with this.
std::size_t DecodedImage::bytes() const {
    std::size_t n = static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_) * 4;
    for (const ImageLevel& l : halved_) n += l.rgba.size();
    return n;
}

// w and h are written only on success. A false result covers an unreadable file, another format
// and dimensions out of range alike.
bool readPngSize(const std::string& fullPath, int& w, int& h) {
    // Signature, then the IHDR chunk first: length, "IHDR", width and height big-endian.
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char head[24];
    int fd = ::open(fullPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t got = 0;
    // One read may return fewer bytes than asked for. An error or an early end leaves got short,
    // which the check after the loop turns into false.
    while (got < sizeof head) {
        ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
    // The bytes 00 00 02 80 give 2 * 256 + 128 = 640. They are widened before the shift so that a
    // high first byte cannot overflow a signed int.
    auto be32 = [&](int at) {
        return (static_cast<std::uint32_t>(head[at]) << 24) | (static_cast<std::uint32_t>(head[at + 1]) << 16) |
               (static_cast<std::uint32_t>(head[at + 2]) << 8) | static_cast<std::uint32_t>(head[at + 3]);
    };
    std::uint32_t pw = be32(16), ph = be32(20);
    // What the decoder would accept; anything else is decoded at once and fails there.
    if (pw == 0 || ph == 0 || pw > 16384 || ph > 16384) return false;
    w = static_cast<int>(pw);
    h = static_cast<int>(ph);
    return true;
}

// Alpha is the fourth byte of each pixel. The scan stops at the first value below 255, and a count
// of zero yields true.
bool allOpaque(const std::uint8_t* rgba, std::size_t pixelCount) {
    for (std::size_t i = 0; i < pixelCount; ++i)
        if (rgba[i * 4 + 3] != 255) return false;
    return true;
}

bool decodeImage(const std::string& bytes, int halvedLevels, DecodedImage& out) {
    prepareImageDecoding();
    out.reset();
    // PNG and JPEG only, told by their signature: pictures also come from the network (a
    // profile picture), and SDL_image would otherwise hand any bytes to every decoder it
    // has (SVG, TGA, XCF, ...); its SVG reader leaks on broken input.
    const char* type = pictureType(bytes);
    if (!type) {
        out.error_ = "not a PNG or JPEG picture";
        return false;
    }
    if (PlainPng png; type[0] == 'P' && readPlainPng(bytes, png)) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, png.w, png.h, 32, SDL_PIXELFORMAT_RGBA32);
        if (s && s->pitch == png.w * 4 && !SDL_MUSTLOCK(s) &&
            decodePlainPng(bytes, png, static_cast<std::uint8_t*>(s->pixels))) {
            out.surface_ = s;
            out.w_ = png.w;
            out.h_ = png.h;
            const std::size_t count = static_cast<std::size_t>(png.w) * static_cast<std::size_t>(png.h);
            out.opaque_ = !png.alpha || allOpaque(out.pixels(), count);
            if (halvedLevels > 0) makeHalvedLevels(out.pixels(), out.w_, out.h_, halvedLevels, out.halved_);
            return true;
        }
        // Damaged on the way (or no memory): the general decoder says what it is.
        if (s) SDL_FreeSurface(s);
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) {
        out.error_ = SDL_GetError();
        return false;
    }
    SDL_Surface* loaded = IMG_LoadTyped_RW(rw, 1, type);
    if (!loaded) {
        out.error_ = IMG_GetError();
        return false;
    }
    // A picture without an alpha channel (and no transparent colour key) is opaque by its
    // format.
    const bool noAlpha = loaded->format->Amask == 0 && !SDL_ISPIXELFORMAT_INDEXED(loaded->format->format) &&
                         !SDL_HasColorKey(loaded);
    SDL_Surface* rgba = loaded;
    if (loaded->format->format != SDL_PIXELFORMAT_RGBA32 || loaded->pitch != loaded->w * 4) {
        rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        if (!rgba) {
            out.error_ = SDL_GetError();
            return false;
        }
    }
    if (rgba->w <= 0 || rgba->h <= 0 || rgba->pitch != rgba->w * 4 || SDL_MUSTLOCK(rgba)) {
        SDL_FreeSurface(rgba);
        out.error_ = "empty or unusual picture";
        return false;
    }
    out.surface_ = rgba;
    out.w_ = rgba->w;
    out.h_ = rgba->h;
    const std::size_t count = static_cast<std::size_t>(out.w_) * static_cast<std::size_t>(out.h_);
    out.opaque_ = noAlpha || allOpaque(out.pixels(), count);
    if (halvedLevels > 0) makeHalvedLevels(out.pixels(), out.w_, out.h_, halvedLevels, out.halved_);
    return true;
}

bool decodeImageFile(const std::string& fullPath, int halvedLevels, DecodedImage& out) {
    std::string bytes, error;
    if (!readWholeFile(fullPath, bytes, error)) {
        // Comes before the two assignments because it clears both fields.
        out.reset();
        out.error_ = error;
        out.readFailed_ = true;
        return false;
    }
    return decodeImage(bytes, halvedLevels, out);
}

void makeHalvedLevels(const std::uint8_t* rgba, int w, int h, int maxLevels, std::vector<ImageLevel>& out) {
    out.clear();
    const std::uint8_t* level = rgba;
    while (w >= 16 && h >= 16 && static_cast<int>(out.size()) < maxLevels) {
        int nw = w / 2, nh = h / 2;
        ImageLevel next;
        next.w = nw;
        next.h = nh;
        next.rgba.resize(static_cast<std::size_t>(nw) * static_cast<std::size_t>(nh) * 4);
        for (int y = 0; y < nh; ++y) {
            const std::uint8_t* row0 = level + static_cast<std::size_t>(2 * y) * static_cast<std::size_t>(w) * 4;
            const std::uint8_t* row1 = row0 + static_cast<std::size_t>(w) * 4;
            std::uint8_t* o = next.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(nw) * 4;
            for (int x = 0; x < nw; ++x, o += 4) {
                const std::uint8_t* top = row0 + 8 * x;
                const std::uint8_t* bottom = row1 + 8 * x;
                if ((top[3] & top[7] & bottom[3] & bottom[7]) == 255) {
                    // All opaque: the weighted mean is the plain one (255 * s / 1020 == s / 4),
                    // taken for two channels at a time in 16-bit lanes of a word.
                    std::uint32_t q0, q1, q2, q3;
                    std::memcpy(&q0, top, 4);
                    std::memcpy(&q1, top + 4, 4);
                    std::memcpy(&q2, bottom, 4);
                    std::memcpy(&q3, bottom + 4, 4);
                    constexpr std::uint32_t kLanes = 0x00ff00ff;
                    const std::uint32_t even = (q0 & kLanes) + (q1 & kLanes) + (q2 & kLanes) + (q3 & kLanes);
                    const std::uint32_t odd = ((q0 >> 8) & kLanes) + ((q1 >> 8) & kLanes) + ((q2 >> 8) & kLanes) +
                                              ((q3 >> 8) & kLanes);
                    const std::uint32_t mean = ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
                    std::memcpy(o, &mean, 4);
                    continue;
                }
                const std::uint8_t* p[4] = {top, top + 4, bottom, bottom + 4};
                unsigned sum[4] = {0, 0, 0, 0};
                for (const std::uint8_t* q : p) {
                    for (int c = 0; c < 3; ++c) sum[c] += q[c] * q[3];
                    sum[3] += q[3];
                }
                for (int c = 0; c < 3; ++c) o[c] = sum[3] ? static_cast<std::uint8_t>(sum[c] / sum[3]) : 0;
                o[3] = static_cast<std::uint8_t>((sum[3] + 2) / 4);
            }
        }
        out.push_back(std::move(next));
        level = out.back().rgba.data();
        w = nw;
        h = nh;
    }
}

void prepareImageDecoding() {
    static const bool ready = [] {
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        // SDL shares one description per pixel format between every surface of the process,
        // made by whichever thread first needs it and freed with the last surface using it,
        // behind a spin lock of its own. Held here for good, the formats pictures decode to
        // and through are made once, before any worker, and no worker makes or frees one.
        for (Uint32 f :
             {SDL_PIXELFORMAT_RGBA32, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGRA32, SDL_PIXELFORMAT_ABGR8888,
              SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_BGR24, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888})
            SDL_AllocFormat(f);
        return true;
    }();
    (void)ready;
}

}  // namespace kite
