#include "Classes/ScreenTargets.h"

kite::Scene* chapterSelectionScene() { return nullptr; }

kite::Scene* multiplayerHubScene() { return nullptr; }

kite::Scene* optionsScene() { return nullptr; }
