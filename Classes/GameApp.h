#pragma once
// The application object: picks the resolution bucket from the drawing surface, points the
// resource lookup at the bucket's pictures, fixes the design resolution and content scale,
// creates the game state manager, starts the launch screen, and reacts to the app's life:
// background, foreground, back key, memory pressure and a few host notifications. It fills
// the toolkit's LayoutMetrics, which answer the layout questions every screen asks.
//
// One instance per process, made by the renderer's first init and never destroyed while the
// process runs (tests make and destroy one per case).

#include <string>

#include "base/Types.h"
#include "core/Application.h"

#include "Classes/LayoutMetrics.h"

class GameApp : public kite::Application {
public:
    static constexpr float kDesignWidth = LayoutMetrics::kDesignWidth;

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

    bool isDirectorpaused();

    // Maps "Helvetica" and "Helvetica-Bold" to the bundled fonts listed in
    // fonts/system-fonts.json, falling back to fonts/Helvetica.ttf and
    // fonts/Helvetica-Bold.ttf when present (the engine's own fallback applies otherwise).
    static void mapSystemFonts();

    // The bucket chosen at launch (also in LayoutMetrics, which the screens read).
    int resolutionType = 0;
};
