#pragma once
// The engine demo: one scene that exercises sprites, labels, colour layers, clipping, a
// bitmap font, a render texture and running actions. Shared by kite_demo and the tour.

#include <string>

namespace kite {
class Scene;
}

namespace demo {

// Search paths for the demo's pictures and fonts: resourcesDir (may be empty) first, then
// the engine's test fixtures.
void setUpResources(const std::string& resourcesDir);
// Frame size, design size (768 points wide) and content scale for a w × h pixel frame,
// following the game's resolution buckets.
void configureDirector(int w, int h);
kite::Scene* createScene();

}  // namespace demo
