#pragma once
// The application object: picks the resolution bucket from the drawing surface, points the
// resource lookup at the bucket's pictures, fixes the design resolution and content scale,
// creates the game state manager, starts the launch screen, and reacts to the app's life:
// background, foreground, back key, memory pressure and a few host notifications. It also
// answers the layout questions every screen asks.
//
// One instance per process, made by the renderer's first init and never destroyed while the
// process runs (tests make and destroy one per case).

#include <string>

#include "base/Types.h"
#include "core/Application.h"

class GameApp : public kite::Application {
public:
    // Design width in points, the same in every bucket; the height follows the frame aspect.
    static constexpr float kDesignWidth = 768;

    struct Bucket {
        int resolutionType;      // 0, 2 or 3
        const char* directory;   // picture directory under the resource root
        float contentScale;      // bucket picture width / design width
    };
    // The bucket of a frame height in pixels: h >= 1136 -> 0, 800 < h < 1136 -> 2, else 3.
    static Bucket bucketForFrameHeight(float height);

    GameApp();
    ~GameApp() override;
    // The instance (set at the start of launch); nullptr before.
    static GameApp* sharedGameApp();

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    // The back key goes to the current PoppableScene while it is on stage.
    void applicationPressedBackButton() override;

    // Asks the current BlockingClass screen to remove its blocking layer.
    void removeBlockingLayer();
    // Both purge the director's cached data (textures and other caches).
    void didReceiveMemoryWarning();
    void releseMemoryIfNeed();

    // Frame height / frame width: screens scale their full-screen background by it.
    float getScaleFactor();
    // Width: frame width in pixels; height: design points per frame pixel (screens move their
    // top bar adHeight x that height points down, under the banner).
    kite::Size getDesignLayerContentsizeSize();
    // "bg5.png" in bucket 2, "bg.png" otherwise.
    std::string getBGPath();
    bool isDirectorpaused();

    // Maps "Helvetica" and "Helvetica-Bold" to the bundled fonts listed in
    // fonts/system-fonts.json, falling back to fonts/Helvetica.ttf and
    // fonts/Helvetica-Bold.ttf when present (the engine's own fallback applies otherwise).
    static void mapSystemFonts();

    int resolutionType = 0;
    // Height of the host's banner in frame pixels, as last reported; 0 until then.
    static float adHeight;
    // The banner's height in design points: how far screens move their top bar down. 0
    // before the app exists.
    static float bannerHeightPoints();
    // The running app's resolutionType; 0 before the app exists.
    static int currentResolutionType();

    // Layout values for every frame shape. Screens give their vertical offsets (from the
    // window's middle or edges, between rows) and the sizes of their big pictures for a
    // phone, whose design area is at least kPhoneDesignHeight points tall (3:5 is 1280,
    // 9:16 is 1365; a taller phone only adds room). A shorter area, such as a tablet's 3:4
    // (1024 points), would push the outer rows off screen or under the top bar, so there
    // those offsets and sizes shrink by heightFit(); on every phone they stay as given.
    static constexpr float kPhoneDesignHeight = 1280;
    // The window's height in design points (the frame's aspect times the design width).
    static float designHeight();
    // min(1, designHeight() / kPhoneDesignHeight): exactly 1 on phones, 0.8 at 3:4.
    static float heightFit();
    // A vertical offset given for a phone, on this window: offset x heightFit(). Wrap each
    // term of a sum on its own, so a phone computes exactly what it did before.
    static float fitHeight(float offset);
    // A picture's scale given for a phone, on this window: scale x heightFit().
    static float fitScale(float scale);
};
