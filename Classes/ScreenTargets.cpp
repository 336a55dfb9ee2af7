/*
 * Forwards a request for a screen to the static scene() of the class that implements it, so
 * callers can open screens without including their headers. The pointer is passed on unchanged,
 * null included, and nothing is cached here. Showing the scene, by pushing it or by replacing the
 * running one, is left to the caller.
 */
#include "Classes/ScreenTargets.h"

#include "Classes/QVChallengeOtherFrdsScene.h"
#include "Classes/QVChapterSelectionScene.h"
#include "Classes/QVFacebookFriendListScreen.h"
#include "Classes/QVFreeCoin.h"
#include "Classes/QVGameSentScene.h"
#include "Classes/QVLevelSelectionScene.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QVOptionScene.h"
#include "Classes/QVRankScene.h"
#include "Classes/QVShopScreen.h"

kite::Scene* chapterSelectionScene() { return QVChapterSelectionScene::scene(); }

kite::Scene* multiplayerHubScene() { return QVMultiPlayerScene::scene(); }

kite::Scene* optionsScene() { return QVOptionScene::scene(); }

kite::Scene* levelSelectionScene() { return QVLevelSelectionScene::scene(); }

kite::Scene* shopScene() { return QVShopScreen::scene(); }

kite::Scene* freeCoinScene() { return QVFreeCoin::scene(); }

kite::Scene* rankScene() { return QVRankScene::scene(); }

kite::Scene* gameSentScene() { return QVGameSentScene::scene(); }

kite::Scene* friendPickerScene() { return QVFacebookFriendListScreen::scene(); }

kite::Scene* challengeOtherFriendsScene() { return QVChallengeOtherFrdsScene::scene(); }
