#pragma once
// The layout numbers every screen asks: the resolution bucket, the banner's height, the
// background picture and the fit of phone offsets to a shorter window. The toolkit owns
// them so that screens and the base scene never reach for the application object; the
// application fills them when it launches (fill) and empties them when it goes (clear).
// Before that every answer is the phone's: bucket 0, no banner, offsets as given.

#include <string>

class LayoutMetrics {
public:
    // Design width in points, the same in every bucket; the height follows the frame aspect.
    static constexpr float kDesignWidth = 768;
    // Screens give vertical offsets and big pictures' sizes for a phone, whose design area is
    // at least this many points tall (3:5 is 1280, 9:16 is 1365; a taller phone only adds
    // room). A shorter area, such as a tablet's 3:4 (1024 points), would push the outer rows
    // off screen or under the top bar, so there offsets and sizes shrink by heightFit().
    static constexpr float kPhoneDesignHeight = 1280;

    // Called by the application at launch with the bucket it chose (0, 2 or 3).
    static void fill(int resolutionType);
    // Called when the application goes: back to the phone's answers.
    static void clear();
    // Whether an application filled the metrics.
    static bool filled();

    // Height of the host's banner in frame pixels, as last reported; 0 until then.
    static float adHeight;

    // The bucket in use; 0 before an application filled the metrics.
    static int resolutionType();
    // The banner's height in design points: how far screens move their top bar down. 0
    // before an application filled the metrics.
    static float bannerHeightPoints();
    // Frame height / frame width: screens scale their full-screen background by it.
    static float getScaleFactor();
    // Design points per frame pixel, vertically.
    static float designPointsPerPixel();
    // "bg5.png" in bucket 2, "bg.png" otherwise.
    static std::string getBGPath();

    // The window's height in design points (the frame's aspect times the design width).
    static float designHeight();
    // min(1, designHeight() / kPhoneDesignHeight): exactly 1 on phones, 0.8 at 3:4.
    static float heightFit();
    // A vertical offset given for a phone, on this window: offset x heightFit(). Wrap each
    // term of a sum on its own, so a phone computes exactly what it did before.
    static float fitHeight(float offset);
    // A picture's scale given for a phone, on this window: scale x heightFit().
    static float fitScale(float scale);

private:
    static bool filled_;
    static int resolutionType_;
};
