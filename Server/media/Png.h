#pragma once
// A minimal PNG writer: 8-bit RGB, no interlace, one IDAT chunk compressed with zlib.

#include <cstdint>
#include <string>
#include <vector>

namespace qvs {

// rgb holds width * height * 3 bytes, rows top to bottom; "" when compression fails.
std::string encodePng(int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace qvs
