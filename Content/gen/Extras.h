#pragma once
// The non-picture content: bitmap fonts for the quiz clock, particle definitions, the click
// sound and the review contact sheets.

#include <cairo.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "Content/gen/Manifest.h"

namespace qvart {

// Renders a BMFont text file and its page picture. Metrics are pixels of the bucket the
// font is made for, like every other picture of that bucket.
bool writeBitmapFont(const std::string& outDir, const rapidjson::Value& entry);

// Writes an XML property list for a gravity-mode emitter and its sparkle texture.
bool writeParticles(const std::string& outDir, const rapidjson::Value& entry);

// Synthesises the click sound and encodes it as Ogg Vorbis.
bool writeSound(const std::string& outDir, const rapidjson::Value& entry);

// One sheet showing every picture of a bucket with its name.
bool writeContactSheet(const std::string& file, const std::string& bucketDir, const std::vector<Picture>& pictures,
                       const std::string& title, int columns);

bool writePng(cairo_surface_t* surface, const std::string& file);

// Screens composed from a bucket's pictures with the game's placement rules, for review.
void writeReviewMocks(const std::string& reviewDir, const std::string& bucketDir);

}  // namespace qvart
