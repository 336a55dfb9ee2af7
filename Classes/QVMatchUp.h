#pragma once
// What the multiplayer screens share: the title bar with "MULTIPLAYER" and its home
// button, the two panels of a match-up (the player on the left, the opponent on the right
// of "VS") with a name, a picture and a line under it, and the name rules for the player.

#include <string>

#include "base/Types.h"
#include "menu/Menu.h"
#include "render/Label.h"
#include "render/Sprite.h"

#include "Classes/QuorvixScene.h"

class CommonMenuItem;

namespace qvmatchup {

inline constexpr const char* kFont = "debussy.ttf";
inline constexpr const char* kTitleBar = "Chapter_select_screen/addition_bar.png";
inline constexpr const char* kHomeButton = "rankScene/home_btn.png";
inline constexpr const char* kBackButton = "Level_selection/back_btn.png";
inline constexpr const char* kPanel = "multiplayer scene/colm.png";
inline constexpr const char* kMe = " (Me)";
inline constexpr kite::Color3 kTextColour{31, 42, 86};
inline constexpr kite::Color3 kPanelTextColour{255, 255, 255};
// Panel centres left and right of the middle, in points.
inline constexpr float kPanelOffset = 200;
inline constexpr float kBarButtonInset = 60;

// The stored Facebook id is "0" or empty.
bool playerIsGuest();
// getUserName(), with " (Me)" for a guest.
std::string playerName();
// getUserName(), with " (Me)" for a guest whose name is longer than 11 characters.
std::string playerNameLong();

// Background, the hidden "topbar.png" and the title bar with "MULTIPLAYER" at titleSize.
QuorvixScene::TitledBar addMultiplayerFrame(QuorvixScene* screen, float titleSize);
// A button in the title bar's menu, at its left (left) or right end.
CommonMenuItem* addBarButton(QuorvixScene::TitledBar& bar, const std::string& picture, kite::Object* target,
                             kite::SelMenu handler, bool left);

struct Panels {
    kite::Sprite* player = nullptr;
    kite::Sprite* opponent = nullptr;
    kite::Label* vs = nullptr;
    kite::Label* playerName = nullptr;
    kite::Label* opponentName = nullptr;
    kite::Sprite* playerPicture = nullptr;
    kite::Sprite* opponentPicture = nullptr;
    float bottom = 0;  // the panels' lower edge
};
// Centres node horizontally on its parent, its middle at height y.
void placeCentredAt(kite::Node* node, float y);
// The height of the title bar's lower edge on the content layer.
float barBottom(const QuorvixScene::TitledBar& bar);
// Where screens put what follows the bar: a heading under it, the panels under that (phone
// distances; shorter frames shrink them, LayoutMetrics::fitHeight).
inline constexpr float kHeadingGap = 55;
inline constexpr float kPanelsGap = 110;
float headingY(const QuorvixScene::TitledBar& bar);
float panelsTop(const QuorvixScene::TitledBar& bar);

// Both panels with their upper edges at height top of parent (a window-sized layer), names
// at nameSize, the pictures from the stored "facebookUrl" and the opponent's thumbnail.
Panels addPanels(kite::Node* parent, float top, const std::string& playerText, const std::string& opponentText,
                 float nameSize, const std::string& opponentPicture);
// A label on a panel, dy below its centre (negative: above), dx from its centre.
kite::Label* addPanelLabel(kite::Sprite* panel, const std::string& text, float size, float dx, float dy);

}  // namespace qvmatchup
