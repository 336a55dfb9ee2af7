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
// The level selection of currentChapter (single player).
kite::Scene* levelSelectionScene();
// The coins shop, pushed over the current screen.
kite::Scene* shopScene();
// The free-coins screen, pushed over the current screen.
kite::Scene* freeCoinScene();
// The single-player leaderboard, pushed over the current screen.
kite::Scene* rankScene();
// The game-sent screen that ends a multiplayer turn.
kite::Scene* gameSentScene();
// The friend picker (its play and invite tabs).
kite::Scene* friendPickerScene();
// The friend picker that sends the round just played to more friends.
kite::Scene* challengeOtherFriendsScene();
