// Checks the generated resource tree against the content manifest: every picture in every
// bucket at its exact pixel size, every file the game opens present and well formed.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "render/BitmapFont.h"

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kResources = QV_RESOURCES_DIR;
const fs::path kManifest = fs::path(__FILE__).parent_path() / "../../Content/manifest.json";

// Big-endian, as PNG and sfnt store numbers: bytes 00 00 03 00 give 768. Each char goes through
// uint8_t first, since a signed char such as 0x89 would spread its sign into the upper bits. The
// caller makes sure that four bytes exist at `at`.
std::uint32_t be32(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

struct PngInfo {
    int width = 0, height = 0, bitDepth = 0, colorType = 0;
};

// Reads the IHDR chunk; nothing when the file is not a PNG.
std::optional<PngInfo> pngInfo(const fs::path& p) {
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk: length, type, 13 bytes of data
    // and a CRC, which is not checked. Width, height, bit depth and colour type therefore sit at
    // 16, 20, 24 and 25. A missing or shorter file fails the read.
    std::ifstream in(p, std::ios::binary);
    std::string head(33, '\0');
    if (!in.read(head.data(), 33)) return std::nullopt;
    static const char sig[] = "\x89PNG\r\n\x1a\n";
    if (head.compare(0, 8, sig, 8) != 0 || head.compare(12, 4, "IHDR") != 0) return std::nullopt;
    PngInfo info;
    info.width = static_cast<int>(be32(head, 16));
    info.height = static_cast<int>(be32(head, 20));
    info.bitDepth = std::uint8_t(head[24]);
    info.colorType = std::uint8_t(head[25]);
    return info;
}

// One file expected in every bucket. The path is relative to the bucket's directory; w and h are
// in points, turned into pixels by the bucket's factor.
struct Picture {
    std::string path;
    double w, h;
};

// The parsed manifest, its picture entries expanded to single files. A failed parse or a root that
// is not an object leaves the lists empty and ok() false, so each test that uses it asserts ok()
// first. The keys read in the constructor must be present, as RapidJSON's operator[] expects an
// existing member.
struct Manifest {
    rapidjson::Document doc;
    std::vector<Picture> pictures;
    std::vector<std::pair<std::string, double>> buckets;

    Manifest() {
        std::string text = qvtest::readWholeFile(kManifest);
        doc.Parse(text.c_str());
        if (doc.HasParseError() || !doc.IsObject()) return;
        for (auto& b : doc["buckets"].GetArray()) buckets.emplace_back(b["dir"].GetString(), b["factor"].GetDouble());
        // Same expansion as the generator: "%d" series and "_hvr" companions.
        for (auto& p : doc["pictures"].GetArray()) {
            std::string path = p["path"].GetString();
            double w = p["size"][0].GetDouble(), h = p["size"][1].GetDouble();
            std::vector<std::string> paths;
            if (p.HasMember("range")) {
                // Both ends of the range count: "a%d.png" with [1, 3] gives a1.png, a2.png and
                // a3.png. A ranged path must contain "%d", or replace is handed npos and throws.
                for (int n = p["range"][0].GetInt(); n <= p["range"][1].GetInt(); ++n) {
                    std::string e = path;
                    e.replace(e.find("%d"), 2, std::to_string(n));
                    paths.push_back(e);
                }
            } else {
                paths.push_back(path);
            }
            bool hover = p.HasMember("hover") && p["hover"].IsBool() && p["hover"].GetBool();
            for (auto& e : paths) {
                pictures.push_back({e, w, h});
                // The last four characters are taken to be ".png": "play.png" adds "play_hvr.png"
                // at the same size.
                if (hover) pictures.push_back({e.substr(0, e.size() - 4) + "_hvr.png", w, h});
            }
        }
    }
    bool ok() const { return doc.IsObject() && !pictures.empty() && !buckets.empty(); }
    std::vector<std::string> list(const char* key) const {
        std::vector<std::string> out;
        for (auto& v : doc[key].GetArray()) out.push_back(v.GetString());
        return out;
    }
};

const Manifest& manifest() {
    // Parsed once, on first use, and shared by the tests, so pointers into its lists stay valid
    // while they run.
    static Manifest m;
    return m;
}

int expectedPixels(double points, double factor) {
    // Rounds to the nearest pixel but never below 1: 100 points at 483/768 are 62.89, so 63, while
    // half a point there is 0.31, which rounds to 0 and becomes 1.
    long v = std::lround(points * factor);
    return v < 1 ? 1 : static_cast<int>(v);
}

// ---------------------------------------------------------------------------------------

TEST(ContentManifest, ListsEveryPictureTheGameOpensOnce) {
    const Manifest& m = manifest();
    ASSERT_TRUE(m.ok()) << kManifest;
    std::set<std::string> listed;
    for (auto& p : m.pictures) {
        EXPECT_TRUE(listed.insert(p.path).second) << p.path << " is listed twice";
        EXPECT_GT(p.w, 0) << p.path;
        EXPECT_GT(p.h, 0) << p.path;
        EXPECT_EQ(p.path.substr(p.path.size() - 4), ".png") << p.path;
    }
    auto required = m.list("required");
    // Keeps an emptied or cut-down list from passing the loop below with little checked.
    EXPECT_GE(required.size(), 200u);
    for (auto& r : required) EXPECT_TRUE(listed.count(r)) << r << " is needed by the game but not in the manifest";
}

TEST(ContentManifest, BucketsMatchTheResolutionTable) {
    const Manifest& m = manifest();
    ASSERT_TRUE(m.ok());
    // Looking up a bucket that is not in the map adds it with 0.0, so a missing bucket shows up as
    // a wrong factor.
    std::map<std::string, double> factors(m.buckets.begin(), m.buckets.end());
    EXPECT_DOUBLE_EQ(factors["BaseResolution"], 2.0);
    EXPECT_DOUBLE_EQ(factors["tempresolution"], 1.0);
    EXPECT_DOUBLE_EQ(factors["lowResolution"], 483.0 / 768.0);
}

TEST(ContentPictures, EveryPictureExistsInEveryBucketAtItsSize) {
    const Manifest& m = manifest();
    ASSERT_TRUE(m.ok());
    int checked = 0;
    for (auto& [dir, factor] : m.buckets) {
        for (auto& p : m.pictures) {
            fs::path file = kResources / dir / p.path;
            auto info = pngInfo(file);
            // An ASSERT because info is dereferenced next: the first missing picture ends the
            // test, whereas wrong sizes are EXPECTs and are all listed.
            ASSERT_TRUE(info.has_value()) << file << " is missing or not a PNG";
            EXPECT_EQ(info->width, expectedPixels(p.w, factor)) << file;
            EXPECT_EQ(info->height, expectedPixels(p.h, factor)) << file;
            // 8-bit true colour; opaque pictures may be stored without alpha.
            EXPECT_EQ(info->bitDepth, 8) << file;
            EXPECT_TRUE(info->colorType == 6 || info->colorType == 2) << file << " colour type " << info->colorType;
            ++checked;
        }
    }
    EXPECT_EQ(checked, static_cast<int>(m.pictures.size() * m.buckets.size()));
}

TEST(ContentPictures, FullScreenBackgroundsCoverEveryAspectRatio) {
    const Manifest& m = manifest();
    ASSERT_TRUE(m.ok());
    // Scaled by frame height / width and centred, the picture must cover the design area
    // 768 x 768 * h / w for every screen from 4:3 to 9:19.5.
    for (const char* name : {"bg.png", "bg5.png"}) {
        const Picture* bg = nullptr;
        for (auto& p : m.pictures)
            if (p.path == name) bg = &p;
        ASSERT_NE(bg, nullptr) << name;
        // k is height over width. The width test is hardest at 4:3, where w must be at least 768 /
        // (4/3) = 576 points; in the height test k cancels, leaving an h of at least 768. The 1e-6
        // absorbs rounding in the products.
        for (double k : {4.0 / 3.0, 16.0 / 9.0, 19.5 / 9.0}) {
            EXPECT_GE(bg->w * k, 768.0 - 1e-6) << name << " at " << k;
            EXPECT_GE(bg->h * k, 768.0 * k - 1e-6) << name << " at " << k;
        }
    }
}

TEST(ContentPictures, PressedPicturesMatchTheirButtons) {
    const Manifest& m = manifest();
    ASSERT_TRUE(m.ok());
    std::map<std::string, const Picture*> byPath;
    for (auto& p : m.pictures) byPath[p.path] = &p;
    int pairs = 0;
    for (auto& [path, p] : byPath) {
        auto pos = path.rfind("_hvr.png");
        // The name must end in "_hvr.png" (8 characters), not just contain it. A hover picture
        // without a plain partner is passed over, so the count after the loop guards against the
        // pairs vanishing unnoticed.
        if (pos == std::string::npos || pos + 8 != path.size()) continue;
        auto normal = byPath.find(path.substr(0, pos) + ".png");
        if (normal == byPath.end()) continue;
        // A hover picture replaces the normal one in place, so it must be the same size,
        // and it must look different.
        EXPECT_EQ(p->w, normal->second->w) << path;
        EXPECT_EQ(p->h, normal->second->h) << path;
        // Compared as file bytes, in one bucket only. The emptiness check matters: an unreadable
        // hover file would differ from its partner and satisfy the inequality.
        auto a = qvtest::readWholeFile(kResources / "tempresolution" / path);
        auto b = qvtest::readWholeFile(kResources / "tempresolution" / normal->first);
        EXPECT_FALSE(a.empty()) << path;
        EXPECT_NE(a, b) << path << " looks the same as " << normal->first;
        ++pairs;
    }
    EXPECT_GT(pairs, 50);
}

TEST(ContentPictures, ContactSheetsExistPerBucket) {
    const Manifest& m = manifest();
    ASSERT_TRUE(m.ok());
    for (auto& [dir, factor] : m.buckets) {
        auto info = pngInfo(kResources / ("contact-sheet-" + dir + ".png"));
        ASSERT_TRUE(info.has_value()) << dir;
        EXPECT_GT(info->height, 1000) << dir;
    }
}

// ---------------------------------------------------------------------------------------
// Fonts

// The sfnt table directory of a TrueType or OpenType file.
std::set<std::string> sfntTables(const std::string& data) {
    // The result is empty when the data is too short, has another signature or has a table
    // reaching past the end; expectFont then reports every table as lacking.
    std::set<std::string> tables;
    if (data.size() < 12) return tables;
    std::uint32_t tag = be32(data, 0);
    if (tag != 0x00010000u && tag != 0x4F54544Fu /* OTTO */ && tag != 0x74727565u /* true */) return tables;
    unsigned count = (std::uint8_t(data[4]) << 8) | std::uint8_t(data[5]);
    // A 12-byte header is followed by 16-byte records of tag, checksum, offset and length. The
    // size check stops at a cut-off record and keeps the tags read so far.
    for (unsigned i = 0; i < count && 12 + i * 16 + 16 <= data.size(); ++i) {
        std::size_t at = 12 + i * 16;
        std::uint32_t offset = be32(data, at + 8), length = be32(data, at + 12);
        // Added in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and look in range.
        if (std::uint64_t(offset) + length > data.size()) return {};
        tables.insert(data.substr(at, 4));
    }
    return tables;
}

// Returns void because ASSERT_FALSE needs it. A failed ASSERT leaves only this function, and the
// caller goes on to its next font.
void expectFont(const fs::path& file) {
    std::string data = qvtest::readWholeFile(file);
    ASSERT_FALSE(data.empty()) << file << " is missing";
    auto tables = sfntTables(data);
    for (const char* t : {"cmap", "head", "hhea", "hmtx", "name", "maxp"}) EXPECT_TRUE(tables.count(t)) << file << " lacks " << t;
    EXPECT_TRUE(tables.count("glyf") || tables.count("CFF ")) << file << " has no outlines";
    fs::path licence = file;
    // For x.ttf the licence is x-LICENSE.txt in the same directory; it is judged by length alone.
    licence.replace_filename(file.stem().string() + "-LICENSE.txt");
    std::string text = qvtest::readWholeFile(licence);
    EXPECT_GT(text.size(), 500u) << licence << " is missing or empty";
}

TEST(ContentFonts, GameFontsAreRealFontsWithLicences) {
    const Manifest& m = manifest();
    ASSERT_TRUE(m.ok());
    for (auto& f : m.list("requiredFiles"))
        if (fs::path(f).extension() == ".ttf") expectFont(kResources / f);
}

TEST(ContentFonts, SystemFontNamesMapToBundledFonts) {
    rapidjson::Document d;
    std::string text = qvtest::readWholeFile(kResources / "fonts/system-fonts.json");
    d.Parse(text.c_str());
    ASSERT_FALSE(d.HasParseError());
    ASSERT_TRUE(d.IsObject());
    for (const char* name : {"Helvetica", "Helvetica-Bold"}) {
        // HasMember comes first because operator[] needs an existing key.
        ASSERT_TRUE(d.HasMember(name) && d[name].IsString()) << name;
        expectFont(kResources / d[name].GetString());
    }
    EXPECT_STRNE(d["Helvetica"].GetString(), d["Helvetica-Bold"].GetString());
}

// ---------------------------------------------------------------------------------------
// Bitmap fonts

TEST(ContentBitmapFonts, ClockFontsHoldTheClockTextAndMatchTheirPages) {
    const Manifest& m = manifest();
    ASSERT_TRUE(m.ok());
    std::map<std::string, int> lineHeights;
    std::map<std::string, double> factors;
    for (auto& entry : m.doc["bitmapFonts"].GetArray()) {
        std::string name = entry["file"].GetString();
        factors[name] = entry["factor"].GetDouble();
        std::string error;
        auto font = kite::BitmapFont::parse(qvtest::readWholeFile(kResources / name), error);
        ASSERT_NE(font, nullptr) << name << ": " << error;
        ASSERT_EQ(font->pages.size(), 1u) << name;
        fs::path page = (kResources / name).parent_path() / font->pages[0];
        auto info = pngInfo(page);
        ASSERT_TRUE(info.has_value()) << page;
        // Glyph boxes are in pixels of a scaleW by scaleH page, so a picture of another size would
        // put them in the wrong place.
        EXPECT_EQ(info->width, font->scaleW) << name;
        EXPECT_EQ(info->height, font->scaleH) << name;
        // Printable ASCII, 32 to 126. Stopping below 127 also keeps the loop finite, as that is
        // the largest value a signed char holds.
        for (char c = 32; c < 127; ++c) {
            const auto* g = font->glyph(static_cast<char32_t>(c));
            ASSERT_NE(g, nullptr) << name << " lacks '" << c << "'";
            EXPECT_GT(g->xadvance, 0) << name << " '" << c << "'";
            EXPECT_GE(g->x, 0);
            EXPECT_GE(g->y, 0);
            EXPECT_LE(g->x + g->width, info->width) << name << " '" << c << "'";
            EXPECT_LE(g->y + g->height, info->height) << name << " '" << c << "'";
            if (c != ' ') {
                EXPECT_GT(g->width * g->height, 0) << name << " '" << c << "' is empty";
            }
        }
        for (char c : std::string("0123456789:TimeOut")) EXPECT_NE(font->glyph(static_cast<char32_t>(c)), nullptr);
        lineHeights[name] = font->lineHeight;
    }
    // Each bucket's font is drawn at that bucket's pixels per point.
    ASSERT_EQ(lineHeights.size(), 3u);
    const std::string mid = "fonts/debussyBMFont.fnt";
    // Makes the [mid] lookups below read real entries instead of adding zeros, one of which would
    // be the divisor.
    ASSERT_TRUE(lineHeights.count(mid));
    for (auto& [name, lh] : lineHeights) {
        // Line height must grow with the font's factor: if the middle font has 60 at factor 1, one
        // at factor 2 should have about 120. The 3 pixels leave room for rounding.
        double expected = lineHeights[mid] * factors[name] / factors[mid];
        EXPECT_NEAR(lh, expected, 3.0) << name;
    }
}

// ---------------------------------------------------------------------------------------
// Particles

struct Plist {
    std::map<std::string, std::pair<std::string, std::string>> values;  // key -> (type, text)
    bool ok = false;
};

// Reads a flat <dict> of an XML property list: <key> followed by one value element.
Plist parsePlist(const std::string& xml) {
    // ok stays false on each early return, though values read up to then remain, so callers check
    // ok first. An element needs separate opening and closing tags: a self-closing one finds no
    // match and ends the parse as failed.
    Plist p;
    if (xml.find("<plist") == std::string::npos) return p;
    auto dict = xml.find("<dict>");
    auto end = xml.rfind("</dict>");
    if (dict == std::string::npos || end == std::string::npos || end < dict) return p;
    std::size_t at = dict + 6;
    while (true) {
        auto k0 = xml.find("<key>", at);
        if (k0 == std::string::npos || k0 > end) break;
        auto k1 = xml.find("</key>", k0);
        if (k1 == std::string::npos) return p;
        std::string key = xml.substr(k0 + 5, k1 - k0 - 5);
        // Six characters skip the closing key tag, and the next tag names the type. A key angle
        // followed by a real element holding 90 is stored under angle as the pair real and 90. The
        // text is kept raw, neither trimmed nor unescaped.
        auto v0 = xml.find('<', k1 + 6);
        auto v1 = xml.find('>', v0);
        if (v0 == std::string::npos || v1 == std::string::npos) return p;
        std::string type = xml.substr(v0 + 1, v1 - v0 - 1);
        auto close = xml.find("</" + type + ">", v1);
        if (close == std::string::npos) return p;
        p.values[key] = {type, xml.substr(v1 + 1, close - v1 - 1)};
        at = close;
    }
    p.ok = true;
    return p;
}

TEST(ContentParticles, EmittersCarryEveryGravityModeKey) {
    const char* numeric[] = {"maxParticles", "duration", "emitterType", "angle", "angleVariance", "speed",
                             "speedVariance", "gravityx", "gravityy", "particleLifespan", "particleLifespanVariance",
                             "startParticleSize", "startParticleSizeVariance", "finishParticleSize",
                             "finishParticleSizeVariance", "startColorRed", "startColorGreen", "startColorBlue",
                             "startColorAlpha", "startColorVarianceRed", "startColorVarianceGreen",
                             "startColorVarianceBlue", "startColorVarianceAlpha", "finishColorRed",
                             "finishColorGreen", "finishColorBlue", "finishColorAlpha", "finishColorVarianceRed",
                             "finishColorVarianceGreen", "finishColorVarianceBlue", "finishColorVarianceAlpha",
                             "sourcePositionVariancex", "sourcePositionVariancey", "rotationStart", "rotationEnd",
                             "blendFuncSource", "blendFuncDestination"};
    for (const char* file : {"starPartical.plist", "starPartical2.plist"}) {
        Plist p = parsePlist(qvtest::readWholeFile(kResources / file));
        ASSERT_TRUE(p.ok) << file;
        for (const char* key : numeric) {
            ASSERT_TRUE(p.values.count(key)) << file << " lacks " << key;
            auto& [type, text] = p.values[key];
            EXPECT_TRUE(type == "real" || type == "integer") << file << " " << key << " is " << type;
            char* endp = nullptr;
            std::strtod(text.c_str(), &endp);
            // endp must reach the terminator, so "12px" fails at the p. The empty check is
            // separate because strtod leaves endp at the start of an empty text, which is its
            // terminator too.
            EXPECT_TRUE(endp && *endp == '\0' && !text.empty()) << file << " " << key << " = " << text;
        }
        EXPECT_EQ(std::stoi(p.values["emitterType"].second), 0) << file;
        EXPECT_GT(std::stoi(p.values["maxParticles"].second), 0) << file;
        EXPECT_GT(std::stod(p.values["particleLifespan"].second), 0) << file;
        for (const char* c : {"startColorRed", "startColorGreen", "startColorBlue", "startColorAlpha", "finishColorRed",
                              "finishColorGreen", "finishColorBlue", "finishColorAlpha"}) {
            double v = std::stod(p.values[c].second);
            EXPECT_GE(v, 0) << file << " " << c;
            EXPECT_LE(v, 1) << file << " " << c;
        }
        ASSERT_TRUE(p.values.count("textureFileName")) << file;
        EXPECT_EQ(p.values["textureFileName"].first, "string");
        fs::path texture = (kResources / file).parent_path() / p.values["textureFileName"].second;
        auto info = pngInfo(texture);
        ASSERT_TRUE(info.has_value()) << texture;
        // Stricter than for the pictures: this texture must be stored with alpha, so plain RGB
        // (type 2) fails.
        EXPECT_EQ(info->colorType, 6) << texture;
    }
}

// ---------------------------------------------------------------------------------------
// Sound

std::uint32_t oggCrc(const std::string& page) {
    // Built once: entry i is the CRC of the single byte i, taken from the top bit down. For i = 1,
    // seven shifts bring the bit to the top, and the eighth drops it and leaves the polynomial,
    // 0x04C11DB7.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int j = 0; j < 8; ++j) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    // Starts at 0 and has no final inversion, unlike the CRC-32 of PNG and zlib, so that routine
    // cannot stand in here.
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        // The checksum field itself, bytes 22 to 25, counts as zero, as it did when the sum was
        // made; otherwise the result would not match.
        std::uint8_t b = (i >= 22 && i < 26) ? 0 : std::uint8_t(page[i]);
        crc = (crc << 8) ^ table[((crc >> 24) & 0xff) ^ b];
    }
    return crc;
}

// Little-endian, the order Ogg and Vorbis use and the reverse of be32: hex bytes 22 56 00 00 give
// 22050.
std::uint32_t le32(const std::string& s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) | (std::uint32_t(std::uint8_t(s[at + 1])) << 8) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 16) | (std::uint32_t(std::uint8_t(s[at + 3])) << 24);
}

TEST(ContentSound, ClickIsAShortValidOggVorbisStream) {
    std::string data = qvtest::readWholeFile(kResources / "Button.ogg");
    ASSERT_GT(data.size(), 100u);
    std::size_t at = 0;
    std::string firstPacket, secondPacket;
    std::uint64_t lastGranule = 0;
    bool sawEnd = false;
    int pages = 0;
    // Each size ASSERT comes before the reads that depend on it: 27 fixed bytes, then the segment
    // table, then the body. `at` grows by at least 27 a time, so the loop ends.
    while (at < data.size()) {
        ASSERT_GE(data.size() - at, 27u);
        ASSERT_EQ(data.compare(at, 4, "OggS"), 0) << "page " << pages;
        ASSERT_EQ(data[at + 4], 0);
        int segments = std::uint8_t(data[at + 26]);
        ASSERT_GE(data.size() - at, 27u + segments);
        std::size_t body = 0;
        // The body length is the sum of the segment sizes: 255 and 45 make 300 bytes.
        for (int i = 0; i < segments; ++i) body += std::uint8_t(data[at + 27 + i]);
        std::size_t len = 27 + segments + body;
        ASSERT_LE(at + len, data.size());
        std::string page = data.substr(at, len);
        EXPECT_EQ(le32(page, 22), oggCrc(page)) << "page " << pages << " fails its checksum";
        std::uint64_t granule = std::uint64_t(le32(page, 6)) | (std::uint64_t(le32(page, 10)) << 32);
        // All ones marks a page on which no packet ends; it carries no position, so the last real
        // one is kept.
        if (granule != ~std::uint64_t(0)) lastGranule = granule;
        if (page[5] & 0x04) sawEnd = true;
        std::string payload = page.substr(27 + segments);
        // The first page holds the identification header and the second should begin with the
        // comment header. Whatever follows in the second payload is left in, so only its start is
        // compared.
        if (pages == 0) firstPacket = payload;
        if (pages == 1) secondPacket = payload;
        at += len;
        ++pages;
    }
    EXPECT_TRUE(sawEnd);
    // In this header the type and "vorbis" fill bytes 0 to 6 and the version 7 to 10, with the
    // channel count at 11 and the rate at 12. The ASSERT keeps those two reads in range.
    ASSERT_GE(firstPacket.size(), 30u);
    EXPECT_EQ(firstPacket.compare(0, 7, std::string("\x01vorbis", 7)), 0);
    int channels = std::uint8_t(firstPacket[11]);
    std::uint32_t rate = le32(firstPacket, 12);
    EXPECT_GE(channels, 1);
    EXPECT_GE(rate, 22050u);
    EXPECT_EQ(secondPacket.compare(0, 7, std::string("\x03vorbis", 7)), 0);
    // The last granule position counts samples per channel, so 4410 at 44100 Hz is 0.1 s.
    double seconds = double(lastGranule) / rate;
    EXPECT_GT(seconds, 0.03);
    EXPECT_LT(seconds, 0.2);
}

// ---------------------------------------------------------------------------------------
// Configuration

TEST(ContentConfig, BaseAddressesPointAtTheLocalServer) {
    rapidjson::Document d;
    std::string text = qvtest::readWholeFile(kResources / "config.json");
    d.Parse(text.c_str());
    ASSERT_FALSE(d.HasParseError());
    ASSERT_TRUE(d.IsObject());
    for (const char* key : {"gameServer", "initService", "shareService", "facebookPictureService", "makerSite"}) {
        ASSERT_TRUE(d.HasMember(key) && d[key].IsString()) << key;
        std::string v = d[key].GetString();
        // rfind from position 0 can match only at the start, which makes it a prefix test.
        EXPECT_EQ(v.rfind("http://", 0), 0u) << key << " = " << v;
        EXPECT_NE(v.back(), '/') << key << ": paths are appended with a leading slash";
    }
    // The desktop game talks to the reference server that `make run` starts on this port;
    // it also answers the init service, the share page and the picture service.
    for (const char* key : {"gameServer", "initService", "shareService", "facebookPictureService", "makerSite"})
        EXPECT_STREQ(d[key].GetString(), "http://127.0.0.1:8642") << key;
}

TEST(ContentFiles, EveryFileTheGameOpensExists) {
    const Manifest& m = manifest();
    ASSERT_TRUE(m.ok());
    for (auto& f : m.list("requiredFiles")) {
        std::error_code ec;
        // With an error_code a missing file does not throw, so the loop goes on and reports each
        // one. On failure the size is the largest uintmax_t and passes the second check; ec is
        // what catches it.
        auto size = fs::file_size(kResources / f, ec);
        EXPECT_FALSE(ec) << f << " is missing";
        EXPECT_GT(size, 0u) << f;
    }
}

}  // namespace
