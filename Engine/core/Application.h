#pragma once
// The application interface a game implements; the backend calls it.

namespace kite {

class Application {
public:
    Application();
    virtual ~Application();
    static Application* get();

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    // Back key: default forwards nothing; games override.
    virtual void applicationPressedBackButton() {}
};

}  // namespace kite
