// The engine demo scene as a tour entry.

#include "demo/DemoScene.h"
#include "tour/Tour.h"

namespace {

kite::Scene* setUpDemo(const qvtour::Frame& f) {
    demo::setUpResources(f.resourcesDir);
    return demo::createScene();
}

qvtour::Registration reg({"EngineDemo", setUpDemo, {}});

}  // namespace
