#pragma once
// Screens that the game-mode and launch screens lead to but that later parts of the game
// provide. Each gives the new screen's scene, or nullptr while that screen does not exist
// yet; the caller then logs and stays where it is.

#include "scene/Scene.h"

// The chapter selection (single player).
kite::Scene* chapterSelectionScene();
// The multiplayer hub.
kite::Scene* multiplayerHubScene();
// The options screen.
kite::Scene* optionsScene();
