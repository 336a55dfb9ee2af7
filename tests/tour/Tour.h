#pragma once
// The screenshot tour: named entries, each a screen set up for a frame size and shown in
// one or more states, rendered offscreen and written as <name>-<w>x<h>[-<state>].png.
//
// An entry registers itself from its own file:
//   static qvtour::Registration reg({"TitleScreen", setUpTitle, {{"", nullptr}, {"pressed", press}}});

#include <functional>
#include <string>
#include <vector>

namespace kite {
class Scene;
}

namespace qvtour {

struct Frame {
    int width = 0, height = 0;
    float contentScale = 1;
    std::string resourcesDir;
};

struct State {
    std::string name;             // empty: the file name has no state part
    std::function<void()> apply;  // changes the running screen; may be empty
    float settleSeconds = 0.5f;   // frames run (at 60 per second) before the picture is taken
};

struct Entry {
    std::string name;
    // Builds the screen for a director already set up for the frame (frame size, design
    // size, content scale). Returns the scene to run, or nullptr when it ran one itself.
    std::function<kite::Scene*(const Frame&)> setUp;
    std::vector<State> states;  // none: one picture without a state part
};

void add(Entry e);
const std::vector<Entry>& entries();

struct Registration {
    explicit Registration(Entry e) { add(std::move(e)); }
};

// The game's resolution buckets: content scale for a frame height in pixels.
float contentScaleForHeight(int h);
// Frame size, design size (768 points wide, the frame's aspect) and content scale.
void configureDirector(const Frame& f);

}  // namespace qvtour
