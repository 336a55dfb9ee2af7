#pragma once
// Shared set-up for the render tests: fixtures on the search path, captured log lines, and
// an offscreen SDL frame whose design points are its pixels.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/sdl/SdlOffscreen.h"
#include "base/Types.h"

namespace kite {
class Node;
}

namespace rendertest {

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A w × h offscreen frame, one design point per pixel, pictures at contentScale.
    void makeFrame(int w, int h, float contentScale = 1);
    // Only the content scale (no renderer: metrics and sizes only).
    void setContentScale(float s);
    // Clears the frame, draws node and its children, and reads the frame back.
    void render(kite::Node* node, kite::Color4 clear = kite::Color4{0, 0, 0, 255});
    void capture();
    // A pixel of the last capture; y counts up from the bottom like design points.
    kite::Color4 at(int x, int y) const;
    // Columns / rows of the last capture holding a pixel brighter than the clear colour.
    struct Span {
        int min = -1, max = -1;
        bool empty() const { return min < 0; }
    };
    Span inkColumns(int minBrightness = 96) const;
    Span inkRows(int minBrightness = 96) const;  // y up
    int logCount(const std::string& containing) const;

    std::vector<std::string> logs;
    std::unique_ptr<kite::SdlOffscreen> frame;
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
};

std::string fixture(const std::string& rel);

}  // namespace rendertest
