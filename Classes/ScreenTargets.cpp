#include "Classes/ScreenTargets.h"

kite::Scene* chapterSelectionScene() { return nullptr; }

kite::Scene* multiplayerHubScene() { return nullptr; }

kite::Scene* optionsScene() { return nullptr; }

kite::Scene* levelSelectionScene() { return nullptr; }

kite::Scene* shopScene() { return nullptr; }

kite::Scene* freeCoinScene() { return nullptr; }

kite::Scene* rankScene() { return nullptr; }

kite::Scene* gameSentScene() { return nullptr; }
